// The go command through the real engine: limits, stop, ponder, the
// commands answered during a search, and the ends of a search. The cases
// where helper threads must follow the main thread run with one search thread
// and with four; the reading of the request's keywords with one.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "search_protocol.h"

namespace {

bool any_bestmove(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (starts_with(line, "bestmove")) return true;
  }
  return false;
}

// One search thread.
class GoProtocol : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(search_engine_start(&engine)); }
  void TearDown() override { engine_stop(&engine); }

  EngineProcess engine;
};

// The search threads of the parameter.
class GoProtocolThreads : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    std::vector<std::string> options;
    if (GetParam() > 1) options.push_back("setoption name Threads value " + std::to_string(GetParam()));
    ASSERT_TRUE(search_engine_start(&engine, options));
  }
  void TearDown() override { engine_stop(&engine); }

  EngineProcess engine;
};

TEST_P(GoProtocolThreads, DepthLimitEndsAfterThatIteration) {
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_send(&engine, "position startpos moves e2e4"));
  ASSERT_TRUE(search_go(&engine, "go depth 5", &lines));
  EXPECT_EQ(last_completed_depth(lines), 5);
  EXPECT_EQ(last_line_with(lines, "info depth 6"), "");
  // The final statistics precede the move.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(starts_with(lines[lines.size() - 3], "info time "));
  EXPECT_TRUE(starts_with(lines[lines.size() - 2], "info hashfull "));
  EXPECT_TRUE(starts_with(lines.back(), "bestmove "));
}

// GUIs show the figure of every line. Before the mend a search shorter than a
// second said "nps 0" throughout.
TEST_P(GoProtocolThreads, NodesPerSecondOfAShortSearchAreNodesOverTime) {
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_send(&engine, "position startpos"));
  ASSERT_TRUE(search_go(&engine, "go depth 9", &lines));
  int checked = 0;
  for (const std::string& line : lines) {
    if (info_field(line, "nps").empty()) continue;
    const double ms = std::atof(info_field(line, "time").c_str());
    const double nodes = std::atof(info_field(line, "nodes").c_str());
    const double nps = std::atof(info_field(line, "nps").c_str());
    // Below 10 ms the printed time is too coarse to check the ratio by.
    if (ms < 10 || nodes == 0) continue;
    const double expected = nodes * 1000 / ms;
    EXPECT_NEAR(nps, expected, expected * 0.06) << line;
    checked++;
  }
  EXPECT_GT(checked, 0) << "no line lasted 10 ms";
  EXPECT_FALSE(info_field(lines[lines.size() - 3], "nps").empty()); // the final statistics
}

TEST_F(GoProtocol, MateLimitIsTwiceTheMovesLessOne) {
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_send(&engine, "position startpos"));
  ASSERT_TRUE(search_go(&engine, "go mate 2", &lines));
  EXPECT_EQ(last_completed_depth(lines), 3);
  lines.clear();
  ASSERT_TRUE(search_go(&engine, "go mate 5 depth 2", &lines)); // depth wins
  EXPECT_EQ(last_completed_depth(lines), 2);
  // Twice a huge mate distance is beyond every iteration, not a wrapped limit.
  lines.clear();
  ASSERT_TRUE(engine_send(&engine, "position fen 8/8/8/3k4/8/8/8/K7 w - - 0 1"));
  ASSERT_TRUE(search_go(&engine, "go mate 2000000000", &lines));
  EXPECT_EQ(last_completed_depth(lines), 63);
}

TEST_P(GoProtocolThreads, MovetimeAnswersInAboutThatTime) {
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_send(&engine, "position startpos"));
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(search_go(&engine, "go movetime 500", &lines, 10000));
  double seconds = seconds_since(start);
  EXPECT_GE(seconds, 0.4);
  EXPECT_LT(seconds, 3.0);
}

TEST_F(GoProtocol, ClockAllocationAnswersWellWithinTheClock) {
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_send(&engine, "position startpos moves e2e4"));
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(search_go(&engine, "go wtime 30000 btime 3000 winc 0 binc 0", &lines, 10000));
  EXPECT_LT(seconds_since(start), 2.0); // black's ceiling: 0.5 * (0.95 * 3 - 1)
  // Negative clocks mean no time left, not an unlimited search.
  lines.clear();
  start = std::chrono::steady_clock::now();
  ASSERT_TRUE(search_go(&engine, "go wtime 30000 btime -250", &lines, 10000));
  EXPECT_LT(seconds_since(start), 2.0);
  EXPECT_GE(last_completed_depth(lines), 1);
}

