// Perft counts on published positions, and a walk that checks every node's
// incremental state against a recomputation, for moves and null moves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "board/movegen.h"
#include "board/perft.h"
#include "board_setup.h"

namespace {

class Perft : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { board_tests_init(); }
};

// Bulk counts up to about a few million leaves keep the suite quick.
enum { MAX_BULK_LEAVES = 5000000 };

// Every count of the suite up to the depth and leaf bound; with slices, only
// the positions whose number modulo slices is slice.
void check_suite(const std::string& path, int max_depth, uint64_t max_leaves, bool chess960, int slice = 0,
                 int slices = 1) {
  std::ifstream file(path);
  ASSERT_TRUE(file.good()) << path;
  std::string line;
  int checked = 0;
  for (int number = 0; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (number++ % slices != slice) continue;
    char fen[512];
    uint64_t expected[PERFT_MAX_DEPTH + 1];
    ASSERT_TRUE(perft_parse_line(line.c_str(), fen, sizeof(fen), expected)) << line;
    auto board = chess960 ? board_from_chess960(fen) : board_from(fen);
    ASSERT_NE(board, nullptr) << fen;
    for (int depth = 1; depth <= max_depth; depth++) {
      if (expected[depth] == 0 || expected[depth] > max_leaves) continue;
      EXPECT_EQ(perft_count(board.get(), depth, true), expected[depth]) << fen << " depth " << depth;
      checked++;
    }
  }
  EXPECT_GT(checked, 0);
}

TEST_F(Perft, PublishedPositions) {
  check_suite(std::string(VORN_TEST_DATA) + "/perft-classic.epd", 6, MAX_BULK_LEAVES, false);
}

TEST_F(Perft, RulePositions) {
  check_suite(std::string(VORN_TEST_DATA) + "/perft-rules.epd", 7, MAX_BULK_LEAVES, false);
}

// The Chess960 files whole, every position to its last depth. The start
// positions come in slices, so that the test runner spreads them over its
// workers. The sanitizer build, several times slower, takes the start
// positions' last depth in the first slice only.
enum { CHESS960_START_SLICES = 8, CHESS960_SHALLOW_DEPTH = 4 };

#if defined(__SANITIZE_ADDRESS__)
constexpr bool CHESS960_ALL_DEEP = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool CHESS960_ALL_DEEP = false;
#else
constexpr bool CHESS960_ALL_DEEP = true;
#endif
#else
constexpr bool CHESS960_ALL_DEEP = true;
#endif

class Chess960Perft : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() { board_tests_init(); }
};

TEST_P(Chess960Perft, StartPositions) {
  const int depth = CHESS960_ALL_DEEP || GetParam() == 0 ? (int)PERFT_MAX_DEPTH : (int)CHESS960_SHALLOW_DEPTH;
  check_suite(std::string(VORN_TEST_DATA) + "/perft960-starts.epd", depth, UINT64_MAX, true, GetParam(),
              CHESS960_START_SLICES);
}

INSTANTIATE_TEST_SUITE_P(Slice, Chess960Perft, ::testing::Range(0, (int)CHESS960_START_SLICES),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "NumberMod" + std::to_string(CHESS960_START_SLICES) + "Is" +
                                  std::to_string(info.param);
                         });

TEST_F(Perft, Chess960MiddlePositions) {
  check_suite(std::string(VORN_TEST_DATA) + "/perft960-middle.epd", PERFT_MAX_DEPTH, UINT64_MAX, true);
}

