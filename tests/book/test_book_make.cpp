// Making books from games: weights, filters, scaling, the file written, and
// the "book make" and "book probe" commands of the tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/makemove.h"
#include "board/move.h"
#include "book/book.h"
#include "book/book_make.h"
#include "book/pgn.h"
#include "shell/uci.h"
#include "test_engine.h"
#include "tools/tool_run.h"

namespace {

// The expected numbers below come from the fixture's six games: four open with e4, one with d4,
// and one begins from a set-up position and is skipped.
const std::string FIXTURE = std::string(VORN_TEST_DATA) + "/book_games.pgn";
// After 1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5: white may castle king side.
const char* const ITALIAN_FEN = "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
const char* const AFTER_E4_FEN = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";

std::string temp_path(const std::string& name) { return tool_temp_path("make_" + name); }

// Packs two squares as from * 64 + to, with a1 = 0 and h8 = 63. For "e2e4", e2 is 1 * 8 + 4 = 12
// and e4 is 3 * 8 + 4 = 28, giving 12 * 64 + 28 = 796. A fifth character, naming a promotion
// piece, would be ignored.
uint16_t squares(const char* text) {
  return (uint16_t)(((text[1] - '1') * 8 + (text[0] - 'a')) << 6 | ((text[3] - '1') * 8 + (text[2] - 'a')));
}

// The board is static and refilled by each call; the key is returned by value, so it outlives the
// next call.
uint64_t fen_key(const char* fen) {
  static Board board;
  board_from_fen(&board, fen);
  return board.key;
}

// Counts every game of a PGN file as the tool does.
void count_file(BookCounts* counts, const std::string& path, int max_plies) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // A failed ASSERT returns from this helper alone: the calling test runs on with its counts
  // unchanged.
  ASSERT_NE(file, nullptr) << path;
  static PgnReader reader;
  static PgnGame game;
  pgn_reader_init(&reader, file);
  while (pgn_read_game(&reader, &game, max_plies)) book_make_add_game(counts, &game, max_plies);
  std::fclose(file);
}

// The move is a borrowed pointer: to a literal in the expected lists, to a static buffer in the
// lists that records_of builds.
struct Expected {
  const char* move;
  uint16_t weight;
};

// The records of one position, in file order.
std::vector<Expected> records_of(const std::vector<BookEntry>& entries, uint64_t key) {
  std::vector<Expected> found;
  for (const BookEntry& entry : entries) {
    if (entry.key != key) continue;
    // The returned texts live in these 64 static buffers. A 65th record of one position, or the
    // next call, overwrites them, so a result must be compared before records_of runs again.
    static char texts[64][8];
    char* text = texts[found.size() % 64];
    move_to_string(entry.move, text, 8);
    found.push_back({text, entry.weight});
  }
  return found;
}

// Checks the complete list for one position, order included; an empty expected list demands that
// the position has no record. The size check must stop the function, since the loop indexes both
// lists by the same i.
void expect_records(const std::vector<BookEntry>& entries, const char* fen, const std::vector<Expected>& expected) {
  std::vector<Expected> found = records_of(entries, fen_key(fen));
  ASSERT_EQ(found.size(), expected.size()) << fen;
  for (size_t i = 0; i < found.size(); i++) {
    EXPECT_STREQ(found[i].move, expected[i].move) << fen << " record " << i;
    EXPECT_EQ(found[i].weight, expected[i].weight) << fen << " record " << i;
  }
}

// Each test gets its own counts, prepared by book_make_init. The engine is shared by the suite, so
// TearDown closes its book and no test starts with one left open by another.
class BookMakeTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { test_engine(); }
  void SetUp() override { book_make_init(&counts); }
  void TearDown() override { book_close(test_book()); }
  BookCounts counts;
};