// A root score that keeps falling searches to the ceiling; with a large
// increment that was nearly the whole clock (23 s of these 25.5).
TEST_F(GoProtocol, FailingLowWithALargeIncrementStaysWithinTheBound) {
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_send(&engine, "position fen 1kr5/2q5/p7/1p1Rp1p1/4Pb2/1Q6/1K5P/B1r2N2 w - - 0 41"));
  ASSERT_TRUE(search_go(&engine, "go wtime 25538 btime 31365 winc 1000 binc 1000", &lines, 40000));
  std::string statistics = last_line_with(lines, "info time ");
  ASSERT_NE(statistics, "");
  // 0.4 of the clock and one increment (11.2 s), and five budgets (8.7 s); the
  // search may run one check interval past it.
  EXPECT_LE(std::atof(info_field(statistics, "time").c_str()), 8710 + 250) << statistics;
}

// One second and a small increment is a bullet clock, not an empty one.
TEST_F(GoProtocol, BulletClockStillSearchesSeveralIterations) {
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_send(&engine, "position startpos"));
  ASSERT_TRUE(search_go(&engine, "go wtime 1000 btime 1000 winc 10 binc 10", &lines, 20000));
  EXPECT_GE(last_completed_depth(lines), 5);
  EXPECT_TRUE(starts_with(lines.back(), "bestmove "));
  EXPECT_NE(lines.back(), "bestmove 0000");
}

TEST_P(GoProtocolThreads, InfiniteHoldsTheMoveUntilStop) {
  ASSERT_TRUE(engine_send(&engine, "position startpos"));
  ASSERT_TRUE(engine_send(&engine, "go infinite"));
  EXPECT_FALSE(any_bestmove(engine_read_for(&engine, 800)));
  ASSERT_TRUE(engine_send(&engine, "stop"));
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_read_until(&engine, "bestmove", 3000, &lines));
  // A second stop prints nothing.
  ASSERT_TRUE(engine_send(&engine, "stop"));
  ASSERT_TRUE(engine_send(&engine, "isready"));
  std::vector<std::string> after;
  ASSERT_TRUE(engine_read_until(&engine, "readyok", 3000, &after));
  EXPECT_FALSE(any_bestmove(after));
}

TEST_P(GoProtocolThreads, InfiniteThatEndsByItselfWaitsForStop) {
  // Bare kings: every iteration is trivial, depth 63 comes at once.
  ASSERT_TRUE(engine_send(&engine, "position fen 8/8/8/3k4/8/8/8/K7 w - - 0 1"));
  ASSERT_TRUE(engine_send(&engine, "go infinite depth 2"));
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_read_until(&engine, "info depth 63 seldepth", 10000, &lines));
  EXPECT_FALSE(any_bestmove(lines));
  std::vector<std::string> after = engine_read_for(&engine, 300);
  EXPECT_FALSE(any_bestmove(after));
  // Held: position and go are ignored until stop.
  ASSERT_TRUE(engine_send(&engine, "go depth 1"));
  EXPECT_FALSE(any_bestmove(engine_read_for(&engine, 300)));
  ASSERT_TRUE(engine_send(&engine, "stop"));
  std::vector<std::string> final_lines;
  ASSERT_TRUE(engine_read_until(&engine, "bestmove", 3000, &final_lines));
  EXPECT_TRUE(starts_with(final_lines.back(), "bestmove a1"));
}

TEST_P(GoProtocolThreads, PonderhitEndsThePonderSearchByItsClock) {
  ASSERT_TRUE(engine_send(&engine, "position startpos moves e2e4 e7e5"));
  ASSERT_TRUE(engine_send(&engine, "go ponder wtime 2000 btime 2000"));
  EXPECT_FALSE(any_bestmove(engine_read_for(&engine, 1200)));
  // The clock counts from the start of pondering, already past the ceiling.
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(engine_send(&engine, "ponderhit"));
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_read_until(&engine, "bestmove", 3000, &lines));
  EXPECT_LT(seconds_since(start), 1.0);
}

