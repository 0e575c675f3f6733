// Square sets: 64-bit words, bit i for the square of 64-square index i
// (a1 = 0, h8 = 63), and the attack tables behind them. Steps come from
// tables by square; slides from magic multiplication, the numbers found at
// start-up by a fixed-seed search (PEXT instead in native builds that have it).
#pragma once

#include <cstdint>

#if defined(VORN_NATIVE) && defined(__BMI2__) && defined(__x86_64__)
#include <immintrin.h>
#define VORN_SETS_PEXT 1
#endif

// One slider kind's table for one square: the cells whose occupancy matters,
// and where the attack sets of its occupancy patterns start.
struct SetMagic {
  uint64_t mask;
  uint64_t magic;
  const uint64_t* attacks;
  int shift;
};

extern uint64_t set_of_square[256]; // by 16x16 cell; 0 off the board
extern uint64_t set_knight[64];
extern uint64_t set_king[64];
extern uint64_t set_pawn_attacks[2][64]; // the squares a pawn of the colour on the square attacks
extern uint64_t set_between[64][64];     // strictly between two squares on a line; 0 when not on one
extern uint64_t set_beyond[64][64];      // the ray from the first square through the second, past the second
// Lines by direction, in the order of the queen's steps: the four downward
// (SW, S, SE, W) then the four upward (E, NW, N, NE).
enum { SET_DIRECTIONS = 8, SET_FIRST_UPWARD = 4 };
extern uint64_t set_ray[SET_DIRECTIONS][64]; // the cells from the square outward, the square left out
extern SetMagic set_bishop_magic[64];
extern SetMagic set_rook_magic[64];

void set_build_tables();

// The lowest and the highest square of a set that is not empty.
inline int set_first(uint64_t set) { return __builtin_ctzll(set); }
inline int set_last(uint64_t set) { return 63 - __builtin_clzll(set); }

inline int set_count(uint64_t set) {
#if defined(VORN_NATIVE)
  return __builtin_popcountll(set);
#elif UINTPTR_MAX == 0xFFFFFFFFu
  // Two 32-bit halves: no 64-bit multiply on a 32-bit target.
  uint32_t lo = (uint32_t)set, hi = (uint32_t)(set >> 32);
  lo = lo - ((lo >> 1) & 0x55555555u);
  hi = hi - ((hi >> 1) & 0x55555555u);
  lo = (lo & 0x33333333u) + ((lo >> 2) & 0x33333333u);
  hi = (hi & 0x33333333u) + ((hi >> 2) & 0x33333333u);
  lo = (lo + (lo >> 4)) & 0x0F0F0F0Fu;
  hi = (hi + (hi >> 4)) & 0x0F0F0F0Fu;
  return (int)(((lo + hi) * 0x01010101u) >> 24);
#else
  set = set - ((set >> 1) & 0x5555555555555555ull);
  set = (set & 0x3333333333333333ull) + ((set >> 2) & 0x3333333333333333ull);
  set = (set + (set >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return (int)((set * 0x0101010101010101ull) >> 56);
#endif
}

inline uint64_t set_slide(const SetMagic* m, uint64_t occupied) {
#ifdef VORN_SETS_PEXT
  return m->attacks[_pext_u64(occupied, m->mask)];
#else
  return m->attacks[((occupied & m->mask) * m->magic) >> m->shift];
#endif
}

inline uint64_t set_bishop_attacks(int square64, uint64_t occupied) {
  return set_slide(&set_bishop_magic[square64], occupied);
}

inline uint64_t set_rook_attacks(int square64, uint64_t occupied) {
  return set_slide(&set_rook_magic[square64], occupied);
}
