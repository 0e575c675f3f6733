// Book lookup on tiny book files written here: the binary search, the
// weighted choice, the legality check and both forms of castling records;
// and the book the build ships, against the opening lines it is made from.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/move.h"
#include "book/book.h"
#include "book/pgn.h"
#include "case_names.h"
#include "shell/uci.h"

namespace {

// Writes small book files byte by byte, opens them through the engine's book code and checks which
// move comes out for a given board. Records pass through record_bytes and open_book into the one
// global book_state, which book_pick_move, book_find_first and read_entry then read. A test sets
// its board first, because the records are built around board.key, and TearDown closes the book so
// that the next test starts without one. The last two tests open the shipped book instead and
// compare its records with fixed counts and with the opening lines.
struct Record {
  uint64_t key;
  uint16_t move;
  uint16_t weight;
};

// Numbers the squares from a1 = 0 to h8 = 63. e2 is 12 and e4 is 28, so the record form of e2e4 is
// 12 << 6 | 28 = 796.
int sq64(const char* name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

// Record form of a coordinate text: origin << 6 | destination.
uint16_t squares(const char* text) { return (uint16_t)(sq64(text) << 6 | sq64(text + 2)); }

// The process id in the path keeps test processes that run at the same time from overwriting each
// other's books. Within one process, the same name replaces the earlier file.
std::string write_book_bytes(const std::string& name, const std::string& bytes) {
  std::string path = testing::TempDir() + "vorn_book_" + std::to_string(getpid()) + "_" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  EXPECT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return path;
}

// Builds the 16 bytes of one record, high byte first: eight for the key, then two each for move,
// weight and the two unused fields. A weight of 10 becomes 00 0A.
std::string record_bytes(const Record& record, uint16_t unused1 = 0, uint16_t unused2 = 0) {
  std::string bytes;
  for (int shift = 56; shift >= 0; shift -= 8) bytes += (char)(record.key >> shift);
  for (uint16_t field : {record.move, record.weight, unused1, unused2}) {
    bytes += (char)(field >> 8);
    bytes += (char)field;
  }
  return bytes;
}

// Writes the records in the order given (callers keep them sorted) and opens the book.
std::string open_book(const std::string& name, const std::vector<Record>& records, const std::string& tail = "") {
  std::string bytes;
  for (const Record& record : records) bytes += record_bytes(record);
  std::string path = write_book_bytes(name, bytes + tail);
  // The old handle has to be closed before book_reset clears the state, or nothing would be left
  // to close it with.
  if (book_state.file != nullptr) std::fclose(book_state.file);
  book_reset();
  book_open(path.c_str());
  return path;
}

std::string move_text(Move move) {
  char text[8];
  move_to_string(move, text, sizeof text);
  return text;
}

class BookTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { uci_build_tables(); }
  void TearDown() override {
    if (book_state.file != nullptr) std::fclose(book_state.file);
    book_reset();
  }
  Board board;
  void set(const char* fen) { board_from_fen(&board, fen); }
};

TEST_F(BookTest, OneRecordIsAlwaysChosenAmongOtherPositions) {
  set(START_FEN);
  // Neighbours on both sides, so the search has to find the middle record.
  open_book(
      "one",
      {{board.key - 1, squares("d2d4"), 7}, {board.key, squares("e2e4"), 10}, {board.key + 1, squares("g1f3"), 7}});
  ASSERT_EQ(book_state.record_count, 3);
  for (unsigned seed = 1; seed <= 50; seed++) {
    std::srand(seed);
    Move move = book_pick_move(&board);
    ASSERT_EQ(move_text(move), "e2e4") << "seed " << seed;
    // The engine's move for a plain move has no bits above the two squares, so it equals the
    // record's number.
    ASSERT_EQ(move, squares("e2e4"));
  }
}

TEST_F(BookTest, WeightZeroIsNeverChosen) {
  set(START_FEN);
  open_book("zero_five", {{board.key, squares("e2e4"), 0}, {board.key, squares("d2d4"), 5}});
  for (unsigned seed = 1; seed <= 50; seed++) {
    std::srand(seed);
    ASSERT_EQ(move_text(book_pick_move(&board)), "d2d4") << "seed " << seed;
  }
  // The key is found here, but the weights add up to 0, so there is nothing to choose from and the
  // answer is the same as for no book.
  open_book("zeros", {{board.key, squares("e2e4"), 0}, {board.key, squares("d2d4"), 0}});
  for (unsigned seed = 1; seed <= 20; seed++) {
    std::srand(seed);
    ASSERT_EQ(book_pick_move(&board), MOVE_NONE);
  }
}

TEST_F(BookTest, WeightsOneAndThreeGiveOneToThree) {
  set(START_FEN);
  open_book("one_three", {{board.key, squares("e2e4"), 1}, {board.key, squares("d2d4"), 3}});
  std::srand(12345);
  int first = 0, second = 0;
  for (int i = 0; i < 4000; i++) {
    std::string text = move_text(book_pick_move(&board));
    if (text == "e2e4") first++;
    if (text == "d2d4") second++;
  }
  // A missing move or any other text would count in neither variable and show up here.
  EXPECT_EQ(first + second, 4000);
  // Expected share 0.75, standard deviation under 0.007.
  double share = second / 4000.0;
  EXPECT_GT(share, 0.70);
  EXPECT_LT(share, 0.80);
}

TEST_F(BookTest, LargeWeightSumsKeepTheirProportions) {
  // Sums beyond 16 bits must not overflow the scaled random number.
  set(START_FEN);
  std::vector<Record> records;
  const char* moves[] = {"a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3", "g2g3", "h2h3", "e2e4"};
  // Nine records of 65535 add up to 589815, well past 16 bits. Equal weights give each move a
  // ninth of the draws, so e2e4 should come up about 1000 times in 9000.
  for (const char* text : moves) records.push_back({board.key, squares(text), 65535});
  open_book("large", records);
  std::srand(777);
  int last = 0;
  for (int i = 0; i < 9000; i++) {
    if (move_text(book_pick_move(&board)) == "e2e4") last++;
  }
  EXPECT_GT(last, 700);
  EXPECT_LT(last, 1300);
}

TEST_F(BookTest, RandomIsWithinRange) {
  std::srand(99);
  EXPECT_EQ(book_random(0), 0u);
  for (int i = 0; i < 1000; i++) {
    ASSERT_EQ(book_random(1), 0u);
    ASSERT_LT(book_random(3), 3u);
    ASSERT_LT(book_random(1000000), 1000000u);
  }
}

// Castling records in both forms, with and without the right to castle.
struct CastleCase {
  const char* fen;
  const char* record;   // coordinate text of the record's two squares
  const char* expected; // the engine's move text, or "" for no book move
};

const char* const CASTLE_FEN = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
const char* const CASTLE_FEN_BLACK = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1";
// King and rooks stand at home as in CASTLE_FEN, so the missing rights alone must rule castling
// out.
const char* const NO_RIGHTS_FEN = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w - - 0 1";
const char* const QUEEN_SIDE_ONLY_FEN = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w Qkq - 0 1";
// The black bishop on a6 covers e2 and f1: king-side castling is not legal.
const char* const THROUGH_CHECK_FEN = "r3k2r/pppppppp/b7/8/8/8/PPPP1PPP/R3K2R w KQkq - 0 1";

void PrintTo(const CastleCase& c, std::ostream* os) { *os << c.record << " in " << c.fen; }

std::string castle_case_name(const testing::TestParamInfo<CastleCase>& info) {
  const struct {
    const char* fen;
    const char* name;
  } names[] = {{CASTLE_FEN, "Castle"},
               {CASTLE_FEN_BLACK, "CastleBlack"},
               {NO_RIGHTS_FEN, "NoRights"},
               {QUEEN_SIDE_ONLY_FEN, "QueenSideOnly"},
               {THROUGH_CHECK_FEN, "ThroughCheck"}};
  std::string name = "Other";
  for (const auto& entry : names) {
    // This compares addresses, not text. It works because the cases below are built from the same
    // named constants; a case with its own FEN literal could end up as "Other", and two such cases
    // with the same record would then share a name.
    if (entry.fen == info.param.fen) name = entry.name;
  }
  return name + "_" + info.param.record;
}

class BookCastleTest : public BookTest, public testing::WithParamInterface<CastleCase> {};

TEST_P(BookCastleTest, RecordPlaysCastlingOnlyWhereLegal) {
  const CastleCase& c = GetParam();
  set(c.fen);
  open_book("castle", {{board.key, squares(c.record), 10}});
  Move move = book_pick_move(&board);
  if (c.expected[0] == '\0') {
    EXPECT_EQ(move, MOVE_NONE) << c.record << " gave " << move_text(move);
  } else {
    EXPECT_EQ(move_text(move), c.expected);
    // The text alone could also belong to a plain king move from e1 to g1, so the kind of the move
    // is checked as well.
    EXPECT_TRUE(move_is_castle(move));
  }
}

// A record may give the king's destination (e1g1) or the king moving onto its own rook (e1h1);
// both must come out as the engine's e1g1. The last case is white's castling with black to move.
INSTANTIATE_TEST_SUITE_P(
    Forms, BookCastleTest,
    testing::Values(CastleCase{CASTLE_FEN, "e1g1", "e1g1"}, CastleCase{CASTLE_FEN, "e1h1", "e1g1"},
                    CastleCase{CASTLE_FEN, "e1c1", "e1c1"}, CastleCase{CASTLE_FEN, "e1a1", "e1c1"},
                    CastleCase{CASTLE_FEN_BLACK, "e8g8", "e8g8"}, CastleCase{CASTLE_FEN_BLACK, "e8h8", "e8g8"},
                    CastleCase{CASTLE_FEN_BLACK, "e8c8", "e8c8"}, CastleCase{CASTLE_FEN_BLACK, "e8a8", "e8c8"},
                    CastleCase{NO_RIGHTS_FEN, "e1h1", ""}, CastleCase{NO_RIGHTS_FEN, "e1g1", ""},
                    CastleCase{NO_RIGHTS_FEN, "e1a1", ""}, CastleCase{QUEEN_SIDE_ONLY_FEN, "e1h1", ""},
                    CastleCase{QUEEN_SIDE_ONLY_FEN, "e1a1", "e1c1"}, CastleCase{THROUGH_CHECK_FEN, "e1h1", ""},
                    CastleCase{THROUGH_CHECK_FEN, "e1a1", "e1c1"}, CastleCase{CASTLE_FEN_BLACK, "e1h1", ""}),
    castle_case_name);

TEST_F(BookTest, RecordFormOfCastlingIsKingOntoRook) {
  set(CASTLE_FEN);
  // book_match_move turns the record's squares into the engine's move and book_record_move goes
  // back, so e1g1 goes in and e1h1 comes out. A move that is not castling, such as g1f3 below,
  // returns unchanged.
  EXPECT_EQ(book_record_move(book_match_move(squares("e1g1"), &board)), squares("e1h1"));
  EXPECT_EQ(book_record_move(book_match_move(squares("e1c1"), &board)), squares("e1a1"));
  set(CASTLE_FEN_BLACK);
  EXPECT_EQ(book_record_move(book_match_move(squares("e8g8"), &board)), squares("e8h8"));
  EXPECT_EQ(book_record_move(book_match_move(squares("e8c8"), &board)), squares("e8a8"));
  set(START_FEN);
  EXPECT_EQ(book_record_move(book_match_move(squares("g1f3"), &board)), squares("g1f3"));
}

TEST_F(BookTest, MovesThatMatchNoLegalMoveAreIgnored) {
  set(START_FEN);
  struct {
    uint16_t move;
    const char* why;
  } cases[] = {
      {squares("e2e5"), "not a legal move (key collision)"},
      {(uint16_t)(0x4000 | squares("e2e4")), "flag bits set"},
      {(uint16_t)(0x1000 | squares("e2e4")), "promotion piece bits set"},
      {squares("e7e5"), "a move of the side not to move"},
  };
  // The key matches in each case, so only the move can be the ground for refusal. The two squares
  // fill bits 0 to 11; 0x1000 and 0x4000 set bits above them.
  for (const auto& c : cases) {
    open_book("bad_move", {{board.key, c.move, 10}});
    EXPECT_EQ(book_pick_move(&board), MOVE_NONE) << c.why;
  }
}

TEST_F(BookTest, SpecialMovesCarryTheEngineFlags) {
  // A promotion by its two squares is the queen's; en passant gets its kind.
  set("4k3/P7/8/3pP3/8/8/8/4K3 w - d6 0 1");
  open_book("promote", {{board.key, squares("a7a8"), 10}});
  EXPECT_EQ(move_text(book_pick_move(&board)), "a7a8q");
  open_book("en_passant", {{board.key, squares("e5d6"), 10}});
  Move move = book_pick_move(&board);
  EXPECT_EQ(move_text(move), "e5d6");
  EXPECT_TRUE(move_is_en_passant(move));
}

TEST_F(BookTest, ShortFilesAndTrailingBytes) {
  set(START_FEN);
  Record record = {board.key, squares("e2e4"), 10};
  std::string one = record_bytes(record);
  // Under one record: no records, nothing is read.
  open_book("short", {}, one.substr(0, 15));
  EXPECT_NE(book_state.file, nullptr);
  EXPECT_EQ(book_state.record_count, 0);
  EXPECT_EQ(book_pick_move(&board), MOVE_NONE);
  open_book("empty", {});
  EXPECT_EQ(book_state.record_count, 0);
  EXPECT_EQ(book_pick_move(&board), MOVE_NONE);
  // The tail looks like the start of another record of the same key; it is ignored.
  open_book("tail", {{board.key - 5, squares("d2d4"), 3}, record}, one.substr(0, 15));
  // The file has 16 + 16 + 15 = 47 bytes, which hold two whole records; the 15 bytes left over are
  // not counted.
  EXPECT_EQ(book_state.record_count, 2);
  for (unsigned seed = 1; seed <= 20; seed++) {
    std::srand(seed);
    ASSERT_EQ(move_text(book_pick_move(&board)), "e2e4");
  }
}

TEST_F(BookTest, MissingOrUnreadableFileMeansNoBook) {
  set(START_FEN);
  book_reset();
  book_open((testing::TempDir() + "vorn_no_such_book.bin").c_str());
  EXPECT_EQ(book_state.file, nullptr);
  EXPECT_EQ(book_state.record_count, 0);
  EXPECT_EQ(book_pick_move(&board), MOVE_NONE);
  book_open(testing::TempDir().c_str()); // a directory opens but cannot be read
  EXPECT_EQ(book_state.file, nullptr);
  EXPECT_EQ(book_pick_move(&board), MOVE_NONE);
}

TEST_F(BookTest, RecordsAreBigEndian) {
  std::string bytes;
  for (int i = 1; i <= 16; i++) bytes += (char)i;
  bytes += std::string(16, '\xff');
  std::string path = write_book_bytes("endian", bytes);
  book_reset();
  book_open(path.c_str());
  ASSERT_EQ(book_state.record_count, 2);
  BookEntry entry;
  read_entry(&entry, 0);
  EXPECT_EQ(entry.key, 0x0102030405060708ull);
  EXPECT_EQ(entry.move, 0x090A);
  EXPECT_EQ(entry.weight, 0x0B0C);
  EXPECT_EQ(entry.unused1, 0x0D0E);
  EXPECT_EQ(entry.unused2, 0x0F10);
  read_entry(&entry, 1);
  EXPECT_EQ(entry.key, ~0ull); // keys compare unsigned
  EXPECT_EQ(entry.weight, 0xFFFF);
}

// A key that is present gives the index of its first record, so 9 gives 3 although 4 and 5 hold it
// too. An absent key gives the record count, not the place where it would be inserted: 6 gives 7,
// not 2. In an empty book that count is 0.
TEST_F(BookTest, FindFirstIsALowerBound) {
  const uint64_t high = 0x8000000000000000ull; // above every key as a signed number
  std::vector<Record> records = {{5, 1, 1}, {5, 2, 1}, {7, 1, 1}, {9, 1, 1}, {9, 2, 1}, {9, 3, 1}, {high, 1, 1}};
  open_book("bound", records);
  struct {
    uint64_t key;
    int64_t first;
  } cases[] = {{5, 0}, {7, 2}, {9, 3}, {high, 6}, {1, 7}, {6, 7}, {10, 7}, {~0ull, 7}};
  for (const auto& c : cases) EXPECT_EQ(book_find_first(c.key), c.first) << c.key;
  open_book("single", {{7, 1, 1}});
  EXPECT_EQ(book_find_first(7), 0);
  EXPECT_EQ(book_find_first(8), 1);
  open_book("none", {});
  EXPECT_EQ(book_find_first(7), 0);
}

TEST_F(BookTest, BookThatShrinksUnderTheEngineGivesNoMoveAndSaysSo) {
  set(START_FEN);
  // Large enough that the last record lies beyond what stdio has buffered.
  std::vector<Record> records;
  // The keys rise by one and the last, at i = 999, is board.key itself, so the search has to read
  // record 999.
  for (int i = 0; i < 1000; i++) records.push_back({board.key - 999 + i, squares("e2e4"), 10});
  std::string path = open_book("shrink", records);
  // The file keeps 999 whole records and 4 bytes of the last one, while the book was opened with
  // 1000.
  ASSERT_EQ(truncate(path.c_str(), 999 * 16 + 4), 0);
  // The second turn shows that the message comes with each failed lookup and not just the first.
  for (int i = 0; i < 2; i++) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(book_pick_move(&board), MOVE_NONE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "info string book read failed (the file ends early); searching instead\n");
  }
  BookEntry entry;
  EXPECT_FALSE(read_entry(&entry, 999));
  // A failed read has its own result, apart from the record count that stands for an absent key.
  EXPECT_EQ(book_find_first(board.key), BOOK_READ_FAILED);
  // A record still inside the file reads after the failure.
  EXPECT_TRUE(read_entry(&entry, 998));
  EXPECT_EQ(entry.key, board.key - 1);
}

