// The transposition table.
#include "search/trans.h"

#include <cstring>

#include "base/util.h"
#include "board/makemove.h"

namespace {

// A key whose lock is 0 matches this entry, but then gets no move and only the values that mean no
// bound.
const TransEntry empty_entry = {0,
                                MOVE_NONE,
                                TRANS_DEPTH_NONE,
                                0,
                                TRANS_DEPTH_NONE,
                                TRANS_DEPTH_NONE,
                                TRANS_DEPTH_NONE,
                                0,
                                TRANS_VALUE_NONE_MIN,
                                TRANS_VALUE_NONE_MAX};

inline TransCell* trans_cluster(TransTable* table, uint64_t key) {
  return table->entries + trans_cluster_index(table, key);
}

// The upper half of the key is all that an entry keeps of it, so different positions can match.
inline uint32_t trans_lock(uint64_t key) { return static_cast<uint32_t>(key >> 32); }

// An odd multiplier: different data words have different mixes, but two mixes
// can share their high half, where the lock is. A read that pairs one
// write's check with another's data then passes the lock test, with odds of
// about 2^-32; its move is still checked before it is played.
inline uint64_t trans_mix(uint64_t data) { return data * 0x9E3779B97F4A7C15ULL; }

inline uint64_t trans_head_word(const TransEntry* entry) {
  // Lock in bits 32 to 63, move in 16 to 31, depth in 8 to 15, generation in 0 to 7. The depth
  // goes through uint8_t because a negative one would otherwise be sign-extended over the move and
  // the lock: -1 must become just 0xff.
  return static_cast<uint64_t>(entry->lock) << 32 | static_cast<uint64_t>(entry->move) << 16 |
         static_cast<uint64_t>(static_cast<uint8_t>(entry->depth)) << 8 | entry->generation;
}

inline uint64_t trans_data_word(const TransEntry* entry) {
  // Same rule for the signed fields here. The shifts must match those in trans_load.
  return static_cast<uint64_t>(static_cast<uint8_t>(entry->move_depth)) |
         static_cast<uint64_t>(static_cast<uint8_t>(entry->min_depth)) << 8 |
         static_cast<uint64_t>(static_cast<uint8_t>(entry->max_depth)) << 16 |
         static_cast<uint64_t>(static_cast<uint8_t>(entry->spare)) << 24 |
         static_cast<uint64_t>(static_cast<uint16_t>(entry->min_value)) << 32 |
         static_cast<uint64_t>(static_cast<uint16_t>(entry->max_value)) << 48;
}

} // namespace

// Whole-word reads and writes: other threads may be writing the same cell.
void trans_load(const TransCell* cell, TransEntry* entry) {
  uint64_t data = __atomic_load_n(&cell->data, __ATOMIC_RELAXED);
  // The xor undoes the one in trans_store. If the two words come from different writes, the head
  // comes out scrambled and its lock will hardly match.
  uint64_t head = __atomic_load_n(&cell->check, __ATOMIC_RELAXED) ^ trans_mix(data);
  entry->lock = static_cast<uint32_t>(head >> 32);
  // Each narrowing cast cuts off the fields above, and the signed ones bring back the sign.
  entry->move = static_cast<Move>(head >> 16);
  entry->depth = static_cast<int8_t>(head >> 8);
  entry->generation = static_cast<uint8_t>(head);
  entry->move_depth = static_cast<int8_t>(data);
  entry->min_depth = static_cast<int8_t>(data >> 8);
  entry->max_depth = static_cast<int8_t>(data >> 16);
  entry->spare = static_cast<int8_t>(data >> 24);
  entry->min_value = static_cast<int16_t>(data >> 32);
  entry->max_value = static_cast<int16_t>(data >> 48);
}

namespace {

inline void trans_store(TransCell* cell, const TransEntry* entry) {
  uint64_t data = trans_data_word(entry);
  // Two separate stores without a lock: a reader may see one new word and one old, which the mix
  // in the check word is there to reveal.
  __atomic_store_n(&cell->check, trans_head_word(entry) ^ trans_mix(data), __ATOMIC_RELAXED);
  __atomic_store_n(&cell->data, data, __ATOMIC_RELAXED);
}

// Lossy under threads (no read-modify-write), exact with one.
inline void trans_count_use(TransTable* table) {
  __atomic_store_n(&table->used, __atomic_load_n(&table->used, __ATOMIC_RELAXED) + 1, __ATOMIC_RELAXED);
}

} // namespace