TEST_P(GoProtocolThreads, StopEndsAnUnlimitedSearch) {
  ASSERT_TRUE(engine_send(&engine, "position startpos"));
  ASSERT_TRUE(engine_send(&engine, "go "));
  EXPECT_FALSE(any_bestmove(engine_read_for(&engine, 500)));
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(engine_send(&engine, "stop"));
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_read_until(&engine, "bestmove", 3000, &lines));
  EXPECT_LT(seconds_since(start), 1.0);
  EXPECT_NE(lines.back(), "bestmove 0000");
}

// A bare "go", as some GUIs send it, is a go without keywords; before the
// mend it was ignored and the GUI waited for ever.
TEST_F(GoProtocol, BareGoSearchesUntilStop) {
  ASSERT_TRUE(engine_send(&engine, "position startpos"));
  ASSERT_TRUE(engine_send(&engine, "go"));
  std::vector<std::string> early = engine_read_for(&engine, 500);
  EXPECT_GE(last_completed_depth(early), 1);
  EXPECT_FALSE(any_bestmove(early));
  ASSERT_TRUE(engine_send(&engine, "stop"));
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_read_until(&engine, "bestmove", 3000, &lines));
  EXPECT_NE(lines.back(), "bestmove 0000");
}

TEST_P(GoProtocolThreads, StopRightAwayStillCompletesTheFirstIteration) {
  ASSERT_TRUE(engine_send(&engine, "position startpos"));
  ASSERT_TRUE(engine_send(&engine, "go infinite\nstop"));
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_read_until(&engine, "bestmove", 3000, &lines));
  EXPECT_GE(last_completed_depth(lines), 1);
  EXPECT_NE(lines.back(), "bestmove 0000");
}

TEST_P(GoProtocolThreads, IsreadyAndUciAreAnsweredDuringASearch) {
  ASSERT_TRUE(engine_send(&engine, "position startpos"));
  ASSERT_TRUE(engine_send(&engine, "go infinite"));
  engine_read_for(&engine, 300);
  ASSERT_TRUE(engine_send(&engine, "isready"));
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_read_until(&engine, "readyok", 2000, &lines));
  EXPECT_FALSE(any_bestmove(lines));
  ASSERT_TRUE(engine_send(&engine, "uci"));
  lines.clear();
  ASSERT_TRUE(engine_read_until(&engine, "uciok", 2000, &lines));
  EXPECT_FALSE(any_bestmove(lines));
  ASSERT_TRUE(engine_send(&engine, "stop"));
  ASSERT_TRUE(engine_read_until(&engine, "bestmove", 3000));
}

TEST_P(GoProtocolThreads, QuitDuringASearchExitsWithoutBestmove) {
  ASSERT_TRUE(engine_send(&engine, "position startpos"));
  ASSERT_TRUE(engine_send(&engine, "go infinite"));
  engine_read_for(&engine, 300);
  ASSERT_TRUE(engine_send(&engine, "quit"));
  ASSERT_TRUE(engine_wait_exit(&engine, 3000));
  EXPECT_EQ(engine.exit_status, 0);
  EXPECT_FALSE(any_bestmove(engine_read_for(&engine, 100)));
}

TEST_P(GoProtocolThreads, EndOfInputDuringASearchExits) {
  ASSERT_TRUE(engine_send(&engine, "position startpos"));
  ASSERT_TRUE(engine_send(&engine, "go infinite"));
  engine_read_for(&engine, 300);
  engine_close_input(&engine);
  ASSERT_TRUE(engine_wait_exit(&engine, 3000));
  EXPECT_EQ(engine.exit_status, 0);
  EXPECT_EQ(engine.err_text, "");
}

TEST_F(GoProtocol, OneLegalMoveIsSearchedToDepthFour) {
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_send(&engine, "position fen k7/8/1K6/8/8/8/8/7R b - - 0 1"));
  ASSERT_TRUE(search_go(&engine, "go depth 20", &lines));
  EXPECT_EQ(last_completed_depth(lines), 4);
  EXPECT_TRUE(starts_with(lines.back(), "bestmove a8b8"));
}