// The first move of every named opening line, as its text: "e4" for "1. e4 e5".
std::map<std::string, int> opening_first_moves() {
  std::map<std::string, int> counts;
  DIR* dir = opendir(VORN_OPENINGS_DIR);
  EXPECT_NE(dir, nullptr) << VORN_OPENINGS_DIR;
  if (dir == nullptr) return counts;
  while (dirent* item = readdir(dir)) {
    std::string name = item->d_name;
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".tsv") != 0) continue;
    std::ifstream tsv(std::string(VORN_OPENINGS_DIR) + "/" + name);
    std::string line;
    std::getline(tsv, line); // the column names
    while (std::getline(tsv, line)) {
      // The moves are the last column. In a line without a tab, npos + 1 wraps to 0, and the check
      // for "1. " then looks at the start of the line.
      const size_t moves = line.rfind('\t') + 1;
      EXPECT_EQ(line.compare(moves, 3, "1. "), 0) << line;
      const size_t end = line.find(' ', moves + 3);
      // From "1. e4 e5" this takes "e4", the text between the number and the next space. A line of
      // a single move has no such space, and the rest of the line is taken.
      counts[line.substr(moves + 3, end == std::string::npos ? std::string::npos : end - moves - 3)]++;
    }
  }
  closedir(dir);
  return counts;
}

