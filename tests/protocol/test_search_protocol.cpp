// Search results through the real engine: mate reports, reproducibility.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_setup.h"
#include "search_protocol.h"

namespace {

// Drives a real engine process with text commands and checks the lines it answers. The fixture
// starts one process before each of its tests and stops it afterwards, so these tests share no
// engine state; the bench test stands outside the fixture and launches a separate tool. Answers
// are collected until a search ends, then single fields are picked out and compared. Mate claims
// are also replayed on a board, so they do not rest on the reported score alone.
class SearchProtocol : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(search_engine_start(&engine)); }
  void TearDown() override { engine_stop(&engine); }
  EngineProcess engine;
};

struct MateCase {
  const char* fen;
  int depth;
  int mate; // moves; negative when the side to move is mated
};

// Plays the line on the position: after it the side to move is checkmated.
void expect_line_mates(const char* fen, const std::vector<std::string>& pv) {
  auto board = board_from(fen);
  for (const std::string& text : pv) {
    Move move = legal_move(board.get(), text.c_str());
    // A move that is not legal ends only this helper, before MOVE_NONE could reach
    // board_make_move; the failure is recorded, but the caller's loop goes on.
    ASSERT_NE(move, MOVE_NONE) << fen << " " << text;
    UndoRecord undo;
    board_make_move(board.get(), move, &undo);
  }
  EXPECT_TRUE(board_is_mate(board.get())) << fen;
}

TEST_F(SearchProtocol, MatesAreReportedInMoves) {
  const MateCase cases[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 6, 1},
      {"4k3/8/3K4/8/8/8/8/7R w - - 0 1", 6, 2},
      {"1k6/8/1K6/8/8/8/8/2R5 w - - 0 1", 6, 2},
      {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 8, 3},
      {"k7/8/1K6/8/8/8/8/7R b - - 0 1", 6, -1},
      {"2k5/8/2K5/8/8/8/8/7R b - - 0 1", 6, -2},
  };
  for (const MateCase& c : cases) {
    std::vector<std::string> lines;
    // One engine serves all the cases, so each is announced as a new game.
    ASSERT_TRUE(engine_send(&engine, "ucinewgame"));
    ASSERT_TRUE(engine_send(&engine, std::string("position fen ") + c.fen));
    ASSERT_TRUE(search_go(&engine, "go depth " + std::to_string(c.depth), &lines));
    std::string best = last_line_containing(lines, " score ");
    EXPECT_EQ(info_field(best, "score"), "mate") << c.fen << "\n" << best;
    EXPECT_EQ(info_field(best, "mate"), std::to_string(c.mate)) << c.fen << "\n" << best;
    std::vector<std::string> pv = info_pv(best);
    // The mating side makes the last move. When it also moves first, mate in 3 takes 5 plies; when
    // the mated side moves first, -2 takes 4.
    int plies = c.mate > 0 ? 2 * c.mate - 1 : -2 * c.mate;
    // An exact length also guarantees that pv[0] exists below, since every case gives at least one
    // ply.
    ASSERT_EQ(static_cast<int>(pv.size()), plies) << best;
    expect_line_mates(c.fen, pv);
    // Thirteen characters are "bestmove " plus a four-character move, which cuts off a ponder
    // move. A case whose line starts with a promotion would need one more.
    EXPECT_EQ(lines.back().substr(0, 13), "bestmove " + pv[0]);
  }
}

TEST_F(SearchProtocol, SameSearchAfterUcinewgameGivesTheSameResult) {
  const char* positions[] = {
      "position startpos moves e2e4 c7c5 g1f3",
      "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
  };
  for (const char* position : positions) {
    std::vector<std::string> runs[2];
    for (std::vector<std::string>& lines : runs) {
      ASSERT_TRUE(engine_send(&engine, "ucinewgame"));
      ASSERT_TRUE(engine_send(&engine, position));
      ASSERT_TRUE(search_go(&engine, "go depth 6", &lines));
    }
    std::string a = last_line_with(runs[0], "info depth 6 ");
    std::string b = last_line_with(runs[1], "info depth 6 ");
    // Equal node counts ask for more than equal moves: two different trees can still end in the
    // same choice.
    EXPECT_EQ(info_field(a, "nodes"), info_field(b, "nodes")) << position;
    EXPECT_EQ(info_field(last_line_containing(runs[0], " score "), "cp"),
              info_field(last_line_containing(runs[1], " score "), "cp"));
    EXPECT_EQ(info_pv(last_line_containing(runs[0], " score ")), info_pv(last_line_containing(runs[1], " score ")));
    EXPECT_EQ(runs[0].back(), runs[1].back());
  }
}

TEST_F(SearchProtocol, BestLineReportsAndPonderMove) {
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_send(&engine, "position startpos"));
  ASSERT_TRUE(search_go(&engine, "go depth 4", &lines));
  std::string best = last_line_containing(lines, " score ");
  std::vector<std::string> pv = info_pv(best);
  // Both pv[0] and pv[1] are read below.
  ASSERT_GE(pv.size(), 2u);
  EXPECT_EQ(info_field(best, "depth"), "4");
  EXPECT_EQ(lines.back(), "bestmove " + pv[0] + " ponder " + pv[1]);
  // No currmove before one second, no periodic report in a short search.
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("currmove"), std::string::npos);
  }
}

// The tool's bench: the framework lines close the output, and the node total
// is the same on every run.
std::vector<std::string> run_tool_bench(const std::string& depth, int status = 0) {
  EngineProcess tool;
  std::vector<std::string> lines;
  // Fatal assertions need a function returning void, so a failed start is only recorded here and
  // the steps below still run.
  EXPECT_TRUE(engine_start(&tool, {"bench", depth}, "", VORN_TOOL_PATH));
  engine_close_input(&tool);
  std::string line;
  while (engine_read_line(&tool, &line, 60000)) lines.push_back(line);
  // The wait comes after the reading loop, because a process blocked on a full output pipe could
  // not exit.
  EXPECT_TRUE(engine_wait_exit(&tool, 10000));
  EXPECT_EQ(tool.exit_status, status);
  engine_stop(&tool);
  return lines;
}

TEST(SearchBench, EndsWithTheFrameworkLinesAndRepeats) {
  std::vector<std::string> first = run_tool_bench("3");
  ASSERT_GE(first.size(), 3u);
  const std::string nodes_line = first[first.size() - 3];
  ASSERT_TRUE(starts_with(nodes_line, "Nodes searched  : ")) << nodes_line;
  EXPECT_TRUE(starts_with(first[first.size() - 2], "Nodes/second    : "));
  // The prefix checked above is 18 characters long, so only the count remains.
  std::string nodes = nodes_line.substr(18);
  EXPECT_GT(std::stoll(nodes), 0);
  EXPECT_TRUE(starts_with(first.back(), nodes + " nodes ")) << first.back();
  EXPECT_EQ(first.back().substr(first.back().size() - 4), " nps");
  int bestmoves = 0;
  for (const std::string& line : first) bestmoves += starts_with(line, "bestmove ") ? 1 : 0;
  EXPECT_EQ(bestmoves, 30);

  std::vector<std::string> second = run_tool_bench("3");
  ASSERT_GE(second.size(), 3u);
  // Only the node total is compared; the speed depends on timing.
  EXPECT_EQ(second[second.size() - 3], nodes_line);

  // Depth 0 must be refused with exit status 2 and without a line of output.
  std::vector<std::string> bad = run_tool_bench("0", 2);
  EXPECT_TRUE(bad.empty());
}

} // namespace