// A win adds 2, a draw or an unknown result 1, a loss 0, seen from the side that moved. For e4
// that is 2 + 0 + 1 + 2 = 5. The same game counts differently for the two sides: the one that
// gives white's castling 2 gives black's Nf6 0.
TEST_F(BookMakeTest, WeightsCountWinsDoubleAndLossesNotAtAll) {
  count_file(&counts, FIXTURE, BOOK_DEFAULT_MAX_PLY);
  std::vector<BookEntry> entries = book_make_entries(&counts, 1);
  // e4: won, lost, unknown, won (the game cut short still counts); d4: drawn.
  expect_records(entries, START_FEN, {{"e2e4", 5}, {"d2d4", 1}});
  // c5 won once; e5 lost twice and had one unknown result.
  expect_records(entries, AFTER_E4_FEN, {{"c7c5", 2}, {"e7e5", 1}});
  // Castling is written as the king onto its rook.
  expect_records(entries, ITALIAN_FEN, {{"e1h1", 3}});
  // Nf6 lost once and had one unknown result.
  expect_records(entries, "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5 4", {{"g8f6", 1}});
  // White's only move after 1.e4 c5 came from a lost game: weight 0, left out.
  expect_records(entries, "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", {});
  // Keys must ascend for the engine's search, and within one key the heavier move comes first.
  // Equal weights may stand in either order here.
  for (size_t i = 1; i < entries.size(); i++) {
    ASSERT_LE(entries[i - 1].key, entries[i].key);
    if (entries[i - 1].key == entries[i].key) {
      ASSERT_GE(entries[i - 1].weight, entries[i].weight);
    }
  }
}

// With a limit of one ply no reply is counted, and with a minimum of two games d4, played once,
// drops out. The total of 1 shows that no other position got in.
TEST_F(BookMakeTest, MinimumCountAndPlyLimit) {
  count_file(&counts, FIXTURE, 1);
  std::vector<BookEntry> entries = book_make_entries(&counts, 2);
  expect_records(entries, START_FEN, {{"e2e4", 5}});
  EXPECT_EQ(entries.size(), 1u);
}

TEST_F(BookMakeTest, WeightsAreScaledIntoSixteenBits) {
  // Key a has its top bit set, so a signed comparison would sort it before b. The list is filled
  // out of order to show that the entries get sorted.
  uint64_t a = 0x9000000000000000ull, b = 0x1234;
  // The last two numbers are how often the move was played and its summed weight. Merging makes
  // e2e4 under key a weigh 200000 + 2 = 200002, the largest of its position and so the divisor for
  // scaling.
  counts.list.push_back({a, squares("e2e4"), 100000, 200000});
  counts.list.push_back({b, squares("e2e4"), 3, 65535});
  counts.list.push_back({a, squares("d2d4"), 50000, 100000});
  counts.list.push_back({a, squares("g1f3"), 1, 1});
  counts.list.push_back({b, squares("d2d4"), 1, 2});
  counts.list.push_back({a, squares("e2e4"), 1, 2}); // merged with the first
  std::vector<BookEntry> entries = book_make_entries(&counts, 1);
  // Six counts leave five entries, because the two for e2e4 under key a become one.
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].key, b);
  EXPECT_EQ(entries[0].weight, 65535); // the largest fits: nothing is scaled
  EXPECT_EQ(entries[1].weight, 2);
  EXPECT_EQ(entries[2].key, a);
  EXPECT_EQ(entries[2].move, squares("e2e4"));
  EXPECT_EQ(entries[2].weight, 65535);
  // 6553500000 / 200002 rounds down to 32767. The ull suffix matters: the product does not fit in
  // 32 bits.
  EXPECT_EQ(entries[3].weight, 65535 * 100000ull / 200002);
  EXPECT_EQ(entries[4].weight, 1); // a small weight is kept, not scaled to 0
}

TEST_F(BookMakeTest, WrittenFileIsReadBackByTheEngine) {
  count_file(&counts, FIXTURE, BOOK_DEFAULT_MAX_PLY);
  std::vector<BookEntry> entries = book_make_entries(&counts, 1);
  std::string path = temp_path("roundtrip.bin");
  ASSERT_TRUE(book_write(path.c_str(), entries));
  book_open(test_book(), path.c_str());
  ASSERT_EQ(test_book()->record_count, (int64_t)entries.size());
  for (size_t i = 0; i < entries.size(); i++) {
    BookEntry entry;
    // Reading through the engine's own read_entry checks the byte layout of the file, which
    // comparing vectors in memory could not do.
    read_entry(test_book(), &entry, (int64_t)i);
    ASSERT_EQ(entry.key, entries[i].key);
    ASSERT_EQ(entry.move, entries[i].move);
    ASSERT_EQ(entry.weight, entries[i].weight);
    ASSERT_EQ(entry.unused1, 0);
    ASSERT_EQ(entry.unused2, 0);
  }
  static Board board;
  board_from_fen(&board, ITALIAN_FEN);
  // The position has a single record, so the pick is certain. It is stored as e1h1 and must come
  // back as a castling move, not as a king move to h1.
  Move move = book_pick_move(test_book(), &board, &test_engine()->out);
  EXPECT_TRUE(move_is_castle(move));
  EXPECT_FALSE(book_write((testing::TempDir() + "no/such/dir/book.bin").c_str(), entries));
}

