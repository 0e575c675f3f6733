// The check of a table file before the prober may map it: the prober trusts
// every header field and offset, so a cut or damaged file would make it read
// outside the file. The layout walked here is the format's: per part of the
// table (one without pawns, four by the leading pawn's file with them) an
// encoding header, then each part's compression header with its symbols, the
// distance maps, the block indexes, the block sizes and the 64-byte aligned
// blocks, and a 16-byte checksum at the end.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "syzygy/syzygy.h"

namespace {

enum {
  MAX_PARTS = 4,
  MAX_SYMBOLS = 4096,
  CHECKSUM_SIZE = 16,
  WINDOW_SIZE = 1 << 16,
  // The most a block's decoding reads: 65536 values of at least one symbol,
  // a code of up to 32 bits each, and the 8 bytes read ahead.
  MAX_BLOCK_READ = 65536 * 4 + 8,
};

const uint32_t signature[2] = {0x5d23e871u, 0xa50c66d7u};

struct Material {
  int men;
  bool pawns;
  int lead_pawns; // pawns of the side whose pawns lead the encoding
  int other_pawns;
  bool unique_kings; // no other man is alone of its colour and kind
  // Men by the format's piece code: 1 pawn, 2 knight, 3 bishop, 4 rook, 5
  // queen, 6 king; 8 more for the second side of the name.
  int count[16];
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
  static const int code_of_letter[6] = {6, 5, 4, 3, 2, 1}; // K Q R B N P
  for (int& c : m->count) c = 0;
  for (int s = 0; s < 2; s++) {
    for (int k = 0; k < 6; k++) m->count[8 * s + code_of_letter[k]] = counts[s][k];
  }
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

// The file's bytes through a window that the source refills.
struct Bytes {
  const SyzygySource* source;
  long long start = -1; // file offset of the window
  long long length = 0;
  bool failed = false; // a read the source could not make
  unsigned char window[WINDOW_SIZE];

  bool has(long long at, long long n) const { return at >= 0 && n >= 0 && at + n <= source->size; }
  unsigned u8(long long at) {
    if (at < start || at >= start + length) {
      start = at;
      length = source->size - at < WINDOW_SIZE ? source->size - at : (long long)WINDOW_SIZE;
      if (length <= 0 || !source->read(source->context, at, (int)length, window)) {
        failed = true;
        length = 0;
        return 0;
      }
    }
    return window[at - start];
  }
  unsigned u16(long long at) { return u8(at) | (u8(at + 1) << 8); }
  uint32_t u32(long long at) { return (uint32_t)u16(at) | ((uint32_t)u16(at + 2) << 16); }
  uint32_t u32_big(long long at) {
    return ((uint32_t)u8(at) << 24) | ((uint32_t)u8(at + 1) << 16) | ((uint32_t)u8(at + 2) << 8) | u8(at + 3);
  }
};

// One part of a table: its size in positions and its compression.
struct Part {
  uint64_t positions;
  bool single_value;
  int block_bits, index_bits, min_length, max_length;
  long long blocks, listed_blocks;
  unsigned symbols;
  long long patterns;                       // file offset of the symbol patterns
  long long offsets;                        // file offset of the first symbol of each code length
  uint64_t first[33];                       // the smallest code of each length, left-aligned in 64 bits
  unsigned char symbol_length[MAX_SYMBOLS]; // values a symbol stands for, less one, as the prober counts
  unsigned largest_leaf;                    // the largest value a symbol stands for
  long long index_at, sizes_at, blocks_at;
  long long size[3]; // lengths of the block index, the block sizes and the blocks
};

// The men of a part's encoding header are the table's, each kind in one
// run, the leading pawns (or the unique men the encoding places first) first.
bool pieces_fit(const Material* m, const int* pieces) {
  int seen[16] = {0};
  for (int i = 0; i < m->men; i++) {
    int code = pieces[i];
    if (code == 0 || code == 7 || code == 8 || code == 15) return false;
    if (seen[code] > 0 && pieces[i - 1] != code) return false;
    seen[code]++;
  }
  for (int code = 0; code < 16; code++) {
    if (seen[code] != m->count[code]) return false;
  }
  if (m->pawns) {
    if ((pieces[0] & 7) != 1 || m->count[pieces[0]] != m->lead_pawns) return false;
    if (m->other_pawns > 0 && ((pieces[m->lead_pawns] & 7) != 1 || pieces[m->lead_pawns] == pieces[0])) return false;
    return true;
  }
  int first = m->unique_kings ? 2 : 3;
  for (int i = 0; i < first; i++) {
    if (m->count[pieces[i]] != 1) return false;
  }
  return true;
}

// The number of positions a part encodes, from its encoding header; 0 for a
// header that does not fit the table.
uint64_t part_size(const Material* m, Bytes* b, long long at, int shift, int part) {
  bool two_pawn_sides = m->pawns && m->other_pawns > 0;
  int pieces[SYZYGY_MAX_MEN], norm[SYZYGY_MAX_MEN + 1] = {0};
  for (int i = 0; i < m->men; i++) pieces[i] = (b->u8(at + i + 1 + two_pawn_sides) >> shift) & 15;
  if (!pieces_fit(m, pieces)) return 0;
  int order = (b->u8(at) >> shift) & 15;
  int order2 = two_pawn_sides ? (b->u8(at + 1) >> shift) & 15 : 15;
  bool order_seen = false, order2_seen = !two_pawn_sides;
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
      order_seen = true;
    } else if (i == order2) {
      size *= choose(48 - norm[0], norm[norm[0]]);
      order2_seen = true;
    } else {
      size *= choose(free_squares, norm[k]);
      free_squares -= norm[k];
      k += norm[k];
    }
  }
  return order_seen && order2_seen ? size : 0;
}

