// Move ordering.
#include "search/sort.h"

#include <cstring>

#include "board/attack.h"
#include "board/movegen.h"
#include "board/see.h"
#include "board/tables.h"

namespace {

// Stage sequences, each ended by STAGE_END.
const int sequence_evasions[] = {STAGE_EVASIONS, STAGE_END};
// Losing captures come after the quiets, so they must outlive two refills of the list; that is why
// they wait in bad_moves.
const int sequence_normal[] = {STAGE_TT,     STAGE_GOOD_CAPTURES, STAGE_KILLERS,
                               STAGE_QUIETS, STAGE_BAD_CAPTURES,  STAGE_END};

// The stage a sorter hands out next, refilled from the sequence.
void sort_fill_stage(SortState* sorter) {
  const HistoryTables* tables = sorter->tables;
  // Chosen anew on each refill, so the checkers must not change during the picker's life. In
  // check, sort_init has already built the evasions and set stage_pos to 1, so the first refill
  // reads STAGE_END.
  const int* sequence = sorter->checkers->size > 0 ? sequence_evasions : sequence_normal;
  sorter->stage = sequence[sorter->stage_pos++];
  sorter->list_pos = 0;
  MoveList* list = &sorter->list;
  const Board* board = sorter->board;
  switch (sorter->stage) {
  case STAGE_TT:
    list->size = 0;
    // Taken untested and without a value: sort_next tests it, and a list of one needs no sorting.
    if (sorter->tt_move != MOVE_NONE) list->move[list->size++] = sorter->tt_move;
    break;
  case STAGE_GOOD_CAPTURES:
    gen_captures(list, board);
    for (int i = 0; i < list->size; i++) list->value[i] = static_cast<int16_t>(mvv_lva(list->move[i], board));
    list_sort(list);
    sorter->bad_count = 0;
    break;
  case STAGE_KILLERS:
    list->size = 0;
    if (sorter->killer1 != MOVE_NONE) list->move[list->size++] = sorter->killer1;
    if (sorter->killer2 != MOVE_NONE) list->move[list->size++] = sorter->killer2;
    break;
  case STAGE_QUIETS:
    gen_quiet_moves(list, board);
    for (int i = 0; i < list->size; i++) {
      Move move = list->move[i];
      // The base is the same for all quiets and does not alter their order here; it keeps the
      // values on the scale of sort_value_list.
      list->value[i] =
          static_cast<int16_t>(tables->history[history_piece(board, move)][history_square(move)] + SORT_QUIET_BASE);
    }
    list_sort(list);
    break;
  case STAGE_BAD_CAPTURES:
    // The captures were deferred in mvv_lva order, so the copy is already sorted. The values left
    // in the list belong to the quiets and are not read in this stage.
    std::memcpy(list->move, sorter->bad_moves, sorter->bad_count * sizeof(Move));
    list->size = sorter->bad_count;
    break;
  default: list->size = 0; break;
  }
}

// Board-level test for a table or killer move without flags: the man and
// the path fit the position. Quiet-only refuses captures and pawn captures.
bool sort_move_fits(Move move, const Board* board, bool quiet_only) {
  int from = move_from(move);
  int to = move_to(move);
  int me = board->side_to_move;
  int piece = board->square[from];
  if (!(piece & colour_flag(me))) return false;
  int target = board->square[to];
  if (target & colour_flag(me)) return false;
  if (quiet_only && target != EMPTY) return false;
  if (piece & PIECE_PAWN_FLAGS) {
    int step = pawn_step[me];
    if (promotion_square[to]) return false; // only a flagged move may promote
    if (to == from + step) return target == EMPTY;
    if (to == from + 2 * step) {
      // The xor brings both sides' ranks to one numbering, in which a double step starts from 5.
      return target == EMPTY && board->square[from + step] == EMPTY && (square_rank(from) ^ rank_flip[me]) == 5;
    }
    if (quiet_only) return false;
    // A diagonal step needs an enemy man on the target, so en passant cannot pass here.
    if (to == from + step - 1 || to == from + step + 1) return (target & colour_flag(me ^ 1)) != 0;
    return false;
  }
  int delta = to - from;
  // Refuses a delta this man cannot cover. The walk below relies on it: a step that does not lead
  // exactly to the target would never meet its end condition.
  if (!(delta_mask_at(delta) & piece)) return false;
  if (piece & PIECE_SLIDER_FLAGS) {
    int step = delta_step_at(delta);
    // Only the squares between are tested; the target was dealt with above.
    for (int square = from + step; square != to; square += step) {
      if (board->square[square] != EMPTY) return false;
    }
  }
  return true;
}

// A table move may belong to another position that shares the lock, so nothing about it is
// assumed. Plain moves take the cheap board test, special ones the full pseudo-legal test, and
// both still need the legality test.
bool sort_tt_move_ok(Move move, Board* board) {
  if (move_is_special(move)) {
    if (!move_is_pseudo_legal(move, board)) return false;
  } else if (!sort_move_fits(move, board, false)) {
    return false;
  }
  return move_is_legal(move, board);
}

// Killers were stored for the height, not for this position. Of the special moves only castling is
// accepted; captures are refused because the captures stage has already handled them.
bool sort_killer_ok(Move move, Board* board) {
  if (move_is_castle(move)) {
    if (!move_is_pseudo_legal(move, board)) return false;
  } else if (move_is_special(move) || !sort_move_fits(move, board, true)) {
    return false;
  }
  return move_is_legal(move, board);
}

} // namespace

