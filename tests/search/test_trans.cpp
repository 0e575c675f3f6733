// The transposition table: sizing, probing, updating, replacement,
// generations, the stored line and the usage figure.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board_setup.h"
#include "search/trans.h"

namespace {

// Keys whose low half is 0 all fall into the first cluster; the high half
// tells them apart.
uint64_t key_in_first_cluster(uint32_t lock) { return static_cast<uint64_t>(lock) << 32; }

// The table here runs on memory the fixture owns: a vector stands in for what trans_create would
// allocate, so trans_destroy is not called on it. With mask 7 an index runs from 0 to 7, and the
// three slots past it let the four-slot cluster of index 7 end at slot 10.
class TransTest : public ::testing::Test {
 protected:
  // A table of 8 entries (mask 7 over 8 + 3 slots), enough to watch one cluster.
  void SetUp() override {
    table.simple_endgame = false;
    // This comes before the fields are filled in, because trans_init leaves the entry pointer
    // null. The reset at the end comes last, since it needs the pointer and count to turn default
    // cells into empty entries.
    trans_init(&table);
    storage.assign(8 + 3, TransCell());
    table.entries = storage.data();
    table.entry_count = static_cast<uint32_t>(storage.size());
    table.index_mask = 7;
    trans_reset(&table);
  }
  // As a search starts: the empty entries now belong to an older generation.
  void start_search() { trans_new_search(&table); }
  void TearDown() override { table.simple_endgame = false; }

  // Decodes one cell straight from the vector. Unlike trans_get it needs no key and leaves the
  // entry's generation alone, so a test can look at a slot without changing it. The index is a
  // slot from 0 to 10, not a key.
  TransEntry slot(int i) {
    TransEntry entry;
    trans_load(&storage[i], &entry);
    return entry;
  }