// Children of symbol s, or false for a leaf.
bool symbol_pair(Bytes* b, const Part* p, unsigned s, unsigned* left, unsigned* right) {
  long long w = p->patterns + 3LL * s;
  *right = (b->u8(w + 2) << 4) | (b->u8(w + 1) >> 4);
  *left = ((b->u8(w + 1) & 15) << 8) | b->u8(w);
  return *right != 0xfff;
}

// Every pair names other symbols and no symbol contains itself (the
// prober's walk is recursive: a cycle would never end), and stands for at
// most 256 values; with the lengths the prober gives the symbols.
bool symbols_are_a_forest(Bytes* b, Part* p) {
  static unsigned char state[MAX_SYMBOLS]; // 0 unseen, 1 on the walk, 2 done
  static unsigned stack[MAX_SYMBOLS], next_child[MAX_SYMBOLS];
  std::memset(state, 0, p->symbols);
  p->largest_leaf = 0;
  for (unsigned root = 0; root < p->symbols; root++) {
    if (state[root] == 2) continue;
    int top = 0;
    stack[0] = root;
    next_child[0] = 0;
    state[root] = 1;
    while (top >= 0) {
      unsigned s = stack[top], left, right;
      bool pair = symbol_pair(b, p, s, &left, &right);
      if (!pair || next_child[top] == 2) {
        // The prober keeps the lengths in bytes: a longer pair would pass for a leaf.
        int length = pair ? p->symbol_length[left] + p->symbol_length[right] + 1 : 0;
        if (length > 255) return false;
        p->symbol_length[s] = (unsigned char)length;
        if (!pair) {
          long long w = p->patterns + 3LL * s;
          unsigned value = b->u8(w) | ((b->u8(w + 1) & 15) << 8);
          if (value > p->largest_leaf) p->largest_leaf = value;
        }
        state[s] = 2;
        top--;
        continue;
      }
      unsigned child = next_child[top]++ == 0 ? left : right;
      if (child >= p->symbols || state[child] == 1) return false;
      if (state[child] == 2) continue;
      state[child] = 1;
      top++;
      stack[top] = child;
      next_child[top] = 0;
    }
  }
  return !b->failed;
}

