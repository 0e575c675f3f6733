// The transposition table.
#include "search/trans.h"

#include <cstring>

#include "board/makemove.h"
#include "shell/option.h"
#include "shell/util.h"

TransTable trans_table;
bool simple_endgame = false;

namespace {

const TransEntry empty_entry = {0, MOVE_NONE, TRANS_DEPTH_NONE, 0, TRANS_DEPTH_NONE,
                                TRANS_DEPTH_NONE, TRANS_DEPTH_NONE, 0,
                                TRANS_VALUE_NONE_MIN, TRANS_VALUE_NONE_MAX};

inline TransEntry* trans_cluster(TransTable* table, uint64_t key) {
  return table->entries + (static_cast<uint32_t>(key) & table->index_mask);
}

inline uint32_t trans_lock(uint64_t key) { return static_cast<uint32_t>(key >> 32); }

} // namespace

void trans_init(TransTable* table) {
  table->entries = nullptr;
  table->entry_count = 0;
  table->index_mask = 0;
  trans_set_generation(table, 0);
}

void trans_create(TransTable* table) { trans_create_mb(table, option_int("Hash")); }

uint32_t trans_entries_for(int megabytes) {
  if (megabytes < TRANS_MIN_MB) megabytes = TRANS_DEFAULT_MB;
  // Above the declared maximum the byte count would leave 32 bits.
  if (megabytes > TRANS_MAX_MB) megabytes = TRANS_MAX_MB;
  uint64_t bytes = static_cast<uint64_t>(megabytes) << 20;
  uint64_t power = 1;
  while (power * 2 <= bytes) power *= 2;
  return static_cast<uint32_t>(power / sizeof(TransEntry));
}

void trans_create_mb(TransTable* table, int megabytes) {
  uint32_t n = trans_entries_for(megabytes);
  if (table->entries) trans_destroy(table);
  table->entry_count = n + TRANS_CLUSTER - 1;
  table->index_mask = n - 1;
  table->entries = static_cast<TransEntry*>(my_malloc(table->entry_count * sizeof(TransEntry)));
  trans_reset(table);
}

void trans_destroy(TransTable* table) {
  if (table->entries) mem_free(table->entries);
  table->entries = nullptr;
  table->entry_count = 0;
  table->index_mask = 0;
}

void trans_reset(TransTable* table) {
  for (uint32_t i = 0; i < table->entry_count; i++) table->entries[i] = empty_entry;
  trans_set_generation(table, 0);
}

void trans_set_generation(TransTable* table, int generation) {
  table->generation = generation;
  for (int i = 0; i < TRANS_GENERATIONS; i++) {
    table->age[i] = ((generation - i) % TRANS_GENERATIONS + TRANS_GENERATIONS) % TRANS_GENERATIONS;
  }
  table->used = 0;
}

void trans_new_search(TransTable* table) {
  trans_set_generation(table, (table->generation + 1) % TRANS_GENERATIONS);
}

bool trans_get(TransTable* table, uint64_t key, TransProbe* probe) {
  if (!table->entries) return false;
  TransEntry* entry = trans_cluster(table, key);
  uint32_t lock = trans_lock(key);
  for (int i = 0; i < TRANS_CLUSTER; i++, entry++) {
    if (entry->lock != lock) continue;
    entry->generation = static_cast<uint8_t>(table->generation);
    probe->move = entry->move;
    probe->min_depth = entry->min_depth;
    probe->max_depth = entry->max_depth;
    probe->min_value = entry->min_value;
    probe->max_value = entry->max_value;
    return true;
  }
  return false;
}

void trans_put(TransTable* table, uint64_t key, Move move, int depth, int min_value, int max_value) {
  if (!table->entries) return;
  TransEntry* cluster = trans_cluster(table, key);
  uint32_t lock = trans_lock(key);
  int generation = table->generation;

  TransEntry* entry = cluster;
  for (int i = 0; i < TRANS_CLUSTER; i++, entry++) {
    if (entry->lock != lock) continue;
    if (entry->generation != generation) table->used++;
    entry->generation = static_cast<uint8_t>(generation);
    if (simple_endgame || depth > entry->depth) entry->depth = static_cast<int8_t>(depth);
    if (move != MOVE_NONE && (simple_endgame || depth >= entry->move_depth)) {
      entry->move_depth = static_cast<int8_t>(depth);
      entry->move = move;
    }
    if (min_value > TRANS_VALUE_NONE_MIN && (simple_endgame || depth >= entry->min_depth)) {
      entry->min_depth = static_cast<int8_t>(depth);
      entry->min_value = static_cast<int16_t>(min_value);
    }
    if (max_value < TRANS_VALUE_NONE_MAX && (simple_endgame || depth >= entry->max_depth)) {
      entry->max_depth = static_cast<int8_t>(depth);
      entry->max_value = static_cast<int16_t>(max_value);
    }
    return;
  }

  // Older generations go first, then shallower entries; ties keep the earliest.
  TransEntry* victim = cluster;
  int victim_score = table->age[victim->generation] * 256 - victim->depth;
  for (int i = 1; i < TRANS_CLUSTER; i++) {
    entry = cluster + i;
    int score = table->age[entry->generation] * 256 - entry->depth;
    if (score > victim_score) {
      victim = entry;
      victim_score = score;
    }
  }
  if (victim->generation != generation) table->used++;
  victim->lock = lock;
  victim->generation = static_cast<uint8_t>(generation);
  victim->depth = static_cast<int8_t>(depth);
  victim->move_depth = static_cast<int8_t>(move != MOVE_NONE ? depth : TRANS_DEPTH_NONE);
  victim->move = move;
  victim->min_depth = static_cast<int8_t>(min_value > TRANS_VALUE_NONE_MIN ? depth : TRANS_DEPTH_NONE);
  victim->max_depth = static_cast<int8_t>(max_value < TRANS_VALUE_NONE_MAX ? depth : TRANS_DEPTH_NONE);
  victim->min_value = static_cast<int16_t>(min_value);
  victim->max_value = static_cast<int16_t>(max_value);
}

void trans_store_line(TransTable* table, const Move* line, Board* board) {
  Move move = line[0];
  if (move == MOVE_NONE || move == MOVE_NULL) return;
  UndoRecord undo;
  board_make_move(board, move, &undo);
  trans_store_line(table, line + 1, board);
  board_unmake_move(board, move, &undo);
  trans_put(table, board->key, move, TRANS_DEPTH_LINE, TRANS_VALUE_NONE_MIN, TRANS_VALUE_NONE_MAX);
}

double trans_usage(const TransTable* table) {
  if (table->entry_count == 0) return 0.0;
  return static_cast<double>(table->used) * 1000.0 / static_cast<double>(table->entry_count);
}
