// The root search.
#include "search/root.h"

#include "board/attack.h"
#include "board/legal.h"
#include "board/makemove.h"
#include "search/node.h"
#include "search/search.h"
#include "search/sort.h"
#include "search/trans.h"

namespace {

void root_best_changed(SearchMain* main) {
  main->best_changed = true;
  main->easy_move = false;
  main->stop_soon = false;
}

// Files an exact score among the best lines, after any equal one; the worst
// falls out when all are taken.
void root_add_line(SearchMain* state, int value, Move move, const Move* child_pv) {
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
  // Only the main thread keeps the MultiPV lines, reports and decides.
  SearchMain* main = thread->main;
  // The root counts as a node and checks like one: a node limit may fall on
  // it, one past the end of an iteration.
  Move child_pv[MAX_HEIGHT];
  if (!search_count_node(thread, 0, child_pv)) return SCORE_NONE;

  for (int i = 0; i < root_list->size; i++) root_list->value[i] = SCORE_NONE;
  int alpha = -SCORE_INF;
  int best = SCORE_NONE;
  int lines = main ? main->multipv : 1;
  if (main) main->line_count = 0;
  bool single_reply = thread->root_legal_count == 1 && board_is_check(board);

  // Every root move in list order.
  for (int i = 0; i < root_list->size; i++) {
    Move move = root_list->move[i];
    if (main) {
      main->cur_depth = depth;
      main->cur_move = move;
      main->cur_move_index = i;
      report_current_move(thread);
    }
    int new_depth = search_extends(move, board, single_reply, true) ? depth : depth - 1;

    UndoRecord undo;
    board_make_move(board, move, &undo);
    int value;
    if (search_type == SEARCH_TYPE_FULL_WINDOW || best == SCORE_NONE || (lines > 1 && main->line_count < lines)) {
      value = -search_node(thread, board, -SCORE_INF, -alpha, new_depth, 1, child_pv, NODE_PV);
    } else {
      value = -search_node(thread, board, -alpha - 1, -alpha, new_depth, 1, child_pv, NODE_CUT);
      if (thread->abandoned) return SCORE_NONE;
      if (value > alpha) {
        // A later move beat the best: the iteration is not stable.
        if (main) {
          if (lines == 1) root_best_changed(main);
          report_current_move(thread);
        }
        value = -search_node(thread, board, -SCORE_INF, -alpha, new_depth, 1, child_pv, NODE_PV);
      }
    }
    if (thread->abandoned) return SCORE_NONE;
    board_unmake_move(board, move, &undo);

    root_list->value[i] = static_cast<int16_t>(value > alpha ? value : -SCORE_INF);
    if (lines > 1 && value > alpha) {
      root_add_line(main, value, move, child_pv);
      if (main->line_count == lines && search_type == SEARCH_TYPE_NORMAL) alpha = main->lines[lines - 1].value;
      if (value > best && best != SCORE_NONE && search_type == SEARCH_TYPE_NORMAL) root_best_changed(main);
    }
    if (value > best) {
      thread->best_move = move;
      thread->best_value = value;
      pv_cat(thread->best_pv, move, child_pv);
      if (main) {
        main->best_depth = depth;
        report_best_line(thread);
      }
      best = value;
      if (value > alpha && search_type == SEARCH_TYPE_NORMAL && lines == 1) alpha = value;
    }
  }

  // Order for the next iteration; leave the line for it in the table.
  list_sort(root_list);
  if (root_list->size > 0) trans_store_line(thread->table, thread->best_pv, board);
  return best;
}
