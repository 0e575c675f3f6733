// The full-width search: principal-variation search with table cut-offs,
// null move, internal deepening, extensions, history and futility pruning.
#include "search/node.h"

#include "board/makemove.h"
#include "board/see.h"
#include "board/tables.h"
#include "eval/eval.h"
#include "search/null.h"
#include "search/quiesce.h"
#include "search/sort.h"
#include "search/trans.h"

enum {
  HISTORY_PRUNING_MIN_DEPTH = 3,
  HISTORY_PRUNING_MIN_SEARCHED = 3,
  FUTILITY_MAX_DEPTH = 2,
  FUTILITY_MIN_PIECES = 3,
  IID_MIN_DEPTH = 3,
  IID_REDUCTION = 2
};

void search_node_finish(SearchThread* thread, Board* board, int best, Move best_move, const Move* searched,
                        int searched_count, int depth, int height, int entry_alpha, int beta) {
  if (best_move != MOVE_NONE && !move_is_tactical(best_move, board)) {
    history_record_best(thread->sort, board, best_move, depth, height);
    if (best >= beta) history_record_cutoff(thread->sort, board, searched, searched_count);
  }
  int min_value = best > entry_alpha ? score_to_table(best, height) : -SCORE_INF;
  int max_value = best < beta ? score_to_table(best, height) : SCORE_INF;
  trans_put(&trans_table, board->key, best_move, depth, min_value, max_value);
}

int search_node(SearchThread* thread, Board* board, int alpha, int beta, int depth, int height, Move* pv,
                int node_type) {
  // The horizon: quiescence takes over.
  if (depth <= 0) return search_quiesce(thread, board, alpha, beta, 0, height, pv);

  int score;
  if (search_node_prologue(thread, board, &alpha, &beta, height, pv, &score)) return score;

  // Table probe: a move everywhere, cut-offs only off the principal variation.
  TransProbe probe;
  Move tt_move = MOVE_NONE;
  if (trans_get(&trans_table, board->key, &probe)) {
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
  if (board->total_count <= search_tb_men && board->halfmove_clock == 0 && depth >= search_syzygy.probe_depth &&
      board->castling == 0) {
    int wdl = syzygy_probe_wdl(board);
    if (wdl != SYZYGY_FAILED) {
      thread->state->tb_hits++;
      int value = score_from_tb(wdl, height, search_syzygy.rule50);
      int stored = score_to_table(value, height);
      trans_put(&trans_table, board->key, MOVE_NONE, depth, stored, stored);
      return value;
    }
  }

  if (height >= MAX_SEARCH_HEIGHT) return eval_board_with(thread->caches, board, alpha, beta);

  int entry_alpha = alpha;
  AttackInfo checkers;
  attack_find_checkers(&checkers, board);
  bool in_check = checkers.size > 0;

  // Null move: a pass that still reaches beta cuts the node.
  const SearchParams* params = &search_params;
  if (params->null_enabled && search_null_step(thread, board, alpha, beta, depth, height, pv, node_type, in_check,
                                               tt_move, entry_alpha, &score)) {
    return score;
  }

  Move child_pv[MAX_HEIGHT];

  // Internal iterative deepening: a PV node without a table move finds one.
  if (depth >= IID_MIN_DEPTH && node_type == NODE_PV && tt_move == MOVE_NONE) {
    int value = search_node(thread, board, alpha, beta, depth - IID_REDUCTION, height, child_pv, NODE_PV);
    if (thread->state->abandoned) return 0;
    if (value <= alpha) {
      search_node(thread, board, -SCORE_INF, beta, depth - IID_REDUCTION, height, child_pv, NODE_PV);
      if (thread->state->abandoned) return 0;
    }
    tt_move = child_pv[0];
  }

  SortState sorter;
  sort_init(&sorter, thread->sort, board, &checkers, depth, height, tt_move);
  bool single_reply = in_check && sorter.list.size == 1;

  int me = board->side_to_move;
  int opp = me ^ 1;
  int best = SCORE_NONE;
  Move best_move = MOVE_NONE;
  Move searched[MOVE_LIST_CAPACITY];
  int searched_count = 0;
  Move move;
  while ((move = sort_next(&sorter)) != MOVE_NONE) {
    // Extensions; they do not add up.
    int new_depth = depth - 1;
    int to = move_to(move);
    bool pawn_move = (board->square[move_from(move)] & PIECE_PAWN_FLAGS) != 0;
    int row = square_rank(to) ^ rank_flip[me];
    if (single_reply || (node_type == NODE_PV && to == board->recapture_square && see_move(move, board) > 0) ||
        (node_type == NODE_PV && pawn_move && row == 10 && see_move(move, board) >= 0) ||
        move_gives_check(move, board)) {
      new_depth = depth;
    }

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
        if (board->piece_count[opp] > FUTILITY_MIN_PIECES && !move_is_tactical(move, board) &&
            !(pawn_move && row >= 10)) {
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
    // The child's entries load while the move is made: its table cluster, or
    // at the horizon what quiescence evaluates.
    uint64_t child_pawn_key;
    const uint64_t child_key = board_key_after(board, move, &child_pawn_key);
    if (new_depth > 0) {
      trans_prefetch(&trans_table, child_key);
    } else {
      eval_prefetch(thread->caches, child_key, child_pawn_key);
    }
    UndoRecord undo;
    board_make_move(board, move, &undo);
    int value;
    if (node_type != NODE_PV || best == SCORE_NONE) {
      value = -search_node(thread, board, -beta, -alpha, new_depth, height + 1, child_pv, -node_type);
    } else {
      value = -search_node(thread, board, -alpha - 1, -alpha, new_depth, height + 1, child_pv, NODE_CUT);
      if (thread->state->abandoned) return 0;
      if (value > alpha) value = -search_node(thread, board, -beta, -alpha, new_depth, height + 1, child_pv, NODE_PV);
    }
    if (thread->state->abandoned) return 0;
    if (reduced && value >= beta) {
      value = -search_node(thread, board, -beta, -alpha, new_depth + 1, height + 1, child_pv, -node_type);
      if (thread->state->abandoned) return 0;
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