// The victim decides and the attacker breaks ties. With kinds 0 to 5, victim 4 scores 29 to 24
// depending on the attacker, and victim 3 at most 23.
int mvv_lva(Move move, const Board* board) {
  if (move_is_en_passant(move)) return 5;
  int captured = board->square[move_to(move)];
  if (captured != EMPTY) {
    return 6 * piece_to_kind[captured] - piece_to_kind[board->square[move_from(move)]] + 5;
  }
  // Reached with an empty target, for a promotion without capture. A promotion that captures is
  // scored above by its victim alone.
  return piece_to_kind[move_promotion_piece(move)] - 5;
}

bool capture_is_good(Move move, const Board* board) {
  if (move_is_en_passant(move)) return true;
  int captured = board->square[move_to(move)];
  if (move_is_promotion(move)) {
    // Underpromotions count as bad even when they win a man, which puts them off to the last
    // stage.
    if ((move & MOVE_FLAGS) != MOVE_PROMOTE_QUEEN) return false;
    if (captured != EMPTY) return true;
  } else if (piece_value[captured] >= piece_value[board->square[move_from(move)]]) {
    // Even if the capturing man is lost in return, the exchange costs nothing, so the exchange
    // evaluation is saved.
    return true;
  }
  return see_not_losing(move, board);
}

// Good captures land near 4000, above the killers at 4 and 3; bad ones land near -28000, below the
// quiet base of -24000. One sort thus gives about the order of the stages.
int capture_order_value(Move move, const Board* board) {
  int value = mvv_lva(move, board);
  return capture_is_good(move, board) ? value + SORT_GOOD_CAPTURE : value + SORT_BAD_CAPTURE;
}

void sort_value_list(const HistoryTables* tables, MoveList* list, const Board* board, int height, Move tt_move) {
  // The values stay unset for such a list; list_sort does not compare any in it.
  if (list->size < 2) return;
  Move killer1 = tables->killers[height][0];
  Move killer2 = tables->killers[height][1];
  for (int i = 0; i < list->size; i++) {
    Move move = list->move[i];
    int value;
    // The order of the tests matters: a table move that captures keeps the top value, and a killer
    // that is a capture here is valued as a capture.
    if (move == tt_move) {
      value = SORT_TT_VALUE;
    } else if (move_is_tactical(move, board)) {
      value = capture_order_value(move, board);
    } else if (move == killer1) {
      value = SORT_KILLER1_VALUE;
    } else if (move == killer2) {
      value = SORT_KILLER2_VALUE;
    } else {
      value = tables->history[history_piece(board, move)][history_square(move)] + SORT_QUIET_BASE;
    }
    list->value[i] = static_cast<int16_t>(value);
  }
}

