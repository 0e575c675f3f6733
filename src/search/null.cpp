// Null-move pruning and the verification search.
#include "search/null.h"

#include <cstring>

#include "board/legal.h"
#include "board/makemove.h"
#include "eval/eval.h"
#include "search/node.h"
#include "search/sort.h"
#include "search/trans.h"

enum { NULL_MIN_DEPTH = 2, NULL_MIN_PIECES = 2, VERIFY_ENDGAME_PIECES = 3 };

bool search_null_step(SearchThread* thread, Board* board, int alpha, int beta, int depth, int height, Move* pv,
                      int node_type, bool in_check, Move tt_move, int entry_alpha, int* score) {
  const SearchParams* params = &search_params;
  int me = board->side_to_move;

  // Preconditions: something besides the king to move, beta not a mate score.
  if (depth < NULL_MIN_DEPTH || node_type == NODE_PV || in_check) return false;
  if (beta < -SCORE_MATE_BOUND || beta > SCORE_MATE_BOUND) return false;
  if (board->piece_count[me] < NULL_MIN_PIECES) return false;

  // The reply's cluster loads during the evaluation.
  int reduction = params->null_reduction;
  if (depth - reduction - 1 > 0) trans_prefetch(&trans_table, board_key_after_null(board));

  // Deep nodes pass only when the static score already reaches beta.
  if (params->null_fail_high_only && depth > reduction + 1 &&
      eval_board_with(thread->caches, board, alpha, beta) < beta) {
    return false;
  }

  // Pass and search the reply at reduced depth.
  Move child_pv[MAX_HEIGHT];
  UndoRecord undo;
  board_make_null(board, &undo);
  int value = -search_node(thread, board, -beta, -beta + 1, depth - reduction - 1, height + 1, child_pv, -node_type);
  if (thread->state->abandoned) {
    *score = 0;
    return true;
  }
  board_unmake_null(board, &undo);

  // Decide, verifying where the options ask for it.
  if (value < beta) return false;
  if (params->verify_enabled && depth > params->verify_reduction &&
      !(params->verify_endgame_only && board->piece_count[me] > VERIFY_ENDGAME_PIECES)) {
    Move verified_move = MOVE_NONE;
    int verified = search_verify(thread, board, alpha, beta, depth - params->verify_reduction, height, child_pv,
                                 tt_move, &verified_move);
    if (thread->state->abandoned) {
      *score = 0;
      return true;
    }
    if (verified < beta) return false;
    pv_copy(pv, child_pv);
    search_node_finish(thread, board, verified, verified_move, &verified_move, verified_move != MOVE_NONE ? 1 : 0,
                       depth, height, entry_alpha, beta);
    *score = verified;
    return true;
  }

  // Cut off: a lower bound, never a mate score.
  int best = value < SCORE_MATE_BOUND ? value : SCORE_MATE_BOUND;
  search_node_finish(thread, board, best, MOVE_NONE, nullptr, 0, depth, height, entry_alpha, beta);
  *score = best;
  return true;
}

int search_verify(SearchThread* thread, Board* board, int alpha, int beta, int depth, int height, Move* pv,
                  Move tt_move, Move* best_move_out) {
  // Count the node and poll; no draw, recognizer, mate-distance or table steps.
  if (!search_count_node(thread, height, pv)) return 0;

  *best_move_out = MOVE_NONE;
  AttackInfo checkers;
  attack_find_checkers(&checkers, board);
  SortState sorter;
  sort_init(&sorter, thread->sort, board, &checkers, depth, height, tt_move);

  // Every move, extended only for check.
  int best = SCORE_NONE;
  Move child_pv[MAX_HEIGHT];
  Move move;
  while ((move = sort_next(&sorter)) != MOVE_NONE) {
    int new_depth = move_gives_check(move, board) ? depth : depth - 1;
    UndoRecord undo;
    board_make_move(board, move, &undo);
    int value = -search_node(thread, board, -beta, -alpha, new_depth, height + 1, child_pv, NODE_ALL);
    if (thread->state->abandoned) return 0;
    board_unmake_move(board, move, &undo);
    if (value > best) {
      best = value;
      pv_cat(pv, move, child_pv);
      if (value > alpha) {
        alpha = value;
        *best_move_out = move;
        if (value >= beta) return best;
      }
    }
  }
  // Called only out of check: no move means stalemate.
  return best == SCORE_NONE ? 0 : best;
}