  TransTable table;
  std::vector<TransCell> storage;
};

TEST(TransSizing, HashOptionGivesPowerOfTwoEntries) {
  struct Case {
    int megabytes;
    uint32_t entries;
  };
  // An entry takes 16 bytes, so 20 MB would hold 1310720 and is rounded down to the power of two
  // 1048576. Sizes below 4 do not round to a smaller table: 3, 0 and -7 give the same count as 16
  // MB.
  const Case cases[] = {
      {16, 1048576}, {20, 1048576}, {4, 262144},   {1024, 67108864},
      {3, 1048576},  {0, 1048576},  {-7, 1048576}, {5000, 67108864}, // above the declared maximum: bounded to it
  };
  for (const Case& c : cases) EXPECT_EQ(trans_entries_for(c.megabytes), c.entries) << c.megabytes;
}

// A cluster is four neighbouring slots that start at the masked index. For index 1048575 it ends
// at slot 1048578, which is why the array has 1048576 + 3 entries; probing then needs no
// wrap-around. Before creation the usage must be 0.0 although there are no entries to count.
TEST(TransSizing, CreateAllocatesMaskAndThreeExtraEntries) {
  TransTable big;
  trans_init(&big);
  EXPECT_EQ(big.entries, nullptr);
  EXPECT_EQ(trans_usage(&big), 0.0);
  trans_create(&big, 16);
  ASSERT_NE(big.entries, nullptr);
  EXPECT_EQ(big.index_mask, 1048575u);
  EXPECT_EQ(big.entry_count, 1048576u + 3);
  EXPECT_EQ(big.generation, 0);
  // The last index's cluster lies inside the array.
  const uint64_t last = 1048575;
  // The low half of this key selects index 1048575 under the mask, and 77 in the high half is the
  // lock that tells it from other keys there.
  trans_put(&big, last | (uint64_t{77} << 32), 796, 5, 10, 20);
  TransProbe probe;
  EXPECT_TRUE(trans_get(&big, last | (uint64_t{77} << 32), &probe));
  trans_destroy(&big);
  EXPECT_EQ(big.entries, nullptr);
  EXPECT_EQ(big.entry_count, 0u);
}

// Large pages pay only for a table aligned to them; each table made and given
// back in turn must leave the others' memory alone.
TEST(TransSizing, TablesAreAlignedAndTellTheirLargePages) {
  TransTable tables[3];
  const int megabytes[3] = {4, 64, 16};
  for (int i = 0; i < 3; i++) {
    trans_init(&tables[i]);
    trans_create(&tables[i], megabytes[i]);
    ASSERT_NE(tables[i].entries, nullptr);
    // All three sizes are powers of two, so nothing is lost to rounding down and the byte figure
    // equals the megabytes asked for.
    EXPECT_EQ(trans_bytes(&tables[i]), static_cast<uint64_t>(megabytes[i]) << 20);
    const uintptr_t address = reinterpret_cast<uintptr_t>(tables[i].entries);
    EXPECT_EQ(address % 64, 0u);
#if !defined(_WIN32)
    EXPECT_EQ(address % (uintptr_t{2} << 20), 0u);
#endif
    const long long large = trans_large_page_bytes(&tables[i]);
    // A figure of -1 is accepted only for a table whose large pages were asked for. In the other
    // cases the figure must be a real count, and for normal pages exactly 0.
    EXPECT_GE(large, tables[i].pages == PLATFORM_PAGES_ASKED ? -1 : 0);
    EXPECT_LE(large, static_cast<long long>(tables[i].entry_count * sizeof(TransCell)));
    if (tables[i].pages == PLATFORM_PAGES_NORMAL) {
      EXPECT_EQ(large, 0);
    }
  }
  // The middle table goes first while the other two are still in use. Writing to and reading from
  // them afterwards would show a release that took the wrong memory.
  trans_destroy(&tables[1]);
  TransProbe probe;
  for (int i : {0, 2}) {
    trans_put(&tables[i], 12345, 796, 5, 10, 20);
    EXPECT_TRUE(trans_get(&tables[i], 12345, &probe));
    trans_destroy(&tables[i]);
  }
}

// The depth -128 marks a part that holds nothing, and the bounds -30000 to 30000 exclude no value.
// The loop covers all 11 slots, so the three past the mask must be emptied too.
TEST_F(TransTest, ResetLeavesEmptyEntries) {
  for (size_t i = 0; i < storage.size(); i++) {
    const TransEntry e = slot(static_cast<int>(i));
    EXPECT_EQ(e.lock, 0u);
    EXPECT_EQ(e.move, 0);
    EXPECT_EQ(e.depth, -128);
    EXPECT_EQ(e.move_depth, -128);
    EXPECT_EQ(e.min_depth, -128);
    EXPECT_EQ(e.max_depth, -128);
    EXPECT_EQ(e.min_value, -30000);
    EXPECT_EQ(e.max_value, 30000);
    EXPECT_EQ(e.generation, 0);
  }
}

TEST_F(TransTest, MissingKeyIsNotFoundAndChangesNothing) {
  trans_put(&table, key_in_first_cluster(5), 100, 3, 10, 50);
  // A successful read may rewrite the entry's generation, so the whole table is copied and
  // compared byte for byte. Key 6 shares the cluster with key 5, which means its lock is really
  // compared with an occupied slot.
  std::vector<TransCell> before = storage;
  TransProbe probe;
  EXPECT_FALSE(trans_get(&table, key_in_first_cluster(6), &probe));
  EXPECT_EQ(std::memcmp(before.data(), storage.data(), storage.size() * sizeof(TransCell)), 0);
}

TEST_F(TransTest, PutThenGetReturnsTheResult) {
  start_search();
  const uint64_t key = key_in_first_cluster(9) | 2; // cluster at index 2
  trans_put(&table, key, 796, 6, -40, 35);
  TransProbe probe;
  ASSERT_TRUE(trans_get(&table, key, &probe));
  EXPECT_EQ(probe.move, 796);
  EXPECT_EQ(probe.min_depth, 6);
  EXPECT_EQ(probe.max_depth, 6);
  EXPECT_EQ(probe.min_value, -40);
  EXPECT_EQ(probe.max_value, 35);
  EXPECT_EQ(slot(2).lock, 9u);
  EXPECT_EQ(table.used, 1u);
}

TEST_F(TransTest, HalfWrittenEntryIsAMissOrOneWholeWrite) {
  // Another thread's write caught between its two words: the check word of
  // one entry with the data word of another. Found, it must be one write
  // whole, for its own key; with different data words it matches no key.
  start_search();
  struct Write {
    uint64_t key;
    Move move;
    int depth, min_value, max_value;
  };
  const Write a = {key_in_first_cluster(9), 796, 6, -40, 35};
  // The first three differ from a in one stored field each, so their data words must differ. The
  // last differs by key alone and covers the case where the mixed halves still form a valid entry.
  const Write others[] = {{key_in_first_cluster(10), 796, 6, -40, 36},
                          {key_in_first_cluster(10), 100, 6, -40, 35},
                          {key_in_first_cluster(10), 796, 7, -40, 35},
                          {key_in_first_cluster(10), 796, 6, -40, 35}};
  for (const Write& b : others) {
    TransCell cells[2];
    const Write* writes[2] = {&a, &b};
    for (int w = 0; w < 2; w++) {
      // Emptying the table before each write makes both entries land in slot 0, where their words
      // can be swapped.
      trans_reset(&table);
      trans_put(&table, writes[w]->key, writes[w]->move, writes[w]->depth, writes[w]->min_value, writes[w]->max_value);
      cells[w] = storage[0];
    }
    bool same_data = cells[0].data == cells[1].data;
    for (int head = 0; head < 2; head++) {
      // With head 0 this is the check word of a beside the data of b. If the data words are equal,
      // the result is simply a's entry, so only a's key may find it; otherwise neither key may.
      storage[0] = {cells[head].check, cells[1 - head].data};
      for (const Write* w : writes) {
        TransProbe probe;
        bool found = trans_get(&table, w->key, &probe);
        EXPECT_EQ(found, same_data && w == writes[head]) << b.move << " " << b.depth << " " << b.max_value;
        if (found) {
          EXPECT_EQ(probe.move, w->move);
          EXPECT_EQ(probe.min_depth, w->depth);
          EXPECT_EQ(probe.min_value, w->min_value);
          EXPECT_EQ(probe.max_value, w->max_value);
        }
      }
    }
  }
}

TEST_F(TransTest, ReadRefreshesGenerationWithoutCountingIt) {
  const uint64_t key = key_in_first_cluster(1);
  trans_put(&table, key, 796, 4, 0, 0);
  // The entry was written in generation 0 and is read in generation 1. The read moves it to
  // generation 1, yet the usage count stays 0 because only writes add to it.
  trans_new_search(&table);
  EXPECT_EQ(table.used, 0u);
  TransProbe probe;
  ASSERT_TRUE(trans_get(&table, key, &probe));
  EXPECT_EQ(slot(0).generation, 1);
  EXPECT_EQ(table.used, 0u);
  // A write to an entry of an older generation counts it once.
  trans_new_search(&table);
  // Without the search started just before, the read above would already have made the entry
  // current and this write would count nothing. The first write brings it to generation 2 and
  // counts it; the second finds it current.
  trans_put(&table, key, MOVE_NONE, 1, -30000, 30000);
  trans_put(&table, key, MOVE_NONE, 1, -30000, 30000);
  EXPECT_EQ(table.used, 1u);
}

TEST_F(TransTest, DeeperWriteReplacesShallowerKeeps) {
  const uint64_t key = key_in_first_cluster(3);
  trans_put(&table, key, 100, 4, 10, 20);
  trans_put(&table, key, 200, 6, 30, 40);
  TransProbe probe;
  ASSERT_TRUE(trans_get(&table, key, &probe));
  EXPECT_EQ(slot(0).depth, 6);
  EXPECT_EQ(probe.move, 200);
  EXPECT_EQ(probe.min_value, 30);
  EXPECT_EQ(probe.max_value, 40);

  trans_new_search(&table);
  // The write of depth 2 meets an entry of depth 6, so its move and bounds are dropped, but the
  // entry still ends up in the current generation and is protected from early replacement.
  trans_put(&table, key, 300, 2, -5, 5);
  ASSERT_TRUE(trans_get(&table, key, &probe));
  EXPECT_EQ(slot(0).depth, 6);
  EXPECT_EQ(slot(0).generation, 1);
  EXPECT_EQ(probe.move, 200);
  EXPECT_EQ(probe.min_depth, 6);
  EXPECT_EQ(probe.min_value, 30);
  EXPECT_EQ(probe.max_value, 40);
}

TEST_F(TransTest, SimpleEndgameAlwaysReplaces) {
  const uint64_t key = key_in_first_cluster(3);
  trans_put(&table, key, 200, 6, 30, 40);
  // The flag is raised only after the deep entry is in place. The same depth 2 write that is
  // refused in the test above now overwrites move, bounds and depths, even though the depth falls
  // from 6 to 2.
  table.simple_endgame = true;
  trans_put(&table, key, 300, 2, -5, 5);
  TransProbe probe;
  ASSERT_TRUE(trans_get(&table, key, &probe));
  EXPECT_EQ(slot(0).depth, 2);
  EXPECT_EQ(probe.move, 300);
  EXPECT_EQ(probe.min_depth, 2);
  EXPECT_EQ(probe.min_value, -5);
  EXPECT_EQ(probe.max_depth, 2);
  EXPECT_EQ(probe.max_value, 5);
}

TEST_F(TransTest, MissingPartsOfAWriteKeepTheStoredOnes) {
  const uint64_t key = key_in_first_cluster(4);
  trans_put(&table, key, 100, 3, 10, 90);
  // The entry's depth rises to 5 while both bounds keep depth 3, the depth they were found at. A
  // reader must therefore judge a bound by its own depth and not by that of the entry.
  trans_put(&table, key, MOVE_NONE, 5, -30000, 30000); // no move, no bounds
  TransProbe probe;
  ASSERT_TRUE(trans_get(&table, key, &probe));
  EXPECT_EQ(probe.move, 100);
  EXPECT_EQ(probe.min_value, 10);
  EXPECT_EQ(probe.min_depth, 3);
  EXPECT_EQ(probe.max_value, 90);
  EXPECT_EQ(probe.max_depth, 3);
  EXPECT_EQ(slot(0).depth, 5);
  // Each bound is taken on its own.
  trans_put(&table, key, MOVE_NONE, 5, 15, 30000);
  ASSERT_TRUE(trans_get(&table, key, &probe));
  EXPECT_EQ(probe.min_value, 15);
  EXPECT_EQ(probe.max_value, 90);
}

TEST_F(TransTest, FullCurrentClusterLosesTheShallowestFirstOfEquals) {
  start_search();
  const int depths[4] = {5, 2, 7, 2};
  // The new search makes the empty slots old, so each of these writes counts as use. They fill
  // slots 0 to 3 in order with locks 10 to 13.
  for (int i = 0; i < 4; i++) trans_put(&table, key_in_first_cluster(10 + i), 100, depths[i], 0, 0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(slot(i).lock, 10u + i);
  trans_put(&table, key_in_first_cluster(20), 100, 9, 0, 0);
  EXPECT_EQ(slot(1).lock, 20u); // depth 2 at slot 1 before depth 2 at slot 3
  EXPECT_EQ(slot(3).lock, 13u);
  EXPECT_EQ(table.used, 4u); // a collision within the search is not new use
}

TEST_F(TransTest, OlderGenerationGoesBeforeAnyCurrentEntry) {
  trans_put(&table, key_in_first_cluster(10), 100, 30, 0, 0); // deep but old
  trans_new_search(&table);
  // Among the old entries the shallowest goes first, so these three take the empty slots and leave
  // the depth 30 entry in slot 0. The next write finds it the only old one and evicts it despite
  // its depth.
  for (int i = 1; i < 4; i++) trans_put(&table, key_in_first_cluster(10 + i), 100, 1, 0, 0);
  trans_put(&table, key_in_first_cluster(20), 100, 1, 0, 0);
  EXPECT_EQ(slot(0).lock, 20u);
  EXPECT_EQ(slot(0).generation, 1);
  EXPECT_EQ(slot(0).depth, 1);
  EXPECT_EQ(slot(0).move_depth, 1);
}

TEST_F(TransTest, ReplacementWithoutMoveOrBoundsMarksTheirDepthsEmpty) {
  // Only the upper bound 12 is given. It gets depth 4, while the absent move and lower bound get
  // -128, so they cannot pass for results of depth 4.
  trans_put(&table, key_in_first_cluster(10), MOVE_NONE, 4, -30000, 12);
  EXPECT_EQ(slot(0).move_depth, -128);
  EXPECT_EQ(slot(0).min_depth, -128);
  EXPECT_EQ(slot(0).max_depth, 4);
}

TEST_F(TransTest, GenerationsWrapAfterSixteenSearches) {
  for (int i = 0; i < 15; i++) trans_new_search(&table);
  EXPECT_EQ(table.generation, 15);
  EXPECT_EQ(table.age[15], 0);
  EXPECT_EQ(table.age[14], 1);
  EXPECT_EQ(table.age[0], 15);
  trans_new_search(&table);
  EXPECT_EQ(table.generation, 0);
  // The age is the distance back from the current generation, modulo 16. In generation 0, entries
  // of generation 15 are 1 search old and those of generation 1 are 15 old. An entry left for
  // exactly 16 searches looks current again.
  for (int g = 0; g < 16; g++) EXPECT_EQ(table.age[g], (16 - g) % 16) << g;
  trans_set_generation(&table, 3);
  EXPECT_EQ(table.age[3], 0);
  EXPECT_EQ(table.age[4], 15);
  EXPECT_EQ(table.used, 0u);
}

TEST_F(TransTest, UsageIsPerMilleOfAllEntries) {
  start_search();
  trans_put(&table, key_in_first_cluster(1), 100, 1, 0, 0);
  trans_put(&table, key_in_first_cluster(2) | 4, 100, 1, 0, 0);
  // The second key has index 4, outside the first cluster. The divisor is 11 and not 8, since the
  // extra slots count as entries: 2000 / 11 is about 181.8.
  EXPECT_DOUBLE_EQ(trans_usage(&table), 2 * 1000.0 / 11);
  trans_reset(&table);
  EXPECT_EQ(trans_usage(&table), 0.0);
}

TEST(TransLine, StoresEachMoveUnderItsPosition) {
  auto board = board_from(START_FEN);
  TransTable line_table;
  trans_init(&line_table);
  trans_create(&line_table, 4);

  const char* texts[] = {"e2e4", "e7e5", "g1f3"};
  Move line[4] = {0, 0, 0, 0};
  std::vector<uint64_t> keys;
  Board walk = *board;
  std::vector<UndoRecord> undo(3);
  for (int i = 0; i < 3; i++) {
    // The key is taken before the move is made, because a move is stored under the position it is
    // played from. The fourth element of the line stays 0 and ends it.
    keys.push_back(walk.key);
    line[i] = legal_move(&walk, texts[i]);
    ASSERT_NE(line[i], MOVE_NONE);
    board_make_move(&walk, line[i], &undo[i]);
  }
  // A deeper entry for the second position keeps its move.
  trans_put(&line_table, keys[1], 1234, 6, 10, 20);

  Board before = *board;
  // Storing the line has to walk through its positions, so the board is compared with a copy to
  // show that it comes back unchanged.
  trans_store_line(&line_table, line, board.get());
  EXPECT_TRUE(board_same(before, *board));

  TransProbe probe;
  ASSERT_TRUE(trans_get(&line_table, keys[0], &probe));
  EXPECT_EQ(probe.move, line[0]);
  // Only the move was stored. Both bound depths stay at -128, so a search can use it for ordering
  // but not take a value from it.
  EXPECT_EQ(probe.min_depth, -128);
  EXPECT_EQ(probe.max_depth, -128);
  ASSERT_TRUE(trans_get(&line_table, keys[1], &probe));
  EXPECT_EQ(probe.move, 1234);
  EXPECT_EQ(probe.min_value, 10);
  ASSERT_TRUE(trans_get(&line_table, keys[2], &probe));
  EXPECT_EQ(probe.move, line[2]);
  // The position after the last move has no move of its own in the line, so nothing is stored for
  // it.
  EXPECT_FALSE(trans_get(&line_table, walk.key, &probe));

  // An empty line or one starting with the null move stores nothing.
  trans_reset(&line_table);
  const Move null_line[2] = {MOVE_NULL, 0};
  trans_store_line(&line_table, null_line, board.get());
  EXPECT_EQ(line_table.used, 0u);
  trans_destroy(&line_table);
}

} // namespace