// Insertion sort from the back, highest value first. The strict comparison leaves equal values in
// their old order. Values 3, 9, 5 become 9, 5, 3: 9 stays ahead of 5, then 3 moves past both and
// stops at the sentinel.
void list_sort(MoveList* list) {
  int size = list->size;
  list->value[size] = SORT_SENTINEL; // stops every shift; a sorted list holds at most 255 moves
  for (int i = size - 2; i >= 0; i--) {
    Move move = list->move[i];
    int value = list->value[i];
    int j = i;
    for (; value < list->value[j + 1]; j++) {
      list->move[j] = list->move[j + 1];
      list->value[j] = list->value[j + 1];
    }
    list->move[j] = move;
    list->value[j] = static_cast<int16_t>(value);
  }
}

void list_key_by_move(MoveList* list) {
  for (int i = 0; i < list->size; i++) {
    Move move = list->move[i];
    // Negated so that list_sort's descending order gives ascending keys. The largest key is 4095 *
    // 4 + 3 = 16383, which fits 16 bits; move 0x1005 gives 5 * 4 + 1 = 21, stored as -21.
    list->value[i] = static_cast<int16_t>(-(((move & 0xfff) * 4) | ((move >> 12) & 3)));
  }
}

void sort_init(SortState* sorter, const HistoryTables* tables, Board* board, const AttackInfo* checkers, int depth,
               int height, Move tt_move) {
  sorter->tables = tables;
  sorter->depth = depth;
  sorter->height = height;
  sorter->tt_move = tt_move;
  sorter->board = board;
  sorter->checkers = checkers;
  // With copies, the quiets stage skips the same killers the killers stage tried, even if the
  // table changes while the node is searched.
  sorter->killer1 = tables->killers[height][0];
  sorter->killer2 = tables->killers[height][1];
  sorter->bad_count = 0;
  sorter->history_value = HISTORY_MAX;
  if (checkers->size > 0) {
    gen_legal_evasions(&sorter->list, board, checkers);
    sort_value_list(tables, &sorter->list, board, height, tt_move);
    list_sort(&sorter->list);
    sorter->stage = STAGE_EVASIONS;
    sorter->stage_pos = 1;
  } else {
    // An empty list makes the first sort_next go straight to a refill.
    sorter->list.size = 0;
    sorter->stage = STAGE_START;
    sorter->stage_pos = 0;
  }
  sorter->list_pos = 0;
}

Move sort_next(SortState* sorter) {
  Board* board = sorter->board;
  const HistoryTables* tables = sorter->tables;
  for (;;) {
    MoveList* list = &sorter->list;
    while (sorter->list_pos < list->size) {
      Move move = list->move[sorter->list_pos++];
      sorter->history_value = HISTORY_MAX;
      switch (sorter->stage) {
      // Generated legal, so no test is needed.
      case STAGE_EVASIONS: return move;
      case STAGE_TT:
        if (sort_tt_move_ok(move, board)) return move;
        break;
      case STAGE_GOOD_CAPTURES:
        // Already tried in its own stage. Skipping it before the sorting into good and bad also
        // keeps it out of bad_moves, so the bad-captures stage need not compare.
        if (move == sorter->tt_move) break;
        if (capture_is_good(move, board)) {
          if (move_is_legal(move, board)) return move;
        } else {
          // Deferred without a legality test, which is made only if the search gets as far as the
          // last stage.
          sorter->bad_moves[sorter->bad_count++] = move;
        }
        break;
      case STAGE_BAD_CAPTURES:
        if (move_is_legal(move, board)) return move;
        break;
      case STAGE_KILLERS:
        if (move == sorter->tt_move) break;
        if (sort_killer_ok(move, board)) return move;
        break;
      case STAGE_QUIETS:
        if (move == sorter->tt_move || move == sorter->killer1 || move == sorter->killer2) break;
        if (move_is_legal(move, board)) {
          int piece = history_piece(board, move);
          int square = history_square(move);
          // Multiplied first, since the integer division would otherwise lose the fraction: 3 hits
          // of 4 give 12288 of 16384. The total must not be zero.
          sorter->history_value = tables->history_hit[piece][square] * HISTORY_MAX / tables->history_tot[piece][square];
          return move;
        }
        break;
      default: break;
      }
    }
    // Keeps calls after the end from reading beyond the sequence; they return MOVE_NONE again.
    if (sorter->stage == STAGE_END) return MOVE_NONE;
    sort_fill_stage(sorter);
    if (sorter->stage == STAGE_END) return MOVE_NONE;
  }
}
