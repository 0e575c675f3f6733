// The full-width search: principal-variation search with table cut-offs,
// null move with its verification, internal deepening, extensions, history
// and futility pruning.
#include "search/node.h"

#include "board/attack.h"
#include "board/legal.h"
#include "board/makemove.h"
#include "search/quiesce.h"
#include "search/sort.h"
#include "search/trans.h"

namespace {

enum {
  HISTORY_PRUNING_MIN_DEPTH = 3,
  HISTORY_PRUNING_MIN_SEARCHED = 3,
  FUTILITY_MAX_DEPTH = 2,
  FUTILITY_MIN_PIECES = 3,
  IID_MIN_DEPTH = 3,
  IID_REDUCTION = 2,
  NULL_MIN_DEPTH = 2,
  NULL_MIN_PIECES = 2,
  VERIFY_ENDGAME_PIECES = 3,
};

// The last steps of a node that searched moves: killer and history updates
// for the best move, then the table store.
void search_node_finish(SearchThread* thread, Board* board, int best, Move best_move, const Move* searched,
                        int searched_count, int depth, int height, int entry_alpha, int beta) {
  if (best_move != MOVE_NONE && !move_is_tactical(best_move, board)) {
    history_record_best(&thread->history, board, best_move, depth, height);
    if (best >= beta) history_record_cutoff(&thread->history, board, searched, searched_count);
  }
  int min_value = best > entry_alpha ? score_to_table(best, height) : -SCORE_INF;
  int max_value = best < beta ? score_to_table(best, height) : SCORE_INF;
  trans_put(thread->table, board->key, best_move, depth, min_value, max_value);
}

// The verification of a null-move cut-off: plain alpha-beta over the real
// moves at reduced depth, the same position and height as the node; stores
// nothing. best_move_out gets the move that raised alpha last, or 0.
int search_verify(SearchThread* thread, Board* board, int alpha, int beta, int depth, int height, Move* pv,
                  Move tt_move, Move* best_move_out) {
  // Count the node and poll; no draw, recognizer, mate-distance or table steps.
  if (!search_count_node(thread, height, pv)) return 0;

  *best_move_out = MOVE_NONE;
  AttackInfo checkers;
  legal_find_checkers(&checkers, board);
  SortState sorter;
  sort_init(&sorter, &thread->history, board, &checkers, depth, height, tt_move);

  // Every move, extended only for check.
  int best = SCORE_NONE;
  Move child_pv[MAX_HEIGHT];
  Move move;
  while ((move = sort_next(&sorter)) != MOVE_NONE) {
    int new_depth = move_gives_check(move, board) ? depth : depth - 1;
    UndoRecord undo;
    board_make_move(board, move, &undo);
    int value = -search_node(thread, board, -beta, -alpha, new_depth, height + 1, child_pv, NODE_ALL);
    if (thread->abandoned) return 0;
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

} // namespace

int search_node(SearchThread* thread, Board* board, int alpha, int beta, int depth, int height, Move* pv,
                int node_type) {
  // The horizon: quiescence takes over.
  if (depth <= 0) return search_quiesce(thread, board, alpha, beta, 0, height, pv);

  int score;
  if (search_node_prologue(thread, board, &alpha, &beta, height, pv, &score)) return score;

  // Table probe: a move everywhere, cut-offs only off the principal variation.
  TransProbe probe;
  Move tt_move = MOVE_NONE;
  if (trans_get(thread->table, board->key, &probe)) {
    tt_move = probe.move;
    if (node_type != NODE_PV) {
      int min_depth = probe.min_depth;
      int max_depth = probe.max_depth;
      // Mate bounds hold at any depth.
      if (probe.min_value > SCORE_MATE_BOUND && min_depth < depth) min_depth = depth;
      if (probe.max_value < -SCORE_MATE_BOUND && max_depth < depth) max_depth = depth;
      int lower = -SCORE_INF;
      int upper = SCORE_INF;
      if (min_depth >= depth) {
        lower = score_from_table(probe.min_value, height);
        if (lower >= beta) return lower;
      }
      if (max_depth >= depth) {
        upper = score_from_table(probe.max_value, height);
        if (upper <= alpha) return upper;
      }
      if (lower == upper) return lower;
    }
  }

  // Tablebases, after a capture or a pawn move: the result is exact.
  if (board->total_count <= thread->tb_men && board->halfmove_clock == 0 && depth >= thread->syzygy->probe_depth &&
      board->castling == 0) {
    int wdl = syzygy_probe_wdl(board);
    if (wdl != SYZYGY_FAILED) {
      thread->tb_hits++;
      int value = score_from_tb(wdl, height, thread->syzygy->rule50);
      int stored = score_to_table(value, height);
      trans_put(thread->table, board->key, MOVE_NONE, depth, stored, stored);
      return value;
    }
  }

  if (height >= MAX_SEARCH_HEIGHT) return eval_board(&thread->eval, board, alpha, beta);

  int entry_alpha = alpha;
  AttackInfo checkers;
  legal_find_checkers(&checkers, board);
  bool in_check = checkers.size > 0;
  int me = board->side_to_move;
  int opp = me ^ 1;
  const SearchParams* params = thread->params;
  Move child_pv[MAX_HEIGHT];

  // Null move: a pass that still reaches beta cuts the node. Something besides
  // the king to move, beta not a mate score.
  int reduction = params->null_reduction;
  bool null_move = params->null_enabled && depth >= NULL_MIN_DEPTH && node_type != NODE_PV && !in_check &&
                   beta >= -SCORE_MATE_BOUND && beta <= SCORE_MATE_BOUND && board->piece_count[me] >= NULL_MIN_PIECES;
  // The reply's cluster loads during the evaluation.
  if (null_move && depth - reduction - 1 > 0) trans_prefetch(thread->table, board_key_after_null(board));
  // Deep nodes pass only when the static score already reaches beta.
  if (null_move && params->null_fail_high_only && depth > reduction + 1 &&
      eval_board(&thread->eval, board, alpha, beta) < beta) {
    null_move = false;
  }
  if (null_move) {
    // Pass and search the reply at reduced depth.
    UndoRecord undo;
    board_make_null(board, &undo);
    int value = -search_node(thread, board, -beta, -beta + 1, depth - reduction - 1, height + 1, child_pv, -node_type);
    if (thread->abandoned) return 0;
    board_unmake_null(board, &undo);

    // Decide, verifying where the options ask for it.
    if (value >= beta) {
      if (params->verify_enabled && depth > params->verify_reduction &&
          !(params->verify_endgame_only && board->piece_count[me] > VERIFY_ENDGAME_PIECES)) {
        Move verified_move = MOVE_NONE;
        int verified = search_verify(thread, board, alpha, beta, depth - params->verify_reduction, height, child_pv,
                                     tt_move, &verified_move);
        if (thread->abandoned) return 0;
        if (verified >= beta) {
          pv_copy(pv, child_pv);
          search_node_finish(thread, board, verified, verified_move, &verified_move, verified_move != MOVE_NONE ? 1 : 0,
                             depth, height, entry_alpha, beta);
          return verified;
        }
      } else {
        // Cut off: a lower bound, never a mate score.
        int best = value < SCORE_MATE_BOUND ? value : SCORE_MATE_BOUND;
        search_node_finish(thread, board, best, MOVE_NONE, nullptr, 0, depth, height, entry_alpha, beta);
        return best;
      }
    }
  }

  // Internal iterative deepening: a PV node without a table move finds one.
  if (depth >= IID_MIN_DEPTH && node_type == NODE_PV && tt_move == MOVE_NONE) {
    int value = search_node(thread, board, alpha, beta, depth - IID_REDUCTION, height, child_pv, NODE_PV);
    if (thread->abandoned) return 0;
    if (value <= alpha) {
      search_node(thread, board, -SCORE_INF, beta, depth - IID_REDUCTION, height, child_pv, NODE_PV);
      if (thread->abandoned) return 0;
    }
    tt_move = child_pv[0];
  }

  SortState sorter;
  sort_init(&sorter, &thread->history, board, &checkers, depth, height, tt_move);
  bool single_reply = in_check && sorter.list.size == 1;

  int best = SCORE_NONE;
  Move best_move = MOVE_NONE;
  Move searched[MOVE_LIST_CAPACITY];
  int searched_count = 0;
  Move move;
  while ((move = sort_next(&sorter)) != MOVE_NONE) {
    int new_depth = search_extends(move, board, single_reply, node_type == NODE_PV) ? depth : depth - 1;

    // History pruning (a reduction) and futility pruning.
    bool reduced = false;
    if (new_depth < depth && node_type != NODE_PV && !in_check) {
      if (params->history_pruning && depth >= HISTORY_PRUNING_MIN_DEPTH) {
        if (searched_count >= HISTORY_PRUNING_MIN_SEARCHED && sorter.history_value < params->history_threshold) {
          new_depth--;
          reduced = true;
          if (params->ext_history_pruning && sorter.history_value < params->ext_history_threshold && new_depth > 1) {
            new_depth--;
          }
        }
      } else if (params->futility_pruning && depth <= FUTILITY_MAX_DEPTH) {
        bool pawn_move = (board->square[move_from(move)] & PIECE_PAWN_FLAGS) != 0;
        if (board->piece_count[opp] > FUTILITY_MIN_PIECES && !move_is_tactical(move, board) &&
            !(pawn_move && relative_row(move_to(move), me) >= ROW_SEVENTH)) {
          int estimate = board->piece_material[me] - board->piece_material[opp] +
                         (depth == 1 ? params->futility_margin_1 : params->futility_margin_2);
          if (estimate <= alpha) {
            if (estimate > best) {
              best = estimate;
              pv[0] = MOVE_NONE;
            }
            continue;
          }
        }
      }
    }

    // Make and search: null window after the first move of a PV node.
    // The child's table cluster loads while the move is made; at the horizon
    // what quiescence evaluates, from the keys make leaves (those caches are
    // near enough for the child's first steps to cover the load).
    if (new_depth > 0) {
      uint64_t child_pawn_key;
      trans_prefetch(thread->table, board_key_after(board, move, &child_pawn_key));
    }
    UndoRecord undo;
    board_make_move(board, move, &undo);
    if (new_depth <= 0) eval_prefetch(&thread->eval, board->key, board->pawn_key);
    int value;
    if (node_type != NODE_PV || best == SCORE_NONE) {
      value = -search_node(thread, board, -beta, -alpha, new_depth, height + 1, child_pv, -node_type);
    } else {
      value = -search_node(thread, board, -alpha - 1, -alpha, new_depth, height + 1, child_pv, NODE_CUT);
      if (thread->abandoned) return 0;
      if (value > alpha) value = -search_node(thread, board, -beta, -alpha, new_depth, height + 1, child_pv, NODE_PV);
    }
    if (thread->abandoned) return 0;
    if (reduced && value >= beta) {
      value = -search_node(thread, board, -beta, -alpha, new_depth + 1, height + 1, child_pv, -node_type);
      if (thread->abandoned) return 0;
    }

    board_unmake_move(board, move, &undo);
    searched[searched_count++] = move;

    if (value > best) {
      best = value;
      pv_cat(pv, move, child_pv);
      if (value > alpha) {
        alpha = value;
        best_move = move;
        if (value >= beta) break;
      }
    }

    // A cut node whose first move did not cut is an all node.
    if (node_type == NODE_CUT) node_type = NODE_ALL;
  }

  // No legal move: mate or stalemate, not stored.
  if (best == SCORE_NONE) return in_check ? score_mated(height) : 0;

  // History updates and the table store.
  search_node_finish(thread, board, best, best_move, searched, searched_count, depth, height, entry_alpha, beta);
  return best;
}
