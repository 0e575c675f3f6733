// Attack geometry by square difference, and the attacked and pinned tests.
#pragma once

#include "board/board.h"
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

// Rays on the 64-square board, so that the first man along a line is one bit
// scan away instead of a walk. Directions follow queen_steps: 0-3 step toward
// lower squares (the nearest man is the highest bit), 4-7 toward higher.
enum { RAY_DIRECTIONS = 8, RAY_MOVE_SLOTS = 8 };
extern uint64_t ray_mask[RAY_DIRECTIONS][64];  // the cells beyond the square, up to the edge
extern int ray_length[RAY_DIRECTIONS][64];     // how many there are
// Move codes from the square to each cell of the ray, nearest first; 0 past the edge.
extern uint16_t ray_moves[RAY_DIRECTIONS][64][RAY_MOVE_SLOTS];
// Indexed by unit step + 17; -1 for other steps.
extern int ray_direction[35];

inline int ray_direction_at(int step) { return ray_direction[step + 17]; }

// The same for a step known when compiling, so that no table is read.
constexpr int ray_direction_of(int step) {
  return step == -17 ? 0 : step == -16 ? 1 : step == -15 ? 2 : step == -1 ? 3
       : step == 1 ? 4 : step == 15 ? 5 : step == 16 ? 6 : 7;
}

// 64-square index of the first man beyond from64 in direction dir; -1 if none.
inline int ray_first64(uint64_t occupied, int dir, int from64) {
  const uint64_t hit = ray_mask[dir][from64] & occupied;
  if (hit == 0) return -1;
  return dir < 4 ? 63 - __builtin_clzll(hit) : __builtin_ctzll(hit);
}

// The cell a walk from `from` along the unit step over empty cells stops on:
// the first man, or 0 (an edge cell, no colour) when the ray is empty.
inline int attack_first_man(const Board* board, int from, int step) {
  const int b = ray_first64(board->occupied, ray_direction_at(step), sq256_to_sq64[from]);
  return b < 0 ? 0 : sq64_to_sq256[b];
}

inline int delta_mask_at(int d) { return delta_mask[d + 119]; }
inline int delta_step_at(int d) { return delta_step[d + 119]; }
inline int delta_line_step_at(int d) { return delta_line_step[d + 119]; }
inline int step_mask_at(int s) { return step_mask[s + 17]; }

// True when `piece`, standing on `from`, reaches `to` over empty cells. The
// cell `from` itself is not read, so callers may ask for a man elsewhere.
inline bool attack_reaches(const Board* board, int piece, int from, int to) {
  const int d = to - from;
  if ((delta_mask_at(d) & piece) == 0) return false;
  if ((piece & PIECE_SLIDER_FLAGS) == 0) return true; // one step or a knight's jump
  const int dir = ray_direction_at(delta_step_at(d));
  const int t64 = sq256_to_sq64[to];
  const uint64_t between = (ray_mask[dir][sq256_to_sq64[from]] ^ ray_mask[dir][t64]) & ~square_bit(t64);
  return (between & board->occupied) == 0;
}

void attack_build_tables();
void king_zone_add(int kind, int d, int offset);
bool attack_is_attacked(const Board* board, int square, int colour);
bool attack_is_pinned(const Board* board, int square, int colour);