TEST_F(BookMakeTest, ToolMakesAndProbesBooks) {
  std::string book = temp_path("tool.bin");
  ToolRun make = run_tool("book make '" + book + "' '" + FIXTURE + "'");
  ASSERT_EQ(make.status, 0) << make.err;
  // The six games include the skipped one, which began from a set-up position. The game with the
  // warning still counts up to its unreadable move.
  EXPECT_NE(make.out.find("6 games (1 skipped, 1 with warnings)"), std::string::npos) << make.out;
  EXPECT_NE(make.err.find("\"Qxf7\""), std::string::npos) << make.err;
  EXPECT_NE(make.err.find("set-up position"), std::string::npos) << make.err;

  // Without a FEN the probe shows the start position. Its weights are 5 and 1, so the shares are
  // 5/6 = 83.3% and 1/6 = 16.7%.
  ToolRun probe = run_tool("book probe '" + book + "'");
  ASSERT_EQ(probe.status, 0) << probe.err;
  EXPECT_NE(probe.out.find("2 records, total weight 6"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find("e2e4            5   83.3%"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find("d2d4            1   16.7%"), std::string::npos) << probe.out;
  EXPECT_LT(probe.out.find("e2e4"), probe.out.find("d2d4"));

  // The FEN goes in unquoted, as six separate arguments, whereas the probe of the empty position
  // below passes it as one. Both forms must work.
  ToolRun castle = run_tool("book probe '" + book + "' " + ITALIAN_FEN);
  ASSERT_EQ(castle.status, 0) << castle.err;
  EXPECT_NE(castle.out.find("e1h1            3  100.0%  (plays e1g1)"), std::string::npos) << castle.out;
  // "key" writes the key as the probe does, so one output can be found in the other.
  ToolRun key = run_tool(std::string("key ") + ITALIAN_FEN);
  ASSERT_EQ(key.status, 0) << key.err;
  EXPECT_EQ(castle.out.substr(0, castle.out.find(':')), "key " + key.out.substr(0, key.out.find('\n'))) << key.out;

  // A position missing from the book is an answer, not an error, so the status stays 0.
  ToolRun empty = run_tool("book probe '" + book + "' '8/8/8/8/8/8/8/K6k w - - 0 1'");
  ASSERT_EQ(empty.status, 0);
  EXPECT_NE(empty.out.find(": 0 records"), std::string::npos) << empty.out;

  // Just e2e4 passes both limits, and one record takes 16 bytes. The run writes over the larger
  // book made above.
  ToolRun limited = run_tool("book make --max-ply 1 --min-count 2 '" + book + "' '" + FIXTURE + "'");
  ASSERT_EQ(limited.status, 0) << limited.err;
  EXPECT_EQ(read_file(book).size(), 16u);
}

TEST_F(BookMakeTest, ToolRefusesBadArguments) {
  std::string book = temp_path("bad.bin");
  // Status 2 stands for a command line that makes no sense, status 1 for a sensible one whose file
  // cannot be read.
  EXPECT_EQ(run_tool("book make '" + book + "'").status, 2);
  EXPECT_EQ(run_tool("book make --max-ply 0 '" + book + "' '" + FIXTURE + "'").status, 2);
  EXPECT_EQ(run_tool("book make --min-count x '" + book + "' '" + FIXTURE + "'").status, 2);
  EXPECT_EQ(run_tool("book make '" + book + "' '" + temp_path("missing.pgn") + "'").status, 1);
  EXPECT_EQ(run_tool("book probe '" + temp_path("missing.bin") + "'").status, 1);
  EXPECT_EQ(run_tool("book frobnicate").status, 2);
  ToolRun fen = run_tool("book probe '" + book + "' 'k7/8/8/8/8/8/8/8 w - - 0 1'");
  EXPECT_EQ(fen.status, 1);
}

// Refusals touch nothing. Before the mend "book make games.pgn book.bin"
// emptied the games and reported success.
TEST_F(BookMakeTest, ToolNeverLosesAFile) {
  // The test works on a copy of the games, so a tool that did overwrite its input would not spoil
  // the fixture for other tests.
  const std::string games = temp_path("games.pgn"), book = temp_path("keep.bin");
  const std::string pgn = read_file(FIXTURE);
  {
    std::FILE* file = std::fopen(games.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(pgn.data(), 1, pgn.size(), file);
    std::fclose(file);
  }
  // A real book must exist beforehand, or the checks below could not show that a refused run left
  // the old one alone.
  ASSERT_EQ(run_tool("book make '" + book + "' '" + games + "'").status, 0);
  const std::string made = read_file(book);
  ASSERT_FALSE(made.empty());
  const std::string empty_pgn = temp_path("empty.pgn");
  std::fclose(std::fopen(empty_pgn.c_str(), "wb"));
  // Output comes first in the arguments, inputs after it. Two rows name a good input before or
  // beside a bad one, so one readable file is not enough to let the run go on.
  const struct {
    std::string arguments;
    std::string message;
  } refusals[] = {
      {"'" + games + "' '" + book + "'", "no game could be read from " + book}, // names swapped
      {"'" + book + "' '" + book + "'", "the output " + book + " is also an input"},
      {"'" + book + "' '" + games + "' '" + testing::TempDir() + "./" + book.substr(testing::TempDir().size()) + "'",
       "is also an input"}, // the same file by another name
      {"'" + book + "' '" + empty_pgn + "'", "no game could be read from " + empty_pgn},
      {"'" + book + "' '" + games + "' '" + temp_path("missing.pgn") + "'", "cannot read " + temp_path("missing.pgn")},
      {"'" + temp_path("no/such/dir/book.bin") + "' '" + games + "'",
       "cannot write " + temp_path("no/such/dir/book.bin")},
  };
  for (const auto& r : refusals) {
    ToolRun run = run_tool("book make " + r.arguments);
    EXPECT_EQ(run.status, 1) << r.arguments;
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << r.arguments;
    // The rows share both files, so they are compared after every run; damage is then reported
    // with the arguments that caused it.
    EXPECT_EQ(read_file(games), pgn) << r.arguments;
    EXPECT_EQ(read_file(book), made) << r.arguments;
  }
  // A run that succeeds replaces the book and leaves no temporary file.
  ASSERT_EQ(run_tool("book make --max-ply 1 '" + book + "' '" + games + "'").status, 0);
  // One ply gives the start position's two moves, e2e4 and d2d4: 2 * 16 = 32 bytes.
  EXPECT_EQ(read_file(book).size(), 32u);
  EXPECT_NE(access((book + ".tmp0").c_str(), F_OK), 0);
}

// The engine's binary search needs the order; the tool warns about a book
// from elsewhere that lacks it.
TEST_F(BookMakeTest, ProbeWarnsAboutAnUnsortedBook) {
  std::string bytes;
  for (uint64_t key : {5ull, 3ull, 9ull}) {
    // Keys are stored with the high byte first, so the shifts run from 56 down to 0. Eight zero
    // bytes then fill up the 16-byte record.
    for (int shift = 56; shift >= 0; shift -= 8) bytes += (char)(key >> shift);
    bytes += std::string(8, '\0');
  }
  const std::string path = temp_path("unsorted.bin");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  ToolRun probe = run_tool("book probe '" + path + "'");
  EXPECT_EQ(probe.status, 0);
  // Records are numbered from 0: key 3 in record 1 is smaller than key 5 before it. Comparing the
  // whole of stderr also shows that the warning comes once.
  EXPECT_EQ(probe.err, "book probe: warning: " + path +
                           " is not sorted by key (record 1); the engine will miss some of its positions\n");
  // The counterpart: a book the tool made itself must probe without a warning.
  const std::string book = temp_path("sorted.bin");
  ASSERT_EQ(run_tool("book make '" + book + "' '" + FIXTURE + "'").status, 0);
  ToolRun sorted = run_tool("book probe '" + book + "'");
  EXPECT_EQ(sorted.err, "");
}

} // namespace