// Needed before trans_create, which frees whatever entries points to. Until a table is created,
// trans_get finds nothing and trans_put does nothing.
void trans_init(TransTable* table) {
  table->entries = nullptr;
  table->entry_count = 0;
  table->index_mask = 0;
  table->simple_endgame = false;
  table->pages = PLATFORM_PAGES_NORMAL;
  trans_set_generation(table, 0);
}

uint32_t trans_entries_for(int megabytes) {
  // A size below the minimum gives the default, not the minimum.
  if (megabytes < TRANS_MIN_MB) megabytes = TRANS_DEFAULT_MB;
  // Above the declared maximum the byte count would leave 32 bits.
  if (megabytes > TRANS_MAX_MB) megabytes = TRANS_MAX_MB;
  uint64_t bytes = static_cast<uint64_t>(megabytes) << 20;
  // Rounds down to a power of two, 100 MB to 64 MB for example, because trans_create uses the
  // count less one as an index mask.
  uint64_t power = 1;
  while (power * 2 <= bytes) power *= 2;
  return static_cast<uint32_t>(power / sizeof(TransEntry));
}

void trans_create(TransTable* table, int megabytes) {
  uint32_t n = trans_entries_for(megabytes);
  // Must come before entry_count changes, since the old count gives the size to free.
  if (table->entries) trans_destroy(table);
  // The extra cells let a cluster start at the last index without running off the end: with 8
  // indexes and clusters of 4 there are 11 cells, and index 7 uses 7 to 10.
  table->entry_count = n + TRANS_CLUSTER - 1;
  table->index_mask = n - 1;
  const std::size_t bytes = table->entry_count * sizeof(TransCell);
  table->entries = static_cast<TransCell*>(platform_table_alloc(bytes, &table->pages));
  if (!table->entries) fatal_error("trans_create(): no memory for %d MB\n", megabytes);
  trans_reset(table);
}

void trans_destroy(TransTable* table) {
  if (table->entries) platform_table_free(table->entries, table->entry_count * sizeof(TransCell));
  table->entries = nullptr;
  table->entry_count = 0;
  table->index_mask = 0;
}

uint64_t trans_bytes(const TransTable* table) {
  // Leaves out the extra cells at the end. The mask is widened before the addition so that it
  // cannot wrap.
  return table->entries ? (static_cast<uint64_t>(table->index_mask) + 1) * sizeof(TransCell) : 0;
}

long long trans_large_page_bytes(const TransTable* table) {
  if (!table->entries || table->pages == PLATFORM_PAGES_NORMAL) return 0;
  const std::size_t bytes = table->entry_count * sizeof(TransCell);
  if (table->pages == PLATFORM_PAGES_LARGE) return static_cast<long long>(bytes);
  // Neither all normal nor all large pages: the platform is asked how much is in large ones.
  return platform_table_large_bytes(table->entries, bytes);
}

void trans_reset(TransTable* table) {
  // Only between searches: no other thread reads the table meanwhile.
  TransCell empty;
  // Encoded once through trans_store, so that each copy carries a valid check word.
  trans_store(&empty, &empty_entry);
  for (uint32_t i = 0; i < table->entry_count; i++) table->entries[i] = empty;
  trans_set_generation(table, 0);
}

void trans_set_generation(TransTable* table, int generation) {
  table->generation = generation;
  for (int i = 0; i < TRANS_GENERATIONS; i++) {
    // How many searches ago generation i was current, counted round the cycle. With 16 generations
    // and 2 current, age[1] is 1 and age[15] is 3. The second remainder is needed because % keeps
    // the sign of a negative difference.
    table->age[i] = ((generation - i) % TRANS_GENERATIONS + TRANS_GENERATIONS) % TRANS_GENERATIONS;
  }
  table->used = 0;
}

// Entries stay and merely age by one, so a new search can still use the old results. The table's
// use count starts again from zero.
void trans_new_search(TransTable* table) { trans_set_generation(table, (table->generation + 1) % TRANS_GENERATIONS); }

bool trans_get(TransTable* table, uint64_t key, TransProbe* probe) {
  if (!table->entries) return false;
  TransCell* cell = trans_cluster(table, key);
  uint32_t lock = trans_lock(key);
  for (int i = 0; i < TRANS_CLUSTER; i++, cell++) {
    TransEntry entry;
    trans_load(cell, &entry);
    if (entry.lock != lock) continue;
    // A hit makes the entry current, which shields it from replacement in trans_put. Entries
    // already current are not written again, which spares the shared cell a store.
    if (entry.generation != table->generation) {
      entry.generation = static_cast<uint8_t>(table->generation);
      trans_store(cell, &entry);
    }
    probe->move = entry.move;
    probe->min_depth = entry.min_depth;
    probe->max_depth = entry.max_depth;
    probe->min_value = entry.min_value;
    probe->max_value = entry.max_value;
    return true;
  }
  return false;
}