TEST_F(BookTest, ShippedBookHoldsTheOpeningLinesPositions) {
  ASSERT_TRUE(book_open(VORN_SHIPPED_BOOK)) << VORN_SHIPPED_BOOK;
  // Fixed by the lines and the book maker: one key per position reached
  // before a move of some line.
  EXPECT_EQ(book_state.record_count, 8055);
  int64_t keys = 0;
  BookEntry entry, previous = {};
  for (int64_t index = 0; index < book_state.record_count; index++) {
    ASSERT_TRUE(read_entry(&entry, index));
    if (index > 0) {
      ASSERT_GE(entry.key, previous.key) << "unsorted at record " << index;
    }
    // Counting changes of key gives the number of different keys only because equal keys stand
    // together, which the order check above ensures.
    if (index == 0 || entry.key != previous.key) keys++;
    // A record of weight 0 could never be chosen, so the shipped book should hold none.
    EXPECT_GT(entry.weight, 0);
    previous = entry;
  }
  EXPECT_EQ(keys, 5478);
}

TEST_F(BookTest, ShippedBookWeighsTheFirstMovesByTheirLineCounts) {
  ASSERT_TRUE(book_open(VORN_SHIPPED_BOOK)) << VORN_SHIPPED_BOOK;
  set(START_FEN);
  std::map<std::string, int> expected;
  int lines = 0;
  for (const auto& first : opening_first_moves()) {
    const Move move = pgn_move_from_san(first.first.c_str(), &board);
    ASSERT_NE(move, MOVE_NONE) << first.first;
    expected[move_text(move)] = first.second;
    lines += first.second;
  }
  EXPECT_EQ(lines, 3807);
  std::map<std::string, int> weights;
  int64_t first = book_find_first(board.key);
  BookEntry entry;
  // Equal keys are neighbours, so the first other key ends the position's records. If the key is
  // absent, `first` is the record count, the loop does not run and the size check below fails.
  for (int64_t index = first; index < book_state.record_count; index++) {
    ASSERT_TRUE(read_entry(&entry, index));
    if (entry.key != board.key) break;
    weights[move_text(book_match_move(entry.move, &board))] = entry.weight;
  }
  EXPECT_GE(weights.size(), 10u);
  // Each weight must equal the number of lines that begin with that move, with no move missing on
  // either side.
  EXPECT_EQ(weights, expected);
}

} // namespace
