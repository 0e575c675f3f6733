// The transposition table: 16-byte entries in clusters of four, 16 generations.
//
// Search threads share it without a lock. An entry is kept as two 64-bit
// words, the first XOR-ed with a mix of the second, and both are read and
// written as whole words: a read that meets a half-written entry almost
// always finds a lock that matches no position and counts as a miss (see
// trans_mix); the move of an entry is checked before it is played.
//
// Scores are stored as the search hands them over (mate scores already made
// relative to the stored position); the table never converts them.
#pragma once

#include <cstdint>

#include "base/platform.h"
#include "base/util.h"
#include "board/board.h"
#include "board/move.h"

enum {
  TRANS_CLUSTER = 4,
  TRANS_GENERATIONS = 16,
  TRANS_DEPTH_NONE = -128,       // no depth stored
  TRANS_DEPTH_LINE = -127,       // written by trans_store_line: a move without a result
  TRANS_VALUE_NONE_MIN = -30000, // lower bound meaning "none"
  TRANS_VALUE_NONE_MAX = 30000,  // upper bound meaning "none"
  TRANS_DEFAULT_MB = 16,
  TRANS_MIN_MB = 4,
  TRANS_MAX_MB = 1024,
};

// An entry as the table's code sees it, decoded from its two stored words.
struct TransEntry {
  uint32_t lock;      // high 32 bits of the key; 0 in an empty slot
  Move move;          // best move at this position, or none
  int8_t depth;       // greatest depth stored for this position
  uint8_t generation; // 0..15, of the last write or successful read
  int8_t move_depth;  // depth at which move was stored
  int8_t min_depth;   // depth of the lower bound
  int8_t max_depth;   // depth of the upper bound
  int8_t spare;
  int16_t min_value; // lower bound; -30000 means none
  int16_t max_value; // upper bound; +30000 means none
};

// An entry as stored: check = (lock, move, depth, generation) XOR mix(data);
// data = (move_depth, min_depth, max_depth, spare, min_value, max_value).
struct TransCell {
  uint64_t check;
  uint64_t data;
};
static_assert(sizeof(TransCell) == 16, "a cluster must fill one 64-byte line");

struct TransTable {
  TransCell* entries;   // null before the first allocation
  uint32_t entry_count; // a power of two plus 3, so the last cluster stays inside
  uint32_t index_mask;  // that power of two minus 1
  int generation;       // 0..15
  int age[16];          // age[g] = (generation - g) mod 16: 0 for the current one
  uint32_t used;        // entries written in the current generation; approximate with threads
  PlatformPages pages;  // the kind of memory the entries got
  // True while each side has at most its king and one piece: writes then
  // always replace the stored depths, move and bounds. Set by the search
  // driver for each search.
  bool simple_endgame;
};

// What a successful probe yields.
struct TransProbe {
  Move move;
  int min_depth;
  int max_depth;
  int min_value;
  int max_value;
};

// Entries (a power of two) of a table of that many megabytes: below TRANS_MIN_MB
// the default size, above TRANS_MAX_MB the maximum.
uint32_t trans_entries_for(int megabytes);

void trans_init(TransTable* table); // empty state, no memory
// Allocates and empties a table of the given megabytes, sized by trans_entries_for.
void trans_create(TransTable* table, int megabytes);
void trans_destroy(TransTable* table);
// The table's size in bytes (its power of two) and how many of them large
// pages back; -1 when the system cannot tell.
uint64_t trans_bytes(const TransTable* table);
long long trans_large_page_bytes(const TransTable* table);
void trans_reset(TransTable* table);
void trans_set_generation(TransTable* table, int generation);
void trans_new_search(TransTable* table);
// The first cell of a key's cluster.
inline uint32_t trans_cluster_index(const TransTable* table, uint64_t key) {
  return static_cast<uint32_t>(key) & table->index_mask;
}

// Starts loading the cluster of a key that is about to be probed, so the miss
// overlaps the child's first steps. A cluster may straddle two lines.
inline void trans_prefetch(const TransTable* table, uint64_t key) {
  if (!table->entries) return;
  const TransCell* cluster = table->entries + trans_cluster_index(table, key);
  mem_prefetch(cluster);
  mem_prefetch(cluster + TRANS_CLUSTER - 1);
}

bool trans_get(TransTable* table, uint64_t key, TransProbe* probe);
void trans_put(TransTable* table, uint64_t key, Move move, int depth, int min_value, int max_value);
void trans_store_line(TransTable* table, const Move* line, Board* board);
double trans_usage(const TransTable* table); // per mille of entries written this search
// Decodes one stored entry.
void trans_load(const TransCell* cell, TransEntry* entry);
