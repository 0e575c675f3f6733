// The root search.
#include "search/root.h"

#include "board/attack.h"
#include "board/legal.h"
#include "board/makemove.h"
#include "board/see.h"
#include "board/tables.h"
#include "search/node.h"
#include "search/search.h"
#include "search/sort.h"
#include "search/trans.h"

namespace {

void root_best_changed(SearchState* state) {
  state->best_changed = true;
  state->easy_move = false;
  state->stop_soon = false;
}

// Files an exact score among the best lines, after any equal one; the worst
// falls out when all are taken.
void root_add_line(SearchState* state, int value, Move move, const Move* child_pv) {
  int last = state->multipv - 1;
  if (state->line_count > last && state->lines[last].value >= value) return;
  int at = state->line_count > last ? last : state->line_count++;
  while (at > 0 && state->lines[at - 1].value < value) {
    state->lines[at] = state->lines[at - 1];
    at--;
  }
  state->lines[at].value = value;
  pv_cat(state->lines[at].pv, move, child_pv);
}

} // namespace

int search_root(SearchThread* thread, MoveList* root_list, Board* board, int depth, int search_type) {
  SearchState* state = thread->state;
  bool is_main = thread->id == 0;
  // The root counts as a node and checks like one: a node limit may fall on
  // it, one past the end of an iteration.
  Move child_pv[MAX_HEIGHT];
  if (!search_count_node(thread, 0, child_pv)) return SCORE_NONE;

  for (int i = 0; i < root_list->size; i++) root_list->value[i] = SCORE_NONE;
  int alpha = -SCORE_INF;
  int best = SCORE_NONE;
  int me = board->side_to_move;
  int lines = state->multipv;
  state->line_count = 0;
  bool in_check = attack_is_attacked(board, board->piece_list[me][0], me ^ 1);

  // Every root move in list order.
  for (int i = 0; i < root_list->size; i++) {
    Move move = root_list->move[i];
    state->cur_depth = depth;
    state->cur_move = move;
    state->cur_move_index = i;
    if (is_main) report_current_move();

    int new_depth = depth - 1;
    int to = move_to(move);
    bool pawn_move = (board->square[move_from(move)] & PIECE_PAWN_FLAGS) != 0;
    if ((in_check && state->root_legal_count == 1) || (to == board->recapture_square && see_move(move, board) > 0) ||
        (pawn_move && (square_rank(to) ^ rank_flip[me]) == 10 && see_move(move, board) >= 0) ||
        move_gives_check(move, board)) {
      new_depth = depth;
    }

    UndoRecord undo;
    board_make_move(board, move, &undo);
    int value;
    if (search_type == SEARCH_TYPE_FULL_WINDOW || best == SCORE_NONE || (lines > 1 && state->line_count < lines)) {
      value = -search_node(thread, board, -SCORE_INF, -alpha, new_depth, 1, child_pv, NODE_PV);
    } else {
      value = -search_node(thread, board, -alpha - 1, -alpha, new_depth, 1, child_pv, NODE_CUT);
      if (state->abandoned) return SCORE_NONE;
      if (value > alpha) {
        // A later move beat the best: the iteration is not stable.
        if (lines == 1) root_best_changed(state);
        if (is_main) report_current_move();
        value = -search_node(thread, board, -SCORE_INF, -alpha, new_depth, 1, child_pv, NODE_PV);
      }
    }
    if (state->abandoned) return SCORE_NONE;
    board_unmake_move(board, move, &undo);

    root_list->value[i] = static_cast<int16_t>(value > alpha ? value : -SCORE_INF);
    if (lines > 1 && value > alpha) {
      root_add_line(state, value, move, child_pv);
      if (state->line_count == lines && search_type == SEARCH_TYPE_NORMAL) alpha = state->lines[lines - 1].value;
      if (value > best && best != SCORE_NONE && search_type == SEARCH_TYPE_NORMAL) root_best_changed(state);
    }
    if (value > best) {
      state->best_move = move;
      state->best_value = value;
      state->best_depth = depth;
      pv_cat(state->best_pv, move, child_pv);
      if (is_main) report_best_line();
      best = value;
      if (value > alpha && search_type == SEARCH_TYPE_NORMAL && lines == 1) alpha = value;
    }
  }

  // Order for the next iteration; leave the line for it in the table.
  list_sort(root_list);
  if (root_list->size > 0) trans_store_line(&trans_table, state->best_pv, board);
  return best;
}
