// The Threads option through the real engine: the helper threads come and go
// only between searches, back at one thread the search is a fresh engine's,
// and the limits hold with helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "board_setup.h"
#include "search_protocol.h"

namespace {

const char* const MIDDLE_GAME = "position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

std::vector<std::string> search_lines(EngineProcess* engine, const std::string& position, const std::string& go) {
  std::vector<std::string> lines;
  EXPECT_TRUE(engine_send(engine, "ucinewgame"));
  EXPECT_TRUE(engine_send(engine, position));
  EXPECT_TRUE(search_go(engine, go, &lines)) << go;
  return lines;
}

// The bestmove of the lines is legal after the position's moves.
bool bestmove_is_legal(const std::vector<std::string>& lines, const std::string& fen) {
  if (lines.empty() || !starts_with(lines.back(), "bestmove ")) return false;
  std::string text = info_field(" " + lines.back(), "bestmove");
  auto board = board_from(fen);
  return legal_move(board.get(), text.c_str()) != MOVE_NONE;
}

class ThreadsProtocol : public ::testing::Test {
 protected:
  void TearDown() override {
    engine_stop(&engine);
    engine_stop(&single);
  }
  EngineProcess engine;
  EngineProcess single; // a fresh engine with the default single thread
};

TEST_F(ThreadsProtocol, ChangesBetweenSearchesTakeEffect) {
  ASSERT_TRUE(search_engine_start(&engine, {"setoption name Threads value 4"}));
  ASSERT_TRUE(search_engine_start(&single));
  const std::string fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
  std::vector<std::string> lines = search_lines(&engine, MIDDLE_GAME, "go depth 8");
  EXPECT_EQ(last_completed_depth(lines), 8);
  EXPECT_TRUE(bestmove_is_legal(lines, fen));
  // Back to one thread: the very search of a fresh engine.
  ASSERT_TRUE(engine_send(&engine, "setoption name Threads value 1"));
  std::vector<std::string> expected = search_lines(&single, MIDDLE_GAME, "go depth 7");
  EXPECT_EQ(all_without_times(search_lines(&engine, MIDDLE_GAME, "go depth 7")), all_without_times(expected));
  // And up again, to another count.
  for (const char* count : {"3", "8", "2"}) {
    ASSERT_TRUE(engine_send(&engine, std::string("setoption name Threads value ") + count));
    lines = search_lines(&engine, MIDDLE_GAME, "go depth 7");
    EXPECT_EQ(last_completed_depth(lines), 7) << count;
    EXPECT_TRUE(bestmove_is_legal(lines, fen)) << count;
  }
}

TEST_F(ThreadsProtocol, ChangeDuringASearchIsIgnored) {
  ASSERT_TRUE(search_engine_start(&engine, {"setoption name Threads value 4"}));
  ASSERT_TRUE(search_engine_start(&single));
  ASSERT_TRUE(engine_send(&engine, "position startpos"));
  ASSERT_TRUE(engine_send(&engine, "go infinite"));
  ASSERT_TRUE(engine_send(&engine, "setoption name Threads value 1"));
  engine_read_for(&engine, 200);
  ASSERT_TRUE(engine_send(&engine, "stop"));
  ASSERT_TRUE(engine_read_until(&engine, "bestmove", 5000));
  // Still four threads: the helpers' nodes make the counts differ from one thread's.
  EXPECT_NE(all_without_times(search_lines(&engine, MIDDLE_GAME, "go depth 7")),
            all_without_times(search_lines(&single, MIDDLE_GAME, "go depth 7")));
  // The uci reply lists the option as set before the search.
  ASSERT_TRUE(engine_send(&engine, "uci"));
  std::vector<std::string> reply;
  ASSERT_TRUE(engine_read_until(&engine, "uciok", 3000, &reply));
  EXPECT_NE(last_line_with(reply, "option name Threads type spin default 4 min 1 max 64"), "");
}

// Every thread checks the shared count, more often as the limit nears: at
// most an eighth of the limit past it, whatever time each thread gets.
TEST_F(ThreadsProtocol, NodeLimitHoldsWithHelpers) {
  for (const char* threads : {"4", "8"}) {
    ASSERT_TRUE(search_engine_start(&engine, {std::string("setoption name Threads value ") + threads}));
    for (unsigned long long limit : {5000ULL, 20000ULL, 100000ULL}) {
      std::vector<std::string> lines = search_lines(&engine, "position startpos", "go nodes " + std::to_string(limit));
      unsigned long long nodes =
          std::strtoull(info_field(last_line_with(lines, "info time "), "nodes").c_str(), nullptr, 10);
      EXPECT_GE(nodes, limit) << threads << " threads";
      EXPECT_LE(nodes, limit + limit / 8) << threads << " threads";
    }
    engine_stop(&engine);
  }
}

TEST_F(ThreadsProtocol, AnalysisOptionsWorkWithHelpers) {
  ASSERT_TRUE(search_engine_start(&engine, {"setoption name Threads value 4", "setoption name MultiPV value 3"}));
  const std::string fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
  std::vector<std::string> lines = search_lines(&engine, MIDDLE_GAME, "go depth 7 searchmoves d2d3 b1c3 e1g1 a2a3");
  EXPECT_EQ(last_completed_depth(lines), 7);
  EXPECT_TRUE(bestmove_is_legal(lines, fen));
  // The last iteration's three lines, best first, each from a listed move.
  std::vector<std::string> group;
  for (const std::string& line : lines) {
    if (starts_with(line, "info depth 7 ") && line.find(" multipv ") != std::string::npos) group.push_back(line);
  }
  ASSERT_GE(group.size(), 3u);
  group.erase(group.begin(), group.end() - 3);
  for (size_t i = 0; i < group.size(); i++) {
    EXPECT_EQ(info_field(group[i], "multipv"), std::to_string(i + 1)) << group[i];
    std::vector<std::string> pv = info_pv(group[i]);
    ASSERT_FALSE(pv.empty());
    EXPECT_NE(std::string(" d2d3 b1c3 e1g1 a2a3 ").find(" " + pv[0] + " "), std::string::npos) << group[i];
  }
  EXPECT_EQ(info_field(" " + lines.back(), "bestmove"), info_pv(group[0])[0]);
}

} // namespace
