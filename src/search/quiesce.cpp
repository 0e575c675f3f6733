// The quiescence search.
#include "search/quiesce.h"

#include "board/attack.h"
#include "board/legal.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/see.h"
#include "board/tables.h"
#include "eval/eval.h"
#include "search/node.h"
#include "search/sort.h"

namespace {

// Q_START appears in no sequence: it marks a picker that has not filled a list yet. Q_END closes
// each sequence.
enum { Q_START, Q_EVASIONS, Q_CAPTURES, Q_CHECKS, Q_END };

enum { DELTA_PROMOTION_BONUS = 900, DELTA_EN_PASSANT_VALUE = 100 };

const int q_sequence_evasions[] = {Q_EVASIONS, Q_END};
const int q_sequence_checks[] = {Q_CAPTURES, Q_CHECKS, Q_END};
const int q_sequence_captures[] = {Q_CAPTURES, Q_END};

// The quiescence picker; lives in the node's frame.
struct QuiescePicker {
  const int* sequence;
  int stage_pos;
  int stage;
  int list_pos;
  Board* board;
  const AttackInfo* checkers;
  MoveList list;
};

// Moves to the next stage and rebuilds the list. It must not be called once the stage is Q_END,
// since stage_pos would then run past the sequence; q_next returns first.
void q_fill(QuiescePicker* picker) {
  picker->stage = picker->sequence[picker->stage_pos++];
  picker->list_pos = 0;
  MoveList* list = &picker->list;
  Board* board = picker->board;
  switch (picker->stage) {
  case Q_EVASIONS:
    gen_evasions(list, board, picker->checkers, false, false);
    for (int i = 0; i < list->size; i++) {
      Move move = list->move[i];
      list->value[i] = static_cast<int16_t>(move_is_tactical(move, board) ? mvv_lva(move, board) : SORT_QUIET_BASE);
    }
    list_sort(list);
    break;
  case Q_CAPTURES:
    gen_captures(list, board);
    for (int i = 0; i < list->size; i++) list->value[i] = static_cast<int16_t>(mvv_lva(list->move[i], board));
    list_sort(list);
    break;
  // Quiet checks stay in generation order, with no values set.
  case Q_CHECKS: gen_quiet_checks(list, board); break;
  default: list->size = 0; break;
  }
}

// Generated moves need not be legal, so legality is tested here, as each one comes up. Captures
// and checks that fail their exchange test are dropped for good, not kept for later. After the
// end, further calls keep returning MOVE_NONE.
Move q_next(QuiescePicker* picker) {
  Board* board = picker->board;
  for (;;) {
    MoveList* list = &picker->list;
    while (picker->list_pos < list->size) {
      Move move = list->move[picker->list_pos++];
      switch (picker->stage) {
      case Q_EVASIONS:
        if (move_is_legal(move, board)) return move;
        break;
      case Q_CAPTURES:
        if (capture_is_good(move, board) && move_is_legal(move, board)) return move;
        break;
      case Q_CHECKS:
        if (see_not_losing(move, board) && move_is_legal(move, board)) return move;
        break;
      default: break;
      }
    }
    if (picker->stage == Q_END) return MOVE_NONE;
    q_fill(picker);
    if (picker->stage == Q_END) return MOVE_NONE;
  }
}

// Moves that delta pruning never skips: pawn to the 7th or 8th rank, queen
// captures, and captures of a pawn about to promote.
bool q_move_is_dangerous(Move move, const Board* board, int captured) {
  int me = board->side_to_move;
  int row = square_rank(move_to(move)) ^ rank_flip[me];
  if ((board->square[move_from(move)] & PIECE_PAWN_FLAGS) && row >= ROW_SEVENTH) return true;
  int kind = piece_to_kind[captured];
  if (captured != EMPTY && kind == KIND_QUEEN) return true;
  if (captured != EMPTY && kind == KIND_PAWN && row <= 5) return true;
  return false;
}

} // namespace

// False only means not recognised, as a king off the corners is not examined. The king may stay on
// the board during the attack tests: a line reaching a square through it would mean check, which
// the caller has ruled out.
bool quiesce_lone_king_stalemate(const Board* board, int colour) {
  if (board->pawn_count[colour] != 0) return false;
  int king = board->piece_list[colour][0];
  if (king != SQ_A1 && king != SQ_H1 && king != SQ_A8 && king != SQ_H8) return false;
  int opp = colour ^ 1;
  for (const int* step = king_steps; *step != 0; step++) {
    int square = king + *step;
    int piece = board->square[square];
    if (piece == EDGE) continue;
    if ((piece == EMPTY || (piece & colour_flag(opp))) && !attack_is_attacked(board, square, opp)) return false;
  }
  return true;
}