// The result is the one line: a GUI shows it for the position instead of
// keeping the previous one's. Before the mend trivial iterations followed it,
// up to depth 63 under "go infinite", and a GUI showing the latest line lost it.
TEST_P(GoProtocolThreads, NoLegalMoveAnswersTheResultAndTheNullMoveOnly) {
  const struct {
    const char* fen;
    const char* result;
  } cases[] = {{"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score cp 0"},   // stalemate
               {"R6k/8/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score mate 0"}}; // checkmate
  for (const auto& c : cases) {
    ASSERT_TRUE(engine_send(&engine, std::string("position fen ") + c.fen));
    for (const char* go : {"go depth 10", "go movetime 200", "go wtime 1000 btime 1000", "go nodes 5"}) {
      std::vector<std::string> lines;
      ASSERT_TRUE(search_go(&engine, go, &lines));
      EXPECT_EQ(lines, (std::vector<std::string>{c.result, "bestmove 0000"})) << c.fen << " " << go;
    }
    // An open-ended search holds the null move until "stop", as any other.
    for (const char* go : {"go infinite", "go ponder wtime 1000 btime 1000"}) {
      ASSERT_TRUE(engine_send(&engine, go));
      EXPECT_EQ(engine_read_for(&engine, 300), std::vector<std::string>{c.result}) << c.fen << " " << go;
      std::vector<std::string> lines;
      ASSERT_TRUE(engine_send(&engine, "stop"));
      ASSERT_TRUE(engine_read_until(&engine, "bestmove", 10000, &lines));
      EXPECT_EQ(lines, std::vector<std::string>{"bestmove 0000"}) << c.fen << " " << go;
    }
  }
}

// A keyword cut off at the end of the line counts as absent; the others still
// hold. Before the mend each of these ended the engine.
TEST_F(GoProtocol, KeywordWithoutItsArgumentCountsAsAbsent) {
  const struct {
    const char* line;
    int depth;
  } cases[] = {{"go depth 3 nodes", 3}, {"go depth 2 movetime", 2}, {"go depth 4 wtime", 4}, {"go mate 2 depth", 3}};
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    ASSERT_TRUE(engine_send(&engine, "position startpos"));
    ASSERT_TRUE(search_go(&engine, c.line, &lines)) << c.line;
    EXPECT_EQ(last_completed_depth(lines), c.depth) << c.line;
    EXPECT_TRUE(starts_with(lines.back(), "bestmove ")) << c.line;
  }
  // A bare "go depth" has no limit at all: it runs until "stop".
  ASSERT_TRUE(engine_send(&engine, "go depth"));
  EXPECT_TRUE(engine_read_for(&engine, 300).size() > 0);
  ASSERT_TRUE(engine_send(&engine, "stop"));
  EXPECT_TRUE(engine_read_until(&engine, "bestmove ", 10000));
  EXPECT_EQ(engine.err_text, "");
}

// A non-numeric argument reads as the number at its start, or 0.
TEST_F(GoProtocol, NonNumericArgumentReadsLikeAtoi) {
  for (const char* line : {"go depth 2x", "go depth x depth 2"}) {
    std::vector<std::string> lines;
    ASSERT_TRUE(search_go(&engine, line, &lines)) << line;
    EXPECT_EQ(last_completed_depth(lines), 2) << line;
  }
}

TEST_F(GoProtocol, LimitsNotReachedChangeNothing) {
  // A node limit beyond the search and a searchmoves list of every legal move
  // leave the search as it is without them.
  std::vector<std::string> plain, with_extras;
  ASSERT_TRUE(engine_send(&engine, "position startpos"));
  ASSERT_TRUE(engine_send(&engine, "ucinewgame"));
  ASSERT_TRUE(search_go(&engine, "go depth 6", &plain));
  ASSERT_TRUE(engine_send(&engine, "ucinewgame"));
  ASSERT_TRUE(search_go(&engine,
                        "go  nodes 100000000 depth 6  searchmoves a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 "
                        "e2e4 f2f3 f2f4 g2g3 g2g4 h2h3 h2h4 b1a3 b1c3 g1f3 g1h3",
                        &with_extras));
  EXPECT_EQ(info_field(last_line_with(plain, "info depth 6 "), "nodes"),
            info_field(last_line_with(with_extras, "info depth 6 "), "nodes"));
  EXPECT_EQ(plain.back(), with_extras.back());
}

INSTANTIATE_TEST_SUITE_P(, GoProtocolThreads, ::testing::Values(1, 4), [](const ::testing::TestParamInfo<int>& info) {
  return "Threads" + std::to_string(info.param);
});

} // namespace
