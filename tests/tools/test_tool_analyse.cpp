// The analysis tools run as a user runs them: "analyse" on a PGN file and
// "suite" on an EPD file, with small searches.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

const std::string DATA = std::string(VORN_TEST_DATA) + "/";

bool write_text(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && ok;
}

bool exists(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file != nullptr) std::fclose(file);
  return file != nullptr;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The output line of a suite position, found by its id.
std::string suite_line(const std::string& out, const std::string& id) {
  for (const std::string& line : lines_of(out)) {
    if (line.compare(0, id.size(), id) == 0 && line.size() > id.size() && line[id.size()] == ' ') return line;
  }
  return "";
}

TEST(ToolAnalyse, MarksBlundersDrawsGraphsAndSkipsBadGames) {
  const std::string input = tool_temp_path("games.pgn"), stem = tool_temp_path("games-analysed");
  const std::string games = read_file(DATA + "analyse_games.pgn");
  ASSERT_TRUE(write_text(input, games));
  ToolRun run = run_tool("analyse '" + input + "' --depth 5");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(has(run.out, "4 games analysed (2 skipped)")) << run.out;
  const std::string pgn = read_file(stem + ".pgn");

  // The move that allows mate in one, with the engine's defence as the better line.
  EXPECT_TRUE(has(pgn, "3... Nf6?? {+M1/")) << pgn;
  EXPECT_TRUE(has(pgn, "(3... ")) << pgn;
  EXPECT_TRUE(has(pgn, "4. Qxf7# 1-0")) << pgn;
  EXPECT_TRUE(has(pgn, "[White \"Able\"]")) << pgn;
  // Games from set-up positions: a missed mate is a blunder, a move of a side
  // that stays winning or was lost already is not marked.
  EXPECT_TRUE(has(pgn, "30. h3?? {")) << pgn;
  EXPECT_TRUE(has(pgn, "(30. Rb8# {+M1/")) << pgn;
  EXPECT_TRUE(has(pgn, "1. Rb7 {")) << pgn;
  EXPECT_TRUE(has(pgn, "1... h6 {")) << pgn;
  EXPECT_FALSE(has(pgn, "h6?")) << pgn;
  EXPECT_TRUE(has(pgn, "[FEN \"6k1/5ppp/8/8/8/8/QQ3PPP/6K1 b - - 0 1\"]")) << pgn;

  // The bad games are named with their line and left out; the rest go on.
  // Standard error is no terminal: it holds the two messages and nothing else.
  EXPECT_FALSE(has(pgn, "Broken")) << pgn;
  EXPECT_FALSE(has(pgn, "Bad set-up")) << pgn;
  std::vector<std::string> errors = lines_of(run.err);
  ASSERT_EQ(errors.size(), 2u) << run.err;
  EXPECT_TRUE(has(errors[0], "games.pgn:13: game 2 (Charlie - Dog) skipped")) << errors[0];
  EXPECT_TRUE(has(errors[0], "\"Ke3\"")) << errors[0];
  EXPECT_TRUE(has(errors[1], "games.pgn:35: game 6 skipped: bad FEN tag")) << errors[1];

  // One graph per analysed game, numbered as in the input; the blunder highlighted.
  for (int game : {1, 3, 4, 5}) {
    const std::string svg = read_file(stem + "-" + std::to_string(game) + ".svg");
    EXPECT_EQ(svg.compare(0, 4, "<svg"), 0) << game;
    EXPECT_TRUE(has(svg, "</svg>\n")) << game;
  }
  EXPECT_FALSE(exists(stem + "-2.svg"));
  EXPECT_FALSE(exists(stem + "-6.svg"));
  const std::string svg = read_file(stem + "-1.svg");
  EXPECT_TRUE(has(svg, "<circle class=\"mark\"")) << svg;
  EXPECT_TRUE(has(svg, "<title>3... Nf6?? +M1</title>")) << svg;
  EXPECT_FALSE(has(read_file(stem + "-4.svg"), "class=\"mark\""));
  EXPECT_EQ(read_file(input), games);
}

