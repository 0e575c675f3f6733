// The step and line tables of the square sets, and the magic numbers found at
// start-up.
#include "board/sets.h"

#include "board/tables.h"

uint64_t set_of_square[256];
uint64_t set_knight[64];
uint64_t set_king[64];
uint64_t set_pawn_attacks[2][64];
uint64_t set_between[64][64];
uint64_t set_beyond[64][64];
uint64_t set_ray[SET_DIRECTIONS][64];
SetMagic set_bishop_magic[64];
SetMagic set_rook_magic[64];

namespace {

// Attack sets of every occupancy pattern of every square, both slider kinds:
// 2^9 or fewer patterns per bishop square, 2^12 or fewer per rook square.
enum { BISHOP_TABLE_SIZE = 5248, ROOK_TABLE_SIZE = 102400 };

uint64_t bishop_table[BISHOP_TABLE_SIZE];
uint64_t rook_table[ROOK_TABLE_SIZE];

// The finder's scratch: one square's patterns, their slides, and which try
// last wrote each cell (so nothing is cleared between tries).
uint64_t pattern_scratch[4096];
uint64_t slide_scratch[4096];
#ifndef VORN_SETS_PEXT
int try_scratch[4096];
#endif

inline int row_of(int s) { return s >> 3; }
inline int column_of(int s) { return s & 7; }

// The cells reached from s along (dr, dc), stopping at the first occupied one.
uint64_t ray_walk(int s, int dr, int dc, uint64_t occupied) {
  uint64_t set = 0;
  int r = row_of(s) + dr, c = column_of(s) + dc;
  while (r >= 0 && r < 8 && c >= 0 && c < 8) {
    const uint64_t bit = 1ull << (8 * r + c);
    set |= bit;
    if (occupied & bit) break;
    r += dr;
    c += dc;
  }
  return set;
}

const int diagonal_dirs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
const int straight_dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

uint64_t slide_walk(int s, const int (*dirs)[2], uint64_t occupied) {
  uint64_t set = 0;
  for (int d = 0; d < 4; d++) set |= ray_walk(s, dirs[d][0], dirs[d][1], occupied);
  return set;
}

// The cells whose occupancy changes the slide: the rays without their last cell.
uint64_t relevant_mask(int s, const int (*dirs)[2]) {
  uint64_t mask = 0;
  for (int d = 0; d < 4; d++) {
    int r = row_of(s) + dirs[d][0], c = column_of(s) + dirs[d][1];
    while (r + dirs[d][0] >= 0 && r + dirs[d][0] < 8 && c + dirs[d][1] >= 0 && c + dirs[d][1] < 8) {
      mask |= 1ull << (8 * r + c);
      r += dirs[d][0];
      c += dirs[d][1];
    }
  }
  return mask;
}

// The numbers the search below finds from its seed, kept so that start-up
// need not search (about 0.3 s); one that does not fit is searched for again.
// clang-format off
const uint64_t bishop_numbers[64] = {
    0x10102002004a1420ull, 0x3009080104082090ull, 0x20a2020400200808ull, 0x0204404080020102ull,
    0x0101104000000028ull, 0x28811008040000e8ull, 0x1031011032200020ull, 0x0041040118921000ull,
    0x0400041004812400ull, 0x4100108188008081ull, 0x0020484604042a09ull, 0x000002208a002100ull,
    0x00000a1210002805ull, 0x400a410460448100ull, 0x013060480a086000ull, 0x2101411400840412ull,
    0x1a10100404500409ull, 0x4010028401026400ull, 0x2050000800401020ull, 0x0008202404001420ull,
    0x0032880400a00600ull, 0x0202000022100202ull, 0x0204082082111040ull, 0x480c210084010800ull,
    0x00c2620410200200ull, 0x80c2102042901202ull, 0x9000320050040040ull, 0x8004080010220040ull,
    0x0020044002003004ull, 0x120401884100a003ull, 0x2004208014020128ull, 0x04010302005400a0ull,
    0x0950084500600402ull, 0x81e0900901102200ull, 0x10040128008412c0ull, 0x0402004042940100ull,
    0x2104204010040100ull, 0x0420009100802400ull, 0x0204082220808082ull, 0x2002004248020218ull,
    0x0001042160208400ull, 0x00440d0148101080ull, 0x8044a02030000802ull, 0xc081044206204800ull,
    0x0000219020800400ull, 0x8404010041000201ull, 0x02210c0102492209ull, 0x8010012110283100ull,
    0x0183880109a00001ull, 0x1001411090900080ull, 0x2002120084045420ull, 0x2126087842020022ull,
    0x8040004010410128ull, 0x08024030c2008020ull, 0x0121241004812002ull, 0x0308010822004000ull,
    0x0083042805141020ull, 0x0220804212102288ull, 0x8000014100880400ull, 0x1000080000840410ull,
    0x0088080031203200ull, 0x001002200202c202ull, 0x0000054802540400ull, 0xa010041108003100ull,
};
const uint64_t rook_numbers[64] = {
    0x1080004008801020ull, 0x0840092002c03000ull, 0x1900200010400900ull, 0x0880100008000480ull,
    0x4200100420080200ull, 0x8100020100080400ull, 0x0200040110886200ull, 0x0200008040220411ull,
    0x0404800084400220ull, 0x0000401000402000ull, 0x0086001081220440ull, 0x0408800800100280ull,
    0x000a001201040820ull, 0x8848800200840080ull, 0x4001000100040200ull, 0x0442000102105084ull,
    0x9080010020804100ull, 0x0040404000201009ull, 0x0000808010002009ull, 0x2200090021d00100ull,
    0x0008008008040080ull, 0x0004004002010040ull, 0x0011040008015042ull, 0x00000a0001768104ull,
    0x0000800080204009ull, 0x2010004140002001ull, 0x9800200280100080ull, 0x1000100080080080ull,
    0x0050500500080100ull, 0x0000020080040080ull, 0x0c10010400420810ull, 0x1040008200005104ull,
    0x01808240088004a0ull, 0x0882804004802000ull, 0x0880402001001100ull, 0x0000100080800800ull,
    0x2000480131001500ull, 0x0002000400800280ull, 0x0080020104000810ull, 0x80441044120000a1ull,
    0x0000800040008020ull, 0x041040201000c000ull, 0x0001004020010010ull, 0x0800100100090021ull,
    0x0004080004008080ull, 0x0010040002008080ull, 0x2012004881020004ull, 0x8300842444820011ull,
    0x0088403882010200ull, 0x0820400080210100ull, 0x0110910040a00300ull, 0x0801100280080480ull,
    0x0242009008200600ull, 0x1002000489500200ull, 0x0040800200010080ull, 0x0091800041000080ull,
    0x000c91800020c101ull, 0x0a41104009802103ull, 0x000880401202210aull, 0x0000300089142101ull,
    0x8002002004100802ull, 0x30010002084c0007ull, 0x0888221800813004ull, 0x000008208044010aull,
};
// clang-format on

#ifndef VORN_SETS_PEXT
// A fixed seed: the same numbers on every run and every system.
uint64_t random_state = 0x9E3779B97F4A7C15ull;

uint64_t random_next() {
  random_state ^= random_state >> 12;
  random_state ^= random_state << 25;
  random_state ^= random_state >> 27;
  return random_state * 0x2545F4914F6CDD1Dull;
}
#endif

// Fills one square's part of a slider table with the given number, or with
// one found by search when the number is 0 or does not fit; returns the
// cells it takes.
int magic_fill(SetMagic* m, int s, const int (*dirs)[2], uint64_t* table, uint64_t given) {
  uint64_t* occupancy = pattern_scratch;
  uint64_t* reference = slide_scratch;
  const uint64_t mask = relevant_mask(s, dirs);
  const int bits = set_count(mask);
  const int size = 1 << bits;
  int n = 0;
  uint64_t subset = 0;
  do { // every subset of the mask, by the carry-rippler walk
    occupancy[n] = subset;
    reference[n] = slide_walk(s, dirs, subset);
    n++;
    subset = (subset - mask) & mask;
  } while (subset != 0);

  m->mask = mask;
  m->attacks = table;
  m->shift = 64 - bits;
#ifdef VORN_SETS_PEXT
  (void)given;
  m->magic = 0;
  for (int i = 0; i < n; i++) table[_pext_u64(occupancy[i], mask)] = reference[i];
#else
  int* used = try_scratch;
  for (int i = 0; i < size; i++) used[i] = 0;
  for (int attempt = 1;; attempt++) {
    const uint64_t magic = attempt == 1 && given != 0 ? given : random_next() & random_next() & random_next();
    if (set_count((mask * magic) & 0xFF00000000000000ull) < 6) continue;
    bool fits = true;
    for (int i = 0; i < n && fits; i++) {
      const int index = (int)((occupancy[i] * magic) >> m->shift);
      if (used[index] != attempt) {
        used[index] = attempt;
        table[index] = reference[i];
      } else if (table[index] != reference[i]) {
        fits = false;
      }
    }
    if (fits) {
      m->magic = magic;
      break;
    }
  }
#endif
  return size;
}

} // namespace

