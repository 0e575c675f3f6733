// The check of a table file before the prober may map it: the prober trusts
// every header field and offset, so a cut or damaged file would make it read
// outside the file. The layout walked here is the format's: per part of the
// table (one without pawns, four by the leading pawn's file with them) an
// encoding header, then each part's compression header with its symbols, the
// distance maps, the block indexes, the block sizes and the 64-byte aligned
// blocks, and a 16-byte checksum at the end.
#include "syzygy/syzygy.h"

#include <cstdio>
#include <cstring>

namespace {

enum { MAX_PARTS = 4, MAX_SYMBOLS = 4096, CHECKSUM_SIZE = 16 };

const uint32_t signature[2] = {0x5d23e871u, 0xa50c66d7u};

struct Material {
  int men;
  bool pawns;
  int lead_pawns;  // pawns of the side whose pawns lead the encoding
  int other_pawns;
  bool unique_kings; // no other man is alone of its colour and kind
};

// Reads a table name such as KRPvKP.
bool material_from_name(const char* name, Material* m) {
  int counts[2][6] = {{0}};
  int side = 0;
  const char* letters = "KQRBNP";
  for (const char* c = name; *c != '\0'; c++) {
    if (*c == 'v') {
      if (side == 1) return false;
      side = 1;
      continue;
    }
    const char* at = std::strchr(letters, *c);
    if (at == nullptr) return false;
    counts[side][at - letters]++;
  }
  if (side != 1 || counts[0][0] != 1 || counts[1][0] != 1) return false;
  m->men = 0;
  int singles = 0;
  for (int s = 0; s < 2; s++) {
    for (int k = 0; k < 6; k++) {
      m->men += counts[s][k];
      if (counts[s][k] == 1) singles++;
    }
  }
  if (m->men > SYZYGY_MAX_MEN) return false;
  int white_pawns = counts[0][5], black_pawns = counts[1][5];
  m->pawns = white_pawns + black_pawns > 0;
  m->unique_kings = !m->pawns && singles == 2;
  // The side with pawns leads; of two, the one with fewer.
  m->lead_pawns = white_pawns;
  m->other_pawns = black_pawns;
  if (black_pawns > 0 && (white_pawns == 0 || white_pawns > black_pawns)) {
    m->lead_pawns = black_pawns;
    m->other_pawns = white_pawns;
  }
  return true;
}

uint64_t choose(int n, int k) {
  if (k < 0 || n < k) return 0;
  uint64_t f = 1;
  for (int i = 0; i < k; i++) f = f * (uint64_t)(n - i) / (uint64_t)(i + 1);
  return f;
}

// Squares below a leading pawn on the file (0..3, a to d) and row (1..6) in
// the order of pawn placements: outer files first, higher rows first.
int pawn_order(int file, int row) { return 12 * (3 - file) + 2 * (6 - row) + 1; }

// Placements of the leading pawns of a part, the leading one on its file.
uint64_t lead_pawn_factor(int pawns, int file) {
  uint64_t sum = 0;
  for (int row = 1; row <= 6; row++) sum += choose(pawn_order(file, row), pawns - 1);
  return sum;
}

// The number of positions a part encodes, from its encoding header.
uint64_t part_size(const Material* m, const unsigned char* head, int shift, int part) {
  bool two_pawn_sides = m->pawns && m->other_pawns > 0;
  int pieces[SYZYGY_MAX_MEN], norm[SYZYGY_MAX_MEN] = {0};
  for (int i = 0; i < m->men; i++) pieces[i] = (head[i + 1 + two_pawn_sides] >> shift) & 15;
  int order = (head[0] >> shift) & 15;
  int order2 = two_pawn_sides ? (head[1] >> shift) & 15 : 15;
  int k = norm[0] = m->pawns ? m->lead_pawns : m->unique_kings ? 2 : 3;
  if (two_pawn_sides) {
    norm[k] = m->other_pawns;
    k += norm[k];
  }
  for (int i = k; i < m->men; i += norm[i]) {
    for (int j = i; j < m->men && pieces[j] == pieces[i]; j++) norm[i]++;
  }
  int free_squares = 64 - k;
  uint64_t size = 1;
  for (int i = 0; k < m->men || i == order || i == order2; i++) {
    if (i > SYZYGY_MAX_MEN + 1) return 0;
    if (i == order) {
      size *= m->pawns ? lead_pawn_factor(norm[0], part) : m->unique_kings ? 462 : 31332;
    } else if (i == order2) {
      size *= choose(48 - norm[0], norm[norm[0]]);
    } else {
      size *= choose(free_squares, norm[k]);
      free_squares -= norm[k];
      k += norm[k];
    }
  }
  return size;
}

// The block size table of a part: the walk from an index's block to the
// block that holds a value.
struct BlockWalk {
  const unsigned char* sizes; // per listed block: values in it, less one
  long long listed;
  long long blocks;           // blocks that hold data
  long long size(long long block) const { return sizes[2 * block] | (sizes[2 * block + 1] << 8); }
  bool reaches(long long block, long long value) const {
    if (block < 0 || block >= listed) return false;
    while (value < 0) {
      if (--block < 0) return false;
      value += size(block) + 1;
    }
    while (value > size(block)) {
      value -= size(block) + 1;
      if (++block >= listed) return false;
    }
    return block < blocks;
  }
};

struct Reader {
  const unsigned char* data;
  long long size; // bytes at hand
  long long at;
  bool fits(long long n) const { return at >= 0 && n >= 0 && at + n <= size; }
  unsigned u8(long long offset) const { return data[at + offset]; }
  unsigned u16(long long offset) const { return data[at + offset] | (data[at + offset + 1] << 8); }
  uint32_t u32(long long offset) const {
    return (uint32_t)u16(offset) | ((uint32_t)u16(offset + 2) << 16);
  }
};

// Children of symbol s, or false for a leaf.
bool symbol_pair(const Reader* r, long long patterns, unsigned s, unsigned* left, unsigned* right) {
  long long w = patterns + 3LL * s;
  *right = (r->u8(w + 2) << 4) | (r->u8(w + 1) >> 4);
  *left = ((r->u8(w + 1) & 15) << 8) | r->u8(w);
  return *right != 0xfff;
}

// A walk of every pair down to its leaves, with a stack of its own: the
// prober's walk is recursive and a cycle would never end.
bool symbols_are_a_forest(const Reader* r, long long patterns, unsigned symbols) {
  static unsigned char state[MAX_SYMBOLS]; // 0 unseen, 1 on the walk, 2 done
  static unsigned stack[MAX_SYMBOLS], next_child[MAX_SYMBOLS];
  std::memset(state, 0, symbols);
  for (unsigned root = 0; root < symbols; root++) {
    if (state[root] == 2) continue;
    int top = 0;
    stack[0] = root;
    next_child[0] = 0;
    state[root] = 1;
    while (top >= 0) {
      unsigned s = stack[top], left, right;
      if (!symbol_pair(r, patterns, s, &left, &right) || next_child[top] == 2) {
        state[s] = 2;
        top--;
        continue;
      }
      unsigned child = next_child[top]++ == 0 ? left : right;
      if (child >= symbols || state[child] == 1) return false;
      if (state[child] == 2) continue;
      state[child] = 1;
      top++;
      stack[top] = child;
      next_child[top] = 0;
    }
  }
  return true;
}

// One part's compression header; sizes get the lengths of its block index,
// block size table and blocks.
bool check_pairs(Reader* r, uint64_t positions, long long* sizes, int* block_bits, int* index_bits_out,
                 const char** fault) {
  sizes[0] = sizes[1] = sizes[2] = 0;
  *block_bits = 0;
  if (!r->fits(2)) return (*fault = "ends inside a header"), false;
  if (r->u8(0) & 0x80) { // a single value
    r->at += 2;
    return true;
  }
  if (!r->fits(12)) return (*fault = "ends inside a header"), false;
  int block_size = (int)r->u8(1), index_bits = (int)r->u8(2);
  uint32_t blocks = r->u32(4);
  long long listed_blocks = (long long)blocks + r->u8(3);
  int max_length = (int)r->u8(8), min_length = (int)r->u8(9);
  if (block_size > 30 || index_bits < 1 || index_bits > 30 || min_length < 1 || max_length > 32 ||
      max_length < min_length) {
    return (*fault = "has a bad compression header"), false;
  }
  int lengths = max_length - min_length + 1;
  if (!r->fits(12 + 2LL * lengths)) return (*fault = "ends inside a header"), false;
  unsigned symbols = r->u16(10 + 2LL * lengths);
  if (symbols == 0 || symbols >= MAX_SYMBOLS) return (*fault = "has a bad symbol count"), false;
  long long patterns = 12 + 2LL * lengths;
  if (!r->fits(patterns + 3LL * symbols + (symbols & 1))) return (*fault = "ends inside a header"), false;

  // Symbols are leaves or pairs of other symbols, and no symbol contains itself.
  if (!symbols_are_a_forest(r, patterns, symbols)) return (*fault = "has a bad symbol"), false;
  // The canonical code: every code of every length names a symbol.
  long long first[33];
  first[lengths - 1] = 0;
  for (int i = lengths - 2; i >= 0; i--) {
    long long d = first[i + 1] + (long long)r->u16(10 + 2LL * i) - (long long)r->u16(12 + 2LL * i);
    if (d < 0 || d % 2 != 0) return (*fault = "has a bad code table"), false;
    first[i] = d / 2;
  }
  for (int i = 0; i < lengths; i++) {
    long long above = i == 0 ? (1LL << min_length) : 2 * first[i - 1];
    long long count = above - first[i];
    if (first[i] < 0 || count < 0 || (count > 0 && (long long)r->u16(10 + 2LL * i) + count > (long long)symbols)) {
      return (*fault = "has a bad code table"), false;
    }
  }
  r->at += patterns + 3LL * symbols + (symbols & 1);

  uint64_t indexes = (positions + (1ull << index_bits) - 1) >> index_bits;
  sizes[0] = 6 * (long long)indexes;
  sizes[1] = 2 * listed_blocks;
  sizes[2] = (long long)blocks << block_size;
  *block_bits = block_size;
  *index_bits_out = index_bits;
  return true;
}

} // namespace