// A part's compression header at *at: a single value, or the code lengths,
// the symbols and the sizes of the index, the block sizes and the blocks.
bool read_pairs(Bytes* b, long long* at, Part* p, const char** fault) {
  p->size[0] = p->size[1] = p->size[2] = 0;
  p->single_value = false;
  if (!b->has(*at, 2)) return (*fault = "ends inside a header"), false;
  if (b->u8(*at) & 0x80) {
    p->single_value = true;
    p->largest_leaf = b->u8(*at + 1);
    *at += 2;
    return true;
  }
  if (!b->has(*at, 12)) return (*fault = "ends inside a header"), false;
  long long h = *at;
  p->block_bits = (int)b->u8(h + 1);
  p->index_bits = (int)b->u8(h + 2);
  p->blocks = b->u32(h + 4);
  p->listed_blocks = p->blocks + b->u8(h + 3);
  p->max_length = (int)b->u8(h + 8);
  p->min_length = (int)b->u8(h + 9);
  if (p->block_bits > 24 || p->index_bits < 1 || p->index_bits > 30 || p->min_length < 1 || p->max_length > 32 ||
      p->max_length < p->min_length) {
    return (*fault = "has a bad compression header"), false;
  }
  int lengths = p->max_length - p->min_length + 1;
  if (!b->has(h, 12 + 2LL * lengths)) return (*fault = "ends inside a header"), false;
  p->offsets = h + 10;
  p->symbols = b->u16(h + 10 + 2LL * lengths);
  if (p->symbols == 0 || p->symbols >= MAX_SYMBOLS) return (*fault = "has a bad symbol count"), false;
  p->patterns = h + 12 + 2LL * lengths;
  if (!b->has(p->patterns, 3LL * p->symbols + (p->symbols & 1))) return (*fault = "ends inside a header"), false;
  if (!symbols_are_a_forest(b, p)) return (*fault = "has a bad symbol"), false;

  // The canonical code: every code of every length names a symbol.
  long long first[33];
  first[lengths - 1] = 0;
  for (int i = lengths - 2; i >= 0; i--) {
    long long d = first[i + 1] + (long long)b->u16(p->offsets + 2LL * i) - (long long)b->u16(p->offsets + 2LL * i + 2);
    if (d < 0 || d % 2 != 0) return (*fault = "has a bad code table"), false;
    first[i] = d / 2;
  }
  for (int i = 0; i < lengths; i++) {
    int length = p->min_length + i;
    long long above = i == 0 ? (1LL << p->min_length) : 2 * first[i - 1];
    long long count = above - first[i];
    if (first[i] < 0 || first[i] >= (1LL << length) || count < 0 ||
        (count > 0 && (long long)b->u16(p->offsets + 2LL * i) + count > (long long)p->symbols)) {
      return (*fault = "has a bad code table"), false;
    }
    p->first[i] = (uint64_t)first[i] << (64 - length);
  }
  *at = p->patterns + 3LL * p->symbols + (p->symbols & 1);

  uint64_t indexes = (p->positions + (1ull << p->index_bits) - 1) >> p->index_bits;
  p->size[0] = 6 * (long long)indexes;
  p->size[1] = 2 * p->listed_blocks;
  p->size[2] = p->blocks << p->block_bits;
  return !b->failed;
}

// The windows of a check: the headers, the block indexes, the block sizes
// and the blocks are read from places far apart.
struct Windows {
  Bytes header, index, sizes, blocks;
};

long long block_values(Bytes* b, const Part* p, long long block) { return b->u16(p->sizes_at + 2 * block) + 1LL; }

// The block that holds a value counted from an index's block, as the prober
// walks to it; false when the walk leaves the blocks.
bool walk_reaches(Bytes* b, const Part* p, long long block, long long value) {
  if (block < 0 || block >= p->listed_blocks) return false;
  while (value < 0) {
    if (--block < 0) return false;
    value += block_values(b, p, block);
  }
  while (value >= block_values(b, p, block)) {
    value -= block_values(b, p, block);
    if (++block >= p->listed_blocks) return false;
  }
  return block < p->blocks;
}