TEST_F(Perft, MakingEveryLeafCountsTheSame) {
  auto board = board_from("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  EXPECT_EQ(perft_count(board.get(), 3, false), 97862u);
  EXPECT_EQ(perft_count(board.get(), 0, false), 1u);
}

TEST_F(Perft, ParsesSuiteLines) {
  char fen[128];
  uint64_t expected[PERFT_MAX_DEPTH + 1];
  ASSERT_TRUE(perft_parse_line("8/8/8/8/8/8/8/K6k w - - 0 1 ;D1 3 ; D2 9", fen, sizeof(fen), expected));
  EXPECT_STREQ(fen, "8/8/8/8/8/8/8/K6k w - - 0 1");
  EXPECT_EQ(expected[1], 3u);
  EXPECT_EQ(expected[2], 9u);
  EXPECT_EQ(expected[3], 0u);
  EXPECT_FALSE(perft_parse_line("8/8/8/8/8/8/8/K6k w - - 0 1 ;X1 3", fen, sizeof(fen), expected));
  EXPECT_FALSE(perft_parse_line("8/8/8/8/8/8/8/K6k w - - 0 1 ;D1", fen, sizeof(fen), expected));
  EXPECT_FALSE(perft_parse_line(" ;D1 3", fen, sizeof(fen), expected));
  EXPECT_FALSE(perft_parse_line("8/8/8/8/8/8/8/K6k w - - 0 1", fen, sizeof(fen), expected));
}

// Walks the legal tree; at every node the board must equal its recomputation
// after make, and be restored exactly, lists included, after unmake.
void walk(Board* board, int depth, long* nodes) {
  ASSERT_TRUE(board_verify(board));
  (*nodes)++;
  if (depth == 0) return;
  const Board before = *board;

  if (!board_is_check(board)) {
    UndoRecord undo;
    board_make_null(board, &undo);
    ASSERT_TRUE(board_verify(board));
    board_unmake_null(board, &undo);
    ASSERT_TRUE(board_same(*board, before));
  }

  MoveList list;
  gen_legal_moves(&list, board);
  for (int i = 0; i < list.size; i++) {
    UndoRecord undo;
    board_make_move(board, list.move[i], &undo);
    ASSERT_TRUE(board_verify(board)) << move_text(list.move[i]);
    ASSERT_TRUE(board_is_legal(board)) << move_text(list.move[i]);
    walk(board, depth - 1, nodes);
    board_unmake_move(board, list.move[i], &undo);
    ASSERT_TRUE(board_same(*board, before)) << move_text(list.move[i]);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Standard positions, then Chess960 castlings where king and rook start on
// their destinations, beside each other or on each other's squares.
TEST_F(Perft, IncrementalStateMatchesRecomputation) {
  struct Case {
    const char* fen;
    int depth;
    bool chess960;
  };
  const Case cases[] = {
      {START_FEN, 3, false},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, false},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4, false},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, false},
      {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 2, false},
      {"8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", 4, false},
      {"1r2k3/P6P/8/8/8/8/p6p/R3K1r1 w Q - 0 1", 3, false},
      {"1r4kr/pppppppp/8/8/8/8/PPPPPPPP/1R4KR w HBhb - 0 1", 3, true},
      {"2r2kr1/p1pp1ppp/1p6/4p3/4P3/1P6/P1PP1PPP/2R2KR1 w GCgc - 0 1", 3, true},
      {"rk4r1/1pp2ppp/p7/3pp3/3PP3/P7/1PP2PPP/RK4R1 w GAga - 0 1", 3, true},
      {"3rkr2/pp1p1ppp/8/2p1p3/2P1P3/8/PP1P1PPP/3RKR2 w FDfd - 0 1", 3, true},
      {"Rr1k4/8/8/8/8/8/8/rR1K4 w Bb - 0 1", 3, true},
  };
  for (const Case& c : cases) {
    auto board = c.chess960 ? board_from_chess960(c.fen) : board_from(c.fen);
    ASSERT_NE(board, nullptr) << c.fen;
    long nodes = 0;
    walk(board.get(), c.depth, &nodes);
    ASSERT_FALSE(HasFatalFailure()) << c.fen;
    EXPECT_GT(nodes, 1) << c.fen;
  }
}