bool syzygy_check_file(const unsigned char* data, long long size, bool dtz, char* why, int why_size) {
  if (size < 16 || size % 64 != 16) {
    std::snprintf(why, why_size, "truncated or not a table (%lld bytes)", size);
    return false;
  }
  uint32_t first = (uint32_t)data[0] | ((uint32_t)data[1] << 8) | ((uint32_t)data[2] << 16) | ((uint32_t)data[3] << 24);
  if (first != signature[dtz ? 1 : 0]) {
    std::snprintf(why, why_size, "not a %s table", dtz ? "distance" : "result");
    return false;
  }
  return true;
}

bool syzygy_check_table(const char* name, const unsigned char* data, long long data_size, long long file_size, bool dtz,
                        char* why, int why_size) {
  if (!syzygy_check_file(data, file_size, dtz, why, why_size)) return false;
  Material m;
  if (!material_from_name(name, &m)) {
    std::snprintf(why, why_size, "has no table name");
    return false;
  }
  const char* fault = nullptr;
  Reader r = {data, data_size < file_size ? data_size : file_size, 4};
  if (!r.fits(1)) return std::snprintf(why, why_size, "ends inside a header"), false;
  bool split = !dtz && (r.u8(0) & 1);
  r.at = 5;
  int parts = m.pawns ? MAX_PARTS : 1;
  int sides = split ? 2 : 1;
  uint64_t positions[MAX_PARTS][2] = {{0}};
  for (int t = 0; t < parts; t++) {
    long long length = m.men + 1 + (m.pawns && m.other_pawns > 0);
    if (!r.fits(length)) return std::snprintf(why, why_size, "ends inside a header"), false;
    for (int s = 0; s < sides; s++) {
      positions[t][s] = part_size(&m, r.data + r.at, 4 * s, t);
      if (positions[t][s] == 0) return std::snprintf(why, why_size, "has a bad encoding header"), false;
    }
    r.at += length;
  }
  r.at += r.at & 1;
  long long sizes[MAX_PARTS][2][3] = {{{0}}};
  int block_bits[MAX_PARTS][2] = {{0}};
  int index_bits[MAX_PARTS][2] = {{0}};
  int flags[MAX_PARTS] = {0};
  for (int t = 0; t < parts; t++) {
    for (int s = 0; s < sides; s++) {
      if (s == 0 && r.fits(1)) flags[t] = (int)r.u8(0);
      if (!check_pairs(&r, positions[t][s], sizes[t][s], &block_bits[t][s], &index_bits[t][s], &fault)) {
        return std::snprintf(why, why_size, "%s", fault), false;
      }
    }
  }
  if (dtz) {
    for (int t = 0; t < parts; t++) {
      if (!(flags[t] & 2)) continue;
      if (!(flags[t] & 16)) {
        for (int i = 0; i < 4; i++) {
          if (!r.fits(1)) return std::snprintf(why, why_size, "ends inside a distance map"), false;
          r.at += 1 + r.u8(0);
        }
      } else {
        r.at += r.at & 1;
        for (int i = 0; i < 4; i++) {
          if (!r.fits(2)) return std::snprintf(why, why_size, "ends inside a distance map"), false;
          r.at += 2 + 2LL * r.u16(0);
        }
      }
    }
    r.at += r.at & 1;
  }
  long long index_at[MAX_PARTS][2], size_at[MAX_PARTS][2];
  for (int t = 0; t < parts; t++) {
    for (int s = 0; s < sides; s++) {
      index_at[t][s] = r.at;
      r.at += sizes[t][s][0];
    }
  }
  for (int t = 0; t < parts; t++) {
    for (int s = 0; s < sides; s++) {
      size_at[t][s] = r.at;
      r.at += sizes[t][s][1];
    }
  }
  for (int t = 0; t < parts; t++) {
    for (int s = 0; s < sides; s++) {
      r.at = (r.at + 63) & ~63LL;
      r.at += sizes[t][s][2];
    }
  }
  r.at = (r.at + 63) & ~63LL;
  if (r.at + CHECKSUM_SIZE != file_size) {
    std::snprintf(why, why_size, "has %lld bytes where its header needs %lld", file_size, r.at + CHECKSUM_SIZE);
    return false;
  }

  // Every block index names a block, and the walks from it to the first and
  // the last position it stands for stay among the blocks. Checked where the
  // bytes are at hand.
  for (int t = 0; t < parts; t++) {
    for (int s = 0; s < sides; s++) {
      const long long* z = sizes[t][s];
      if (z[0] == 0) continue;
      if (index_at[t][s] + z[0] > r.size || size_at[t][s] + z[1] > r.size) continue;
      BlockWalk walk = {r.data + size_at[t][s], z[1] / 2, z[2] >> block_bits[t][s]};
      int bits = index_bits[t][s];
      long long half = 1LL << (bits - 1);
      long long entries = z[0] / 6;
      for (long long e = 0; e < entries; e++) {
        const unsigned char* p = r.data + index_at[t][s] + 6 * e;
        long long block = (long long)p[0] | ((long long)p[1] << 8) | ((long long)p[2] << 16) | ((long long)p[3] << 24);
        long long offset = (long long)p[4] | ((long long)p[5] << 8);
        long long last = (e + 1) << bits;
        if (last > (long long)positions[t][s]) last = (long long)positions[t][s];
        long long span = last - 1 - (e << bits);
        if (!walk.reaches(block, offset - half) || !walk.reaches(block, offset - half + span)) {
          std::snprintf(why, why_size, "has a bad block index");
          return false;
        }
      }
    }
  }
  return true;
}
