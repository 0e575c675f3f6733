// vorn-tool wdl on small files of games: the fit printed as C++ with its
// tables, the held-out games apart, and the faults that stop it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tool_run.h"

namespace {

// Six games from the start, two of each result, whose values say what won.
std::string small_games() {
  // Games 1 to 4 are won, drawn, lost and won by White, so a fit on those four alone still has
  // positions of each outcome.
  const char* results[] = {"1-0", "1/2-1/2", "0-1", "1-0", "1/2-1/2", "0-1"};
  const char* values[][4] = {{"+0.80", "-0.60", "+1.20", "-1.10"}, {"+0.10", "-0.05", "+0.00", "+0.20"},
                             {"-0.50", "+0.70", "-1.30", "+0.90"}, {"+0.20", "+0.10", "+0.60", "-0.90"},
                             {"-0.30", "+0.40", "-0.20", "+0.10"}, {"+0.30", "+0.20", "-0.70", "+0.80"}};
  std::string text;
  for (int g = 0; g < 6; g++) {
    // The Round tags run from 1 to 6; --hold-out-after 4 splits the games by them, leaving rounds
    // 5 and 6 out of the fit.
    text += "[Round \"" + std::to_string(g + 1) + "\"]\n[Result \"" + results[g] + "\"]\n\n";
    // A game has seven moves: e4 and e5 carry no value, the next four carry one each and Ba4 a
    // mate. Four fitted games therefore give 16 positions, 4 mates and 8 moves without a value,
    // the counts the fit test looks for.
    text += std::string("1. e4 e5 {end of opening} 2. Nf3 {") + values[g][0] + "/8 0.1s} Nc6 {" + values[g][1] +
            "/8 0.1s} 3. Bb5 {" + values[g][2] + "/8 0.1s} a6 {" + values[g][3] + "/8 0.1s} 4. Ba4 {+M7/9 0.1s} " +
            results[g] + "\n\n";
  }
  return text;
}

std::string write_games(const std::string& name, const std::string& text) {
  const std::string path = tool_temp_path(name);
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the tool opens the path.
  std::ofstream(path) << text;
  return path;
}

TEST(ToolWdl, FitPrintsTheModelAndTheTablesOfBothSets) {
  const std::string games = write_games("wdl_small.pgn", small_games());
  ToolRun run = run_tool("wdl fit '" + games + "' --hold-out-after 4");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string& out = run.out;
  EXPECT_NE(out.find("Fit set: 4 games, 16 positions; left out: 0 games without a result, 4 mate or tablebase "
                     "values, 8 moves without a value"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Held out: 2 games, 8 positions;"), std::string::npos) << out;
  // The echoed command has no quotes around the path, because the shell took them off before the
  // tool saw its arguments.
  EXPECT_NE(out.find("// Fitted by vorn-tool wdl fit " + games + " --hold-out-after 4\n"), std::string::npos) << out;
  EXPECT_NE(out.find("const WdlModel WDL_MODEL = {{"), std::string::npos) << out;
  for (const char* title :
       {"Fit set, by value", "Held out, by value", "Fit set, by material", "Held out, by material"}) {
    EXPECT_NE(out.find(title), std::string::npos) << title << "\n" << out;
  }
  // The fit and the check read the same games alike.
  ToolRun check = run_tool("wdl check '" + games + "'");
  ASSERT_EQ(check.status, 0) << check.err;
  // No game is held out here, so the count is 6 games of 4 valued positions, 24 in all.
  EXPECT_NE(check.out.find("Games: 6 games, 24 positions;"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("Built-in model: log-loss "), std::string::npos) << check.out;
}

TEST(ToolWdl, GamesWithoutValuesOrBadOptionsStopIt) {
  const std::string bare = write_games("wdl_bare.pgn", "[Result \"1-0\"]\n1. e4 e5 2. Qh5 Nc6 1-0\n");
  // One valued position, before White's e4 in a won game: enough to pass the test for values, but
  // with no drawn or lost position beside it.
  const std::string one_sided = write_games("wdl_won.pgn", "[Result \"1-0\"]\n1. e4 {+0.30/5 0.1s} e5 1-0\n");
  const std::string games = write_games("wdl_options.pgn", small_games());
  const struct {
    std::string arguments;
    // Status 1 goes with games that cannot be used, 2 with a command line that cannot be.
    int status;
    std::string message; // the start of standard error
  } cases[] = {
      {"wdl fit '" + bare + "'", 1, "wdl fit: no position with a value in " + bare},
      {"wdl check '" + bare + "'", 1, "wdl check: no position with a value in " + bare},
      {"wdl fit '" + one_sided + "'", 1, "wdl fit: the games need positions won, drawn and lost"},
      {"wdl fit '" + games + "' --by colour", 2, "wdl fit: --by takes material or move, not \"colour\""},
      {"wdl fit '" + games + "' --hold-out-after x", 2, "wdl fit: --hold-out-after takes a round number"},
      {"wdl fit '" + games + "' --frobnicate", 2, "usage: wdl fit|check"},
      {"wdl guess '" + games + "'", 2, "usage: wdl fit|check"},
      {"wdl fit", 2, "usage: wdl fit|check"},
  };
  for (const auto& c : cases) {
    ToolRun run = run_tool(c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix; what follows the message is free to differ.
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << c.arguments << ": " << run.err;
  }
}

} // namespace