int search_quiesce(SearchThread* thread, Board* board, int alpha, int beta, int depth, int height, Move* pv) {
  int score;
  if (search_node_prologue(thread, board, &alpha, &beta, height, pv, &score)) return score;

  AttackInfo checkers;
  legal_find_checkers(&checkers, board);
  bool in_check = checkers.size > 0;
  // A checking move at depth 0 gives its child -1; the child raises that to 0 and hands -1 on, so
  // chains of checks still run down to the floor.
  if (in_check) depth++; // an evasion ply does not use up a check ply

  if (height >= MAX_SEARCH_HEIGHT) return eval_board(&thread->eval, board, alpha, beta);

  const SearchParams* params = thread->params;
  int me = board->side_to_move;
  int entry_alpha = alpha;
  int best;
  int delta_base;
  // In check there is no standing pat, and best stays SCORE_NONE until a legal evasion has been
  // searched.
  if (in_check) {
    best = SCORE_NONE;
    delta_base = SCORE_INF;
  } else {
    // Must come before the evaluation: the capture stages cannot tell a stalemate from a position
    // without good captures.
    if (board->piece_count[me] == 1 && quiesce_lone_king_stalemate(board, me)) return 0;
    best = eval_board(&thread->eval, board, alpha, beta);
    if (best > alpha) {
      if (best >= beta) return best;
      alpha = best;
    }
    delta_base = params->delta_pruning ? best + params->delta_margin : SCORE_INF;
  }

  QuiescePicker picker;
  picker.sequence = in_check                               ? q_sequence_evasions
                    : depth >= params->qsearch_check_floor ? q_sequence_checks
                                                           : q_sequence_captures;
  picker.stage_pos = 0;
  // The empty list makes the first q_next call fill the first stage.
  picker.stage = Q_START;
  picker.list_pos = 0;
  picker.list.size = 0;
  picker.board = board;
  picker.checkers = &checkers;

  // Tested against entry_alpha because standing pat may have raised alpha. With a window of 10 to
  // 50 and a static score of 49, alpha is now 49, yet this is still an open window and delta
  // pruning stays off.
  bool null_window = beta == entry_alpha + 1;
  Move child_pv[MAX_HEIGHT];
  Move move;
  while ((move = q_next(&picker)) != MOVE_NONE) {
    if (params->delta_pruning && null_window && !in_check) {
      int captured = move_is_en_passant(move) ? EMPTY : board->square[move_to(move)];
      int estimate = delta_base + (move_is_en_passant(move) ? DELTA_EN_PASSANT_VALUE
                                   : captured != EMPTY      ? piece_value[captured]
                                                            : 0);
      if (move_is_promotion(move)) estimate += DELTA_PROMOTION_BONUS;
      if (estimate <= alpha &&
          !q_move_is_dangerous(move, board, move_is_en_passant(move) ? pawn_code[me ^ 1] : captured) &&
          !move_gives_check(move, board)) {
        // A skipped move still lifts best to its estimate, so the returned score allows for what
        // it might have won. With alpha 300, best 50 and an estimate of 180, best becomes 180;
        // alpha is untouched and the line is emptied, as no searched move backs the score.
        if (estimate > best) {
          best = estimate;
          pv[0] = MOVE_NONE;
        }
        continue;
      }
    }

    UndoRecord undo;
    board_make_move(board, move, &undo);
    // The child's entries are in the evaluation's caches, near enough: make
    // computes the keys anyway, and the child's first steps cover the load.
    eval_prefetch(&thread->eval, board->key, board->pawn_key);
    int value = -search_quiesce(thread, board, -beta, -alpha, depth - 1, height + 1, child_pv);
    // The move is not taken back, so the board is unusable for the callers, which must also return
    // at once.
    if (thread->abandoned) return 0;
    board_unmake_move(board, move, &undo);

    if (value > best) {
      best = value;
      pv_cat(pv, move, child_pv);
      if (value > alpha) {
        if (value >= beta) return value;
        alpha = value;
      }
    }
  }
  // SCORE_NONE can only remain when in check, so it means mate.
  return best == SCORE_NONE ? score_mated(height) : best;
}