// Updates the entry with the same lock if the cluster has one, otherwise replaces the least useful
// one. It works on copies and writes back a single cell; if another thread stores there meanwhile,
// one of the updates is lost.
void trans_put(TransTable* table, uint64_t key, Move move, int depth, int min_value, int max_value) {
  if (!table->entries) return;
  TransCell* cluster = trans_cluster(table, key);
  uint32_t lock = trans_lock(key);
  int generation = table->generation;
  bool simple_endgame = table->simple_endgame;

  TransEntry entries[TRANS_CLUSTER];
  for (int i = 0; i < TRANS_CLUSTER; i++) trans_load(cluster + i, &entries[i]);
  TransEntry* entry = entries;
  for (int i = 0; i < TRANS_CLUSTER; i++, entry++) {
    if (entry->lock != lock) continue;
    // Tested before the generation is renewed, so further stores to the entry in this search are
    // not counted again.
    if (entry->generation != generation) trans_count_use(table);
    entry->generation = static_cast<uint8_t>(generation);
    if (simple_endgame || depth > entry->depth) entry->depth = static_cast<int8_t>(depth);
    // Move, lower bound and upper bound each have their own depth and are replaced separately. A
    // store at depth 6 with only an upper bound leaves a lower bound from depth 8 and the known
    // move in place. At equal depth the newer result wins; with simple_endgame set, depth is not
    // compared.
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
    trans_store(cluster + i, entry);
    return;
  }

  // Older generations go first, then shallower entries; ties keep the earliest.
  int victim_index = 0;
  TransEntry* victim = entries;
  // The highest score is replaced. Depths fit 8 bits and differ by at most 255, so one generation
  // of age outweighs any depth: age 1 at depth 20 scores 236, age 0 at depth 3 scores -3. Within
  // one generation depth 3 goes before depth 10.
  int victim_score = table->age[victim->generation & (TRANS_GENERATIONS - 1)] * 256 - victim->depth;
  for (int i = 1; i < TRANS_CLUSTER; i++) {
    entry = entries + i;
    int score = table->age[entry->generation & (TRANS_GENERATIONS - 1)] * 256 - entry->depth;
    if (score > victim_score) {
      victim = entry;
      victim_index = i;
      victim_score = score;
    }
  }
  if (victim->generation != generation) trans_count_use(table);
  victim->lock = lock;
  victim->generation = static_cast<uint8_t>(generation);
  victim->depth = static_cast<int8_t>(depth);
  // What this store does not supply is marked with no depth, so that nothing remains of the former
  // position and a later store can fill it in.
  victim->move_depth = static_cast<int8_t>(move != MOVE_NONE ? depth : TRANS_DEPTH_NONE);
  victim->move = move;
  victim->min_depth = static_cast<int8_t>(min_value > TRANS_VALUE_NONE_MIN ? depth : TRANS_DEPTH_NONE);
  victim->max_depth = static_cast<int8_t>(max_value < TRANS_VALUE_NONE_MAX ? depth : TRANS_DEPTH_NONE);
  victim->min_value = static_cast<int16_t>(min_value);
  victim->max_value = static_cast<int16_t>(max_value);
  trans_store(cluster + victim_index, victim);
}

// Plays the line to its end and stores on the way back. The line must end in MOVE_NONE or
// MOVE_NULL, and its moves must be playable from the board, which is left as it was.
void trans_store_line(TransTable* table, const Move* line, Board* board) {
  Move move = line[0];
  if (move == MOVE_NONE || move == MOVE_NULL) return;
  UndoRecord undo;
  board_make_move(board, move, &undo);
  trans_store_line(table, line + 1, board);
  board_unmake_move(board, move, &undo);
  // After the unmake the key is again that of the position the move is played from. No bounds are
  // stored, so an existing entry keeps its own.
  trans_put(table, board->key, move, TRANS_DEPTH_LINE, TRANS_VALUE_NONE_MIN, TRANS_VALUE_NONE_MAX);
}

double trans_usage(const TransTable* table) {
  if (table->entry_count == 0) return 0.0;
  // In thousandths: 500 uses in 2000 cells give 250.
  return static_cast<double>(__atomic_load_n(&table->used, __ATOMIC_RELAXED)) * 1000.0 /
         static_cast<double>(table->entry_count);
}