TEST(ToolAnalyse, ThreadsAndNodeLimitsFindTheBlunderToo) {
  const std::string input = tool_temp_path("one.pgn"), output = tool_temp_path("named.pgn");
  ASSERT_TRUE(write_text(input, "1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# 1-0\n"));
  ToolRun run = run_tool("analyse '" + input + "' --nodes 20000 --threads 2 --output '" + output + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(has(read_file(output), "3... Nf6??")) << read_file(output);
  EXPECT_TRUE(exists(tool_temp_path("named-1.svg")));
  EXPECT_TRUE(run.err.empty()) << run.err;
}

// Mates of 1 and 2 moves for either side, with either side to move; the
// value is White's, so a mate by Black is negative.
TEST(ToolAnalyse, WritesMatesOfBothSidesInMoves) {
  const std::string input = tool_temp_path("mates.pgn"), stem = tool_temp_path("mates-analysed");
  ASSERT_TRUE(write_text(input,
                         "[SetUp \"1\"]\n[FEN \"k7/8/8/8/1r6/r7/8/6K1 w - - 0 1\"]\n\n"
                         "1. Kh1 Rb2 2. Kg1 Ra1# 0-1\n\n"
                         "[SetUp \"1\"]\n[FEN \"K7/8/8/8/1R6/R7/8/6k1 b - - 0 1\"]\n\n"
                         "1... Kh1 2. Rb2 Kg1 3. Ra1# 1-0\n\n"
                         "1. f3 e5 2. g4 Qh4# 0-1\n"));
  ToolRun run = run_tool("analyse '" + input + "' --depth 6");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string pgn = read_file(stem + ".pgn");
  const char* const comments[] = {
      "1. Kh1 {-M2/",   // Black to move mates in 2
      "1... Rb2 {-M1/", // White to move is mated in 1
      "2. Kg1 {-M1/",   // Black to move mates in 1
      "1... Kh1 {+M2/", "2. Rb2 {+M1/", "2... Kg1 {+M1/", "2. g4?? {-M1/",
  };
  for (const char* comment : comments) EXPECT_TRUE(has(pgn, comment)) << comment << "\n" << pgn;
  EXPECT_TRUE(has(read_file(stem + "-3.svg"), "<title>2. g4?? -M1</title>"));
}

TEST(ToolAnalyse, RefusesWhatWouldLoseTheInput) {
  const std::string input = tool_temp_path("keep.pgn");
  const std::string games = "1. e4 e5 *\n";
  ASSERT_TRUE(write_text(input, games));
  const std::string empty = tool_temp_path("empty.pgn");
  ASSERT_TRUE(write_text(empty, "{no game here}\n"));
  const std::string same = testing::TempDir() + "./" + input.substr(testing::TempDir().size());
  struct Case {
    std::string arguments;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"'" + input + "' --depth 1 --output '" + same + "'", 1, "is the input"},
      {"'" + empty + "' --depth 1", 1, "no game of"},
      {"'" + tool_temp_path("missing.pgn") + "' --depth 1", 1, "cannot read"},
      {"'" + input + "' --depth 0", 2, "--depth"},
      {"'" + input + "' --threads", 2, "--threads"},
      {"", 2, "usage"},
  };
  for (const Case& c : cases) {
    ToolRun run = run_tool("analyse " + c.arguments);
    EXPECT_EQ(run.status, c.status) << c.arguments;
    EXPECT_TRUE(has(run.err, c.message)) << c.arguments << ": " << run.err;
  }
  EXPECT_EQ(read_file(input), games);
  EXPECT_FALSE(exists(tool_temp_path("empty-analysed.pgn")));
}

TEST(ToolSuite, ScoresBestAndAvoidMovesAndReportsBadLines) {
  ToolRun run = run_tool("suite '" + DATA + "suite.epd' --depth 4");
  ASSERT_EQ(run.status, 0) << run.err;
  struct Expected {
    const char* id;
    const char* verdict;
    const char* move;     // "" when any move will do
    const char* expected; // what a miss names after the time, "" after a find
  };
  const Expected expected[] = {
      {"mate in one", "found", "Ra8#", ""},
      {"free queen", "found", "Rxd5", ""},
      {"defended pawn", "found", "", ""},
      {"wrong key", "missed", "Ra8#", " (bm Ra7)"},
      {"avoided mate", "missed", "Ra8#", " (am Ra8#)"},
      {"two keys", "found", "Rxd5", ""},
      {"quoted", "found", "Ra8#", ""},
      {"both kinds", "missed", "Ra8#", " (bm Ra7 Kf1; am Ra8#)"},
  };
  for (const Expected& e : expected) {
    const std::string text = suite_line(run.out, e.id);
    std::istringstream line(text.substr(std::string(e.id).size()));
    std::string verdict, move, depth_word;
    int depth = 0;
    line >> verdict >> move >> depth_word >> depth;
    EXPECT_EQ(verdict, e.verdict) << e.id << "\n" << run.out;
    if (e.move[0] != '\0') {
      EXPECT_EQ(move, e.move) << e.id;
    }
    EXPECT_NE(move, "Qxd5") << e.id;
    EXPECT_EQ(depth_word, "depth") << e.id;
    EXPECT_GE(depth, 1) << e.id;
    const size_t seconds = text.find(" s");
    ASSERT_NE(seconds, std::string::npos) << text;
    EXPECT_EQ(text.substr(seconds + 2), e.expected) << text;
  }
  EXPECT_TRUE(has(run.out, "solved 5 of 8, total time ")) << run.out;
  EXPECT_TRUE(has(run.out, "(3 lines skipped)")) << run.out;
  std::vector<std::string> errors = lines_of(run.err);
  ASSERT_EQ(errors.size(), 3u) << run.err;
  EXPECT_TRUE(has(errors[0], "suite.epd:9: bad position")) << errors[0];
  EXPECT_TRUE(has(errors[1], "suite.epd:10: bm \"Qz9\" is no legal move")) << errors[1];
  EXPECT_TRUE(has(errors[2], "suite.epd:11: no bm or am")) << errors[2];

  EXPECT_EQ(run_tool("suite '" + tool_temp_path("missing.epd") + "'").status, 1);
  EXPECT_EQ(run_tool("suite").status, 2);
  EXPECT_EQ(run_tool("suite '" + DATA + "suite.epd' --movetime x").status, 2);
}

} // namespace
