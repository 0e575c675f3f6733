// A strength level through the real engine: its budget ends a search that a
// GUI left open, whose move waits for "stop" or "ponderhit" all the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "board_setup.h"
#include "search/strength.h"
#include "search_protocol.h"

namespace {

const char* const FEN = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

// Holds for an empty list too, so an engine that printed nothing in the window passes this check.
bool no_bestmove(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (starts_with(line, "bestmove")) return false;
  }
  return true;
}

unsigned long long final_nodes(const std::vector<std::string>& lines) {
  // Only the last matching line counts, as earlier ones may hold smaller totals; text without a
  // leading number gives 0.
  return std::strtoull(info_field(last_line_with(lines, "info time "), "nodes").c_str(), nullptr, 10);
}

bool legal_in_fen(const std::string& bestmove_line) {
  std::string text = info_field(" " + bestmove_line, "bestmove");
  auto board = board_from(FEN);
  return legal_move(board.get(), text.c_str()) != MOVE_NONE;
}

TEST(StrengthProtocol, AnOpenSearchEndsOnTheBudgetAndWaitsForTheGui) {
  SearchStrength level;
  // Works out the budget the engine should arrive at by itself, so 1800 here and the UCI_Elo value
  // sent below must change together.
  strength_from_elo(1800, 0, &level);
  struct Case {
    const char* go;
    const char* release;
  };
  const Case cases[] = {{"go infinite", "stop"}, {"go ponder wtime 60000 btime 60000", "ponderhit"}};
  for (const Case& c : cases) {
    EngineProcess engine;
    ASSERT_TRUE(search_engine_start(
        &engine, {"setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value 1800"}));
    ASSERT_TRUE(engine_send(&engine, std::string("position fen ") + FEN));
    ASSERT_TRUE(engine_send(&engine, c.go));
    // The search has to spend its whole budget within these 500 ms: if it were still running, the
    // release command could cut it short and the exact node count below would not match.
    std::vector<std::string> lines = engine_read_for(&engine, 500);
    EXPECT_TRUE(no_bestmove(lines)) << c.go;
    ASSERT_TRUE(engine_send(&engine, c.release));
    std::vector<std::string> rest;
    ASSERT_TRUE(engine_read_until(&engine, "bestmove", 5000, &rest)) << c.go;
    // Equality, not an upper bound: searching on after the budget fails as surely as stopping
    // early.
    EXPECT_EQ(final_nodes(rest), level.node_budget) << c.go;
    EXPECT_TRUE(legal_in_fen(rest.back())) << rest.back();
    engine_stop(&engine);
  }
}

} // namespace