// The tool: the leaf count alone on the first line; the suite summary last.
std::string run_tool(const std::string& args, int* status) {
  const std::string command = std::string(VORN_TOOL_PATH) + " " + args + " 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  while (pipe != nullptr && std::fgets(buffer, sizeof(buffer), pipe) != nullptr) out += buffer;
  const int raw = pipe != nullptr ? pclose(pipe) : -1;
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

TEST_F(Perft, ToolCommands) {
  int status;
  std::string out = run_tool("perft 3", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out.substr(0, out.find('\n')), "8902");
  out = run_tool("perft --bulk 2 \"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1\"", &status);
  EXPECT_EQ(out.substr(0, out.find('\n')), "191");
  out = run_tool("perft 1 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", &status);
  EXPECT_EQ(out.substr(0, out.find('\n')), "14");

  out = run_tool("divide 2", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out.substr(0, out.find('\n')), "b1a3 20");
  EXPECT_NE(out.find("\ne2e4 20\n"), std::string::npos);
  EXPECT_NE(out.find("total 400\n"), std::string::npos);

  out = run_tool("key", &status);
  EXPECT_EQ(out.substr(0, out.find('\n')), "463b96181691fc9c");

  out = run_tool("perft --suite " + std::string(VORN_TEST_DATA) + "/perft-rules.epd --depth 3", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("14 passed, 0 failed\n"), std::string::npos) << out;

  const std::string bad = ::testing::TempDir() + "/vorn-perft-bad.epd";
  std::FILE* file = std::fopen(bad.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("8/8/8/8/8/8/8/K6k w - - 0 1 ;D1 3 ;D2 9\n8/8/8/8/8/8/8/K6k w - - 0 1 ;D1 4\nnonsense\n", file);
  std::fclose(file);
  out = run_tool("perft --suite " + bad, &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("1 passed, 2 failed\n"), std::string::npos) << out;
  EXPECT_NE(out.find("line 2:"), std::string::npos) << out;

  run_tool("perft", &status);
  EXPECT_EQ(status, 2);
}

// A line the suite cannot use is reported with its number and counted as
// failed; the lines after it still run and the summary is always printed.
// Before the mend a bad FEN ended the tool without a summary.
TEST_F(Perft, SuiteGoesOnPastLinesItCannotRead) {
  const std::string path = ::testing::TempDir() + "/vorn-perft-unreadable.epd";
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs(
      "8/8/8/8/8/8/8/K6k w - - 0 1 ;D1 3\n"
      "8/8/8/8/8/8/8/K7 w - - 0 1 ;D1 3\n" // no black king
      "8/8/8/8/8/9/8/K6k w - - 0 1 ;D1 3\n",
      file);                                                 // bad FEN
  std::fputs((std::string(3000, 'x') + "\n").c_str(), file); // longer than any line the suite reads
  std::fputs("8/8/8/8/8/8/8/K6k w - - 0 1 ;D1 3", file);     // last line without a newline
  std::fclose(file);
  int status;
  const std::string out = run_tool("perft --suite " + path, &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("line 2: 8/8/8/8/8/8/8/K7 w - - 0 1: board_init_list(): illegal position\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("line 3: 8/8/8/8/8/9/8/K6k w - - 0 1: board_from_fen(): bad FEN (pos=10)\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("line 4: too long\n"), std::string::npos) << out;
  EXPECT_NE(out.find("2 passed, 3 failed\n"), std::string::npos) << out;
}

TEST_F(Perft, BadFenArgumentFailsWithAMessage) {
  for (const char* command : {"key", "perft 1", "divide 1", "eval"}) {
    int status;
    const std::string out = run_tool(std::string(command) + " 'k7/8/8/8/8/8/8/K7 w - x 0 1'", &status);
    EXPECT_EQ(status, 1) << command;
    EXPECT_EQ(out, "") << command;
  }
}

// Output that cannot be written is a failure, not a success with nothing shown.
TEST_F(Perft, ToolOutputThatCannotBeWrittenFails) {
  if (std::FILE* full = std::fopen("/dev/full", "w")) {
    std::fclose(full);
  } else {
    GTEST_SKIP() << "no /dev/full";
  }
  const int raw = std::system((std::string(VORN_TOOL_PATH) + " perft 2 >/dev/full 2>/dev/null").c_str());
  EXPECT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
}

} // namespace
