// "UCI_ShowWDL" through the real engine: the chances beside every score and
// nothing else changed, certain results for mates, finished games and
// tablebase positions, and lines as before while the option is off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "board_setup.h"
#include "eval/wdl.h"
#include "search/search.h"
#include "search_protocol.h"
#include "syzygy/syzygy.h"
#include "syzygy_tables.h"

namespace {

const char* const SHOW_WDL = "setoption name UCI_ShowWDL value true";

std::vector<std::string> search_lines(const std::vector<std::string>& options, const std::string& fen,
                                      const std::string& go) {
  EngineProcess engine;
  EXPECT_TRUE(search_engine_start(&engine, options));
  std::vector<std::string> lines;
  EXPECT_TRUE(engine_send(&engine, "position fen " + fen));
  EXPECT_TRUE(search_go(&engine, go, &lines));
  EXPECT_TRUE(engine_send(&engine, "quit"));
  EXPECT_TRUE(engine_wait_exit(&engine, 5000));
  EXPECT_EQ(engine.err_text, "");
  engine_stop(&engine);
  return lines;
}

struct Chances {
  bool found;
  int win, draw, loss;
};

// The three numbers after " wdl ", which must follow the score's value.
Chances chances_of(const std::string& line) {
  Chances chances = {false, 0, 0, 0};
  const size_t at = line.find(" wdl ");
  if (at == std::string::npos) return chances;
  const size_t score = line.find(" score ");
  EXPECT_NE(score, std::string::npos) << line;
  // " score cp V wdl" or " score mate N wdl": two words between.
  const size_t kind_end = line.find(' ', score + 7), value_end = line.find(' ', kind_end + 1);
  EXPECT_EQ(value_end, at) << line;
  chances.found = std::sscanf(line.c_str() + at, " wdl %d %d %d", &chances.win, &chances.draw, &chances.loss) == 3;
  EXPECT_TRUE(chances.found) << line;
  return chances;
}

std::string chances_text(const std::string& line) {
  const Chances c = chances_of(line);
  return c.found ? std::to_string(c.win) + " " + std::to_string(c.draw) + " " + std::to_string(c.loss) : "";
}

// The line with its " wdl W D L" cut out.
std::string without_chances(const std::string& line) {
  const size_t at = line.find(" wdl ");
  if (at == std::string::npos) return line;
  size_t end = at + 5;
  for (int numbers = 0; numbers < 3; numbers++) {
    end = line.find(' ', end + 1);
    if (end == std::string::npos) return line.substr(0, at);
  }
  return line.substr(0, at) + line.substr(end);
}

// The option adds the chances to every line with a score and changes no
// other character; evaluation values get the model's chances at the root's
// material, mates certainty.
TEST(WdlProtocol, ChancesStandBesideEveryScoreAndChangeNothingElse) {
  const struct {
    const char* fen;
    const char* go;
    std::vector<std::string> options;
  } cases[] = {
      {START_FEN, "go depth 7", {}},
      {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 9", "go depth 7", {}},
      {"8/5pk1/6p1/8/3R4/6PK/5P2/1r6 b - - 0 40", "go depth 9", {"setoption name MultiPV value 3"}},
      {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", "go depth 4", {}}, // mate in one
  };
  for (const auto& c : cases) {
    std::vector<std::string> shown_options = c.options;
    shown_options.push_back(SHOW_WDL);
    const std::vector<std::string> plain = all_without_times(search_lines(c.options, c.fen, c.go));
    const std::vector<std::string> shown = all_without_times(search_lines(shown_options, c.fen, c.go));
    ASSERT_EQ(shown.size(), plain.size()) << c.fen;
    const int material = wdl_material(board_from(c.fen).get());
    int scores = 0;
    for (size_t i = 0; i < shown.size(); i++) {
      EXPECT_EQ(plain[i].find(" wdl "), std::string::npos) << plain[i];
      EXPECT_EQ(without_chances(shown[i]), plain[i]);
      if (shown[i].find(" score ") == std::string::npos) {
        EXPECT_EQ(shown[i].find(" wdl "), std::string::npos) << shown[i];
        continue;
      }
      scores++;
      const Chances chances = chances_of(shown[i]);
      ASSERT_TRUE(chances.found) << shown[i];
      EXPECT_EQ(chances.win + chances.draw + chances.loss, 1000) << shown[i];
      const std::string cp = info_field(shown[i], "cp");
      if (!cp.empty()) {
        const WdlChances model = wdl_from_value(std::atoi(cp.c_str()), material);
        EXPECT_EQ(chances.win, model.win) << shown[i];
        EXPECT_EQ(chances.draw, model.draw) << shown[i];
      } else {
        EXPECT_EQ(chances_text(shown[i]), std::atoi(info_field(shown[i], "mate").c_str()) > 0 ? "1000 0 0" : "0 0 1000")
            << shown[i];
      }
    }
    EXPECT_GT(scores, 0) << c.fen;
  }
}

TEST(WdlProtocol, MatesAndFinishedGamesAreCertain) {
  const struct {
    const char* fen;
    const char* last_score; // the last line with a score, times left out
    const char* chances;
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", "score mate 1", "1000 0 0"},
      {"7k/8/6KP/8/8/8/8/R7 b - - 0 1", "score mate -1", "0 0 1000"}, // one move, then mated
      {"R5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", "info depth 0 score mate 0 wdl 0 0 1000", "0 0 1000"},
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score cp 0 wdl 0 1000 0", "0 1000 0"}, // stalemate
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines = search_lines({SHOW_WDL}, c.fen, "go depth 5");
    const std::string last = without_times(last_line_containing(lines, " score "));
    EXPECT_NE(last.find(c.last_score), std::string::npos) << c.fen << ": " << last;
    EXPECT_EQ(chances_text(last), c.chances) << c.fen << ": " << last;
  }
}

// A tablebase result is certain whatever value the search shows beside it:
// a win or a loss as a mate, a draw as a draw.
TEST(WdlProtocol, TablebaseResultsAreCertain) {
  SYZYGY_TEST_NEEDS_TABLES();
  const struct {
    const char* fen;
    const char* chances;
  } cases[] = {
      {"6Q1/8/8/8/4k3/8/8/5K2 w - - 0 1", "1000 0 0"},
      {"6Q1/8/8/8/4k3/8/8/5K2 b - - 0 1", "0 0 1000"},
      {"8/8/5k2/6r1/8/6R1/8/2K5 w - - 0 1", "0 1000 0"},
      {"8/8/8/4k3/8/8/3P4/4K3 b - - 0 1", "0 1000 0"}, // the king holds the pawn
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines =
        search_lines({SHOW_WDL, "setoption name SyzygyPath value " + syzygy_test_tables()}, c.fen, "go depth 8");
    int scores = 0;
    for (const std::string& line : lines) {
      if (line.find(" score ") == std::string::npos) continue;
      scores++;
      EXPECT_EQ(chances_text(line), c.chances) << c.fen << ": " << line;
    }
    EXPECT_GT(scores, 0) << c.fen;
  }
}

// Off again, the lines are as they were before it was ever on.
TEST(WdlProtocol, SwitchedOffTheLinesHaveNoChances) {
  EngineProcess engine;
  ASSERT_TRUE(search_engine_start(&engine, {SHOW_WDL}));
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_send(&engine, "position startpos"));
  ASSERT_TRUE(search_go(&engine, "go depth 4", &lines));
  EXPECT_NE(last_line_containing(lines, " score ").find(" wdl "), std::string::npos);
  ASSERT_TRUE(engine_send(&engine, "setoption name UCI_ShowWDL value false"));
  lines.clear();
  ASSERT_TRUE(search_go(&engine, "go depth 4", &lines));
  ASSERT_NE(last_line_containing(lines, " score "), "");
  for (const std::string& line : lines) EXPECT_EQ(line.find(" wdl "), std::string::npos) << line;
  engine_stop(&engine);
}

} // namespace