// The last byte a block's whole decoding reads, as the prober decodes.
long long block_read_end(Windows* w, const Part* p, long long block) {
  Bytes* b = &w->blocks;
  long long at = p->blocks_at + (block << p->block_bits);
  long long left = block_values(&w->sizes, p, block);
  uint64_t code = ((uint64_t)b->u32_big(at) << 32) | b->u32_big(at + 4);
  long long next = at + 8;
  int spare = 0; // bits of code already consumed past the last word read
  for (;;) {
    int i = 0;
    while (code < p->first[i]) i++;
    int length = p->min_length + i;
    unsigned symbol = w->header.u16(p->offsets + 2LL * i) + (unsigned)((code - p->first[i]) >> (64 - length));
    if (symbol >= p->symbols || b->failed || w->header.failed) return -1;
    left -= p->symbol_length[symbol] + 1;
    if (left <= 0) return next;
    code <<= length;
    spare += length;
    if (spare >= 32) {
      spare -= 32;
      code |= (uint64_t)b->u32_big(next) << spare;
      next += 4;
      if (next > b->source->size) return -1;
    }
  }
}

bool check_blocks(Windows* w, Part* p, const char** fault) {
  Bytes* b = &w->index;
  // Every block index names a block, and the walks from it to the first
  // and the last position it stands for stay among the blocks.
  long long half = 1LL << (p->index_bits - 1);
  long long entries = p->size[0] / 6;
  for (long long e = 0; e < entries; e++) {
    long long at = p->index_at + 6 * e;
    long long block = b->u32(at);
    long long offset = b->u16(at + 4);
    long long last = (e + 1) << p->index_bits;
    if (last > (long long)p->positions) last = (long long)p->positions;
    long long span = last - 1 - (e << p->index_bits);
    if (!walk_reaches(&w->sizes, p, block, offset - half) || !walk_reaches(&w->sizes, p, block, offset - half + span)) {
      return (*fault = "has a bad block index"), false;
    }
  }
  // A block near the end of the file, damaged, could be decoded past it.
  for (long long block = p->blocks - 1; block >= 0; block--) {
    long long at = p->blocks_at + (block << p->block_bits);
    if (at + MAX_BLOCK_READ <= b->source->size) break;
    long long end = block_read_end(w, p, block);
    if (end < 0 || end > b->source->size) return (*fault = "has a damaged block"), false;
  }
  return !b->failed && !w->sizes.failed && !w->blocks.failed;
}