void set_build_tables() {
  for (int s = 0; s < 256; s++) set_of_square[s] = 0;
  for (int i = 0; i < 64; i++) set_of_square[sq64_to_sq256[i]] = 1ull << i;

  for (int i = 0; i < 64; i++) {
    const int s = sq64_to_sq256[i];
    set_knight[i] = set_king[i] = 0;
    for (const int* k = knight_steps; *k != 0; k++) set_knight[i] |= set_of_square[s + *k];
    for (const int* k = king_steps; *k != 0; k++) set_king[i] |= set_of_square[s + *k];
    for (int c = 0; c < 2; c++) {
      set_pawn_attacks[c][i] = set_of_square[s + pawn_step[c] - 1] | set_of_square[s + pawn_step[c] + 1];
    }
  }

  for (int a = 0; a < 64; a++) {
    const int sa = sq64_to_sq256[a];
    for (int d = 0; d < SET_DIRECTIONS; d++) {
      set_ray[d][a] = 0;
      for (int t = sa + queen_steps[d]; square_is_on_board(t); t += queen_steps[d]) {
        set_ray[d][a] |= set_of_square[t];
      }
    }
  }

  for (int a = 0; a < 64; a++) {
    for (int b = 0; b < 64; b++) {
      set_between[a][b] = 0;
      set_beyond[a][b] = 0;
    }
    const int sa = sq64_to_sq256[a];
    for (const int* k = queen_steps; *k != 0; k++) {
      uint64_t passed = 0;
      for (int t = sa + *k; square_is_on_board(t); t += *k) {
        const int b = sq256_to_sq64[t];
        set_between[a][b] = passed;
        for (int u = t + *k; square_is_on_board(u); u += *k) set_beyond[a][b] |= set_of_square[u];
        passed |= set_of_square[t];
      }
    }
  }

#ifndef VORN_SETS_PEXT
  random_state = 0x9E3779B97F4A7C15ull;
#endif
  int bishop_used = 0, rook_used = 0;
  for (int s = 0; s < 64; s++) {
    bishop_used += magic_fill(&set_bishop_magic[s], s, diagonal_dirs, bishop_table + bishop_used, bishop_numbers[s]);
    rook_used += magic_fill(&set_rook_magic[s], s, straight_dirs, rook_table + rook_used, rook_numbers[s]);
  }
}
