// The transposition table: 16-byte entries in clusters of four, 16 generations.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/move.h"

struct TransEntry {
  uint32_t lock;        // high 32 bits of the key
  Move move;
  int8_t depth;
  uint8_t generation;   // 0..15
  int8_t move_depth;
  int8_t min_depth;
  int8_t max_depth;
  int8_t spare;
  int16_t min_value;    // lower bound; -30000 means none
  int16_t max_value;    // upper bound; +30000 means none
};

struct TransTable {
  TransEntry* entries;
  uint32_t entry_count; // a power of two plus 3
  uint32_t index_mask;  // that power of two minus 1
  int generation;
  int age[16];
  uint32_t used;        // entries written in the current generation
};

extern TransTable trans_table;

void trans_init(TransTable* table); // empty state, no memory
void trans_create(TransTable* table);
void trans_destroy(TransTable* table);
void trans_reset(TransTable* table);