bool memory_read(void* context, long long at, int count, unsigned char* out) {
  std::memcpy(out, static_cast<const unsigned char*>(context) + at, (size_t)count);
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

bool syzygy_check_source(const char* name, const SyzygySource* source, bool dtz, char* why, int why_size) {
  static Windows windows;
  static Part parts[MAX_PARTS][2];
  for (Bytes* window : {&windows.header, &windows.index, &windows.sizes, &windows.blocks}) {
    window->source = source;
    window->start = -1;
    window->length = 0;
    window->failed = false;
  }
  Bytes& b = windows.header;
  unsigned char head[4] = {0};
  if (source->size >= 4 && !source->read(source->context, 0, 4, head)) {
    std::snprintf(why, why_size, "cannot be read");
    return false;
  }
  if (!syzygy_check_file(head, source->size, dtz, why, why_size)) return false;
  Material m;
  if (!material_from_name(name, &m)) {
    std::snprintf(why, why_size, "has no table name");
    return false;
  }
  const char* fault = "cannot be read";
  if (!b.has(4, 1)) return std::snprintf(why, why_size, "ends inside a header"), false;
  bool split = !dtz && (b.u8(4) & 1);
  // The prober reads a result for the second side to move from the second
  // half of a split table; only a table of equal sides may have one half.
  bool symmetric = true;
  for (int code = 0; code < 8; code++) symmetric = symmetric && m.count[code] == m.count[code + 8];
  if (!dtz && !split && !symmetric) return std::snprintf(why, why_size, "has a bad flag"), false;
  long long at = 5;
  int part_count = m.pawns ? MAX_PARTS : 1;
  int sides = split ? 2 : 1;
  for (int t = 0; t < part_count; t++) {
    long long length = m.men + 1 + (m.pawns && m.other_pawns > 0);
    if (!b.has(at, length)) return std::snprintf(why, why_size, "ends inside a header"), false;
    for (int s = 0; s < sides; s++) {
      parts[t][s].positions = part_size(&m, &b, at, 4 * s, t);
      if (parts[t][s].positions == 0) return std::snprintf(why, why_size, "has a bad encoding header"), false;
    }
    at += length;
  }
  at += at & 1;
  int flags[MAX_PARTS] = {0};
  for (int t = 0; t < part_count; t++) {
    for (int s = 0; s < sides; s++) {
      if (s == 0 && b.has(at, 1)) flags[t] = (int)b.u8(at);
      if (!read_pairs(&b, &at, &parts[t][s], &fault)) return std::snprintf(why, why_size, "%s", fault), false;
    }
  }
  // The distance maps: the last byte the prober may read from each, for
  // the largest value the part's symbols give.
  long long map_end[MAX_PARTS] = {0};
  if (dtz) {
    long long maps = at;
    for (int t = 0; t < part_count; t++) {
      if (!(flags[t] & 2)) continue;
      long long value = parts[t][0].largest_leaf;
      if (!(flags[t] & 16)) {
        for (int i = 0; i < 4; i++) {
          if (!b.has(at, 1)) return std::snprintf(why, why_size, "ends inside a distance map"), false;
          long long end = at + 1 + value + 1;
          if (end > map_end[t]) map_end[t] = end;
          at += 1 + b.u8(at);
        }
      } else {
        at += at & 1;
        for (int i = 0; i < 4; i++) {
          if (!b.has(at, 2)) return std::snprintf(why, why_size, "ends inside a distance map"), false;
          // The prober counts this map's place in bytes and reads it in words.
          long long end = maps + 2 * (at - maps + 1 + value) + 2;
          if (end > map_end[t]) map_end[t] = end;
          at += 2 + 2LL * b.u16(at);
        }
      }
    }
    at += at & 1;
  }
  for (int t = 0; t < part_count; t++) {
    for (int s = 0; s < sides; s++) {
      parts[t][s].index_at = at;
      at += parts[t][s].size[0];
    }
  }
  for (int t = 0; t < part_count; t++) {
    for (int s = 0; s < sides; s++) {
      parts[t][s].sizes_at = at;
      at += parts[t][s].size[1];
    }
  }
  for (int t = 0; t < part_count; t++) {
    for (int s = 0; s < sides; s++) {
      at = (at + 63) & ~63LL;
      parts[t][s].blocks_at = at;
      at += parts[t][s].size[2];
    }
  }
  at = (at + 63) & ~63LL;
  if (b.failed) return std::snprintf(why, why_size, "cannot be read"), false;
  if (at + CHECKSUM_SIZE != source->size) {
    std::snprintf(why, why_size, "has %lld bytes where its header needs %lld", source->size, at + CHECKSUM_SIZE);
    return false;
  }
  for (int t = 0; t < part_count; t++) {
    // A result is one of five; a distance is read through its map within the file.
    for (int s = 0; s < sides; s++) {
      if (!dtz && parts[t][s].largest_leaf > 4) return std::snprintf(why, why_size, "has a bad result"), false;
    }
    if (map_end[t] > source->size) return std::snprintf(why, why_size, "has a bad distance map"), false;
    for (int s = 0; s < sides; s++) {
      if (parts[t][s].single_value) continue;
      if (!check_blocks(&windows, &parts[t][s], &fault)) return std::snprintf(why, why_size, "%s", fault), false;
    }
  }
  return true;
}

bool syzygy_check_table(const char* name, const unsigned char* data, long long size, bool dtz, char* why,
                        int why_size) {
  SyzygySource source = {const_cast<unsigned char*>(data), size, memory_read};
  return syzygy_check_source(name, &source, dtz, why, why_size);
}
