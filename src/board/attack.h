// Attack geometry by square difference, and the attacked and pinned tests.
#pragma once

#include "board/board.h"
#include "board/sets.h"
#include "board/tables.h"

// Indexed by difference + 119.
extern int delta_mask[239];
extern int delta_step[239];
extern int delta_line_step[239];
// Indexed by unit step + 17.
extern int step_mask[35];

// King-zone tables for the king-safety evaluation.
extern int king_zone_kind[256];
extern int king_zone_count[4][239];
extern int king_zone_steps[4][239][4];

inline int delta_mask_at(int d) { return delta_mask[d + 119]; }
inline int delta_step_at(int d) { return delta_step[d + 119]; }
inline int delta_line_step_at(int d) { return delta_line_step[d + 119]; }
inline int step_mask_at(int s) { return step_mask[s + 17]; }

// True when `piece`, standing on `from`, reaches `to` over empty cells. The
// cell `from` itself is not read, so callers may ask for a man elsewhere.
inline bool attack_reaches(const Board* board, int piece, int from, int to) {
  const int d = to - from;
  if ((delta_mask_at(d) & piece) == 0) return false;
  const int step = delta_step_at(d);
  int t = from + step;
  while (t != to && board->square[t] == EMPTY) t += step;
  return t == to;
}

// The pieces (pawns left out) of `colour` that attack the 64-square
// `square64` with the given occupancy.
inline uint64_t attack_piece_attackers(const Board* board, int square64, int colour, uint64_t occupied) {
  const uint64_t* set = board->piece_set + colour; // set[2 * kind]
  const uint64_t diagonal = set[2 * KIND_BISHOP] | set[2 * KIND_QUEEN];
  const uint64_t straight = set[2 * KIND_ROOK] | set[2 * KIND_QUEEN];
  return (set_knight[square64] & set[2 * KIND_KNIGHT]) | (set_king[square64] & set[2 * KIND_KING]) |
         (set_bishop_attacks(square64, occupied) & diagonal) | (set_rook_attacks(square64, occupied) & straight);
}

// The same with the pawns.
inline uint64_t attack_attackers(const Board* board, int square64, int colour, uint64_t occupied) {
  return attack_piece_attackers(board, square64, colour, occupied) |
         (set_pawn_attacks[colour ^ 1][square64] & board->piece_set[2 * KIND_PAWN + colour]);
}

inline bool attack_is_attacked(const Board* board, int square, int colour) {
  return attack_attackers(board, sq256_to_sq64[square], colour, board_occupied(board)) != 0;
}

// The cells the man `piece` would attack from the 64-square `square64`.
inline uint64_t attack_of_piece(int piece, int square64, uint64_t occupied) {
  switch (piece & ~3) {
  case PIECE_KNIGHT_FLAG: return set_knight[square64];
  case PIECE_BISHOP_FLAG: return set_bishop_attacks(square64, occupied);
  case PIECE_ROOK_FLAG: return set_rook_attacks(square64, occupied);
  case PIECE_SLIDER_FLAGS: return set_bishop_attacks(square64, occupied) | set_rook_attacks(square64, occupied);
  case PIECE_KING_FLAG: return set_king[square64];
  default: return set_pawn_attacks[(piece & PIECE_BLACK_FLAG) ? BLACK : WHITE][square64];
  }
}

// True when the man on `square` is alone on the line between `king` and a
// slider of colour `by` along it; `step` (not 0) goes from `square` toward
// `king`, as delta_line_step_at(king - square) gives it.
inline bool attack_shields_line(const Board* board, int square, int king, int step, int by) {
  const int s64 = sq256_to_sq64[square];
  const int k64 = sq256_to_sq64[king];
  if (set_between[s64][k64] & board_occupied(board)) return false;
  const uint64_t behind = set_beyond[k64][s64] & board_occupied(board);
  if (behind == 0) return false;
  // Away from the king is down the board when the step toward it is positive.
  const int piece = board->square[sq64_to_sq256[step > 0 ? set_last(behind) : set_first(behind)]];
  return (piece & colour_flag(by)) != 0 && (piece & step_mask_at(step)) != 0;
}

void attack_build_tables();
void king_zone_add(int kind, int d, int offset);
bool attack_is_pinned(const Board* board, int square, int colour);
