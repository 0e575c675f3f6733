// The analysis tools run as a user runs them: "analyse" on a PGN file and
// "suite" on an EPD file, with small searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

// Runs the tool as a separate command on small files and checks its exit status, its two output
// streams and the files it writes. Each test builds a command line for run_tool, then searches the
// text in the returned ToolRun and the files beside the input. Inputs are either fixtures from the
// test data folder or short texts written to temporary paths, so that the tool's output lands
// there too. Searches are kept small, and the expected moves are mates and plain captures for the
// most part.
const std::string DATA = std::string(VORN_TEST_DATA) + "/";

// Opens in binary mode so that the bytes on disk equal the text, which the later comparisons with
// read_file rely on. The file is closed even after a short write, and a failing close counts as
// failure because buffered data may be lost there.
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

// A final newline adds no empty last line, and empty text gives no lines, so the size can be
// compared with the number of messages expected.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The value of the first tag of that name, "" when there is none.
std::string tag_value(const std::string& pgn, const std::string& name) {
  const size_t at = pgn.find("[" + name + " \"");
  if (at == std::string::npos) return "";
  const size_t start = at + name.size() + 3;
  return pgn.substr(start, pgn.find('"', start) - start);
}

// The output line of a suite position, found by its id.
std::string suite_line(const std::string& out, const std::string& id) {
  for (const std::string& line : lines_of(out)) {
    // The blank after the id is required, so an id that is only the beginning of a longer word
    // does not match.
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
  // A move that mates has no value after it.
  EXPECT_TRUE(has(pgn, "4. Qxf7# 1-0") || has(pgn, "4. Qxf7#\n1-0")) << pgn;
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
  // Drawn in expected score, scaled to what holds it, the axes and sides named,
  // each side's marks counted, every point's value in its tooltip.
  const std::string svg = read_file(stem + "-1.svg");
  EXPECT_TRUE(has(svg, "<circle class=\"mark\"")) << svg;
  EXPECT_TRUE(has(svg, "<title>3... Nf6?? +M1</title>")) << svg;
  EXPECT_TRUE(has(svg, "viewBox=\"0 0 ")) << svg;
  EXPECT_FALSE(has(svg.substr(0, svg.find('>')), "width=")) << svg;
  for (const char* part : {">expected score for White<", ">move<", ">White<", ">Black<",
                           ", 0 ?, 1 ?"
                           "?</text>",
                           "<title>2... Nc6 "}) {
    EXPECT_TRUE(has(svg, part)) << part << "\n" << svg;
  }
  EXPECT_FALSE(has(read_file(stem + "-4.svg"), "class=\"mark\""));
  EXPECT_EQ(read_file(input), games);
}

TEST(ToolAnalyse, ThreadsAndNodeLimitsFindTheBlunderToo) {
  const std::string input = tool_temp_path("one.pgn"), output = tool_temp_path("named.pgn");
  // Bare moves without any tags must be accepted as a game.
  ASSERT_TRUE(write_text(input, "1. e4 e5 2. Bc4 Nc6 3. Qh5 Nf6 4. Qxf7# 1-0\n"));
  ToolRun run = run_tool("analyse '" + input + "' --nodes 20000 --threads 2 --output '" + output + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(has(read_file(output), "3... Nf6??")) << read_file(output);
  // With --output the graphs take their stem from the named file: named.pgn gives named-1.svg.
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

// A queen lost in a level position is a blunder; a knight given away a queen
// up is no mark at all: the game was decided. Either side's accuracy goes to
// the tags and the summary.
TEST(ToolAnalyse, MarksByTheDropInExpectedScore) {
  const std::string input = tool_temp_path("marks.pgn"), output = tool_temp_path("marks-analysed.pgn");
  ASSERT_TRUE(write_text(input, read_file(DATA + "analyse_marks.pgn")));
  ToolRun run = run_tool("analyse '" + input + "' --depth 8 --no-graphs");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string pgn = read_file(output);
  struct Case {
    const char* move; // as written with its mark, up to its comment
  };
  const Case cases[] = {
      {"2... Qh4??"}, // the queen hangs to the knight
      {"4. Ng6"},     // a knight for a pawn, still a queen up
      {"4... hxg6"},  // the engine's move
      {"3... Nf6"},   // lost already
      {"2. Nf3"},     // a sound move in a level position
  };
  for (const Case& c : cases) {
    const size_t at = pgn.find(c.move);
    ASSERT_NE(at, std::string::npos) << c.move << "\n" << pgn;
    const size_t end = at + std::strlen(c.move);
    EXPECT_TRUE(pgn.compare(end, 2, " {") == 0 || pgn.compare(end, 2, "\n{") == 0) << c.move << "\n" << pgn;
  }
  EXPECT_TRUE(has(pgn, "(2... ")) << pgn;
  const std::string movetext = pgn.substr(pgn.find("\n\n"));
  EXPECT_EQ(std::count(movetext.begin(), movetext.end(), '?'), 2) << pgn;
  const double white = std::atof(tag_value(pgn, "WhiteAccuracy").c_str());
  const double black = std::atof(tag_value(pgn, "BlackAccuracy").c_str());
  EXPECT_GT(white, black) << pgn;
  EXPECT_GT(white, 80.0) << pgn;
  EXPECT_LE(white, 100.0) << pgn;
  EXPECT_EQ(tag_value(pgn, "InputGame"), "1") << pgn;
  EXPECT_TRUE(has(run.out, "; Black " + tag_value(pgn, "BlackAccuracy") + " %, 0 ?!, 0 ?, 1 ??")) << run.out;
  EXPECT_TRUE(run.err.empty()) << run.err;
}

// Chess960 games are read in its forms whichever tag comes first, and a
// position with one legal move is searched to the depth asked for.
TEST(ToolAnalyse, ReadsChess960AndSearchesForcedMovesToTheDepth) {
  const std::string input = tool_temp_path("variants.pgn"), output = tool_temp_path("variants-analysed.pgn");
  const std::string fen = "[FEN \"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1\"]\n";
  ASSERT_TRUE(write_text(input, "[Variant \"Chess960\"]\n" + fen + "\n1. O-O O-O *\n\n" + fen +
                                    "[Variant \"Fischerandom\"]\n\n1. O-O O-O *\n\n"
                                    "[FEN \"7k/8/8/8/8/8/6q1/K7 w - - 0 1\"]\n\n1. Kb1 *\n"));
  ToolRun run = run_tool("analyse '" + input + "' --depth 6 --no-graphs --jobs 2");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(has(run.out, "3 games analysed (0 skipped)")) << run.out << run.err;
  const std::string pgn = read_file(output);
  size_t first = pgn.find("1. O-O {"), second = pgn.find("1. O-O {", first + 1);
  EXPECT_NE(first, std::string::npos) << pgn;
  EXPECT_NE(second, std::string::npos) << pgn;
  EXPECT_TRUE(has(pgn, "1... O-O {")) << pgn;
  EXPECT_TRUE(has(pgn, "[Variant \"Fischerandom\"]")) << pgn;
  const size_t forced = pgn.find("1. Kb1 {-");
  ASSERT_NE(forced, std::string::npos) << pgn;
  EXPECT_EQ(pgn.compare(pgn.find('}', forced) - 2, 3, "/6}"), 0) << pgn;
}

// The engines of --jobs write what one engine writes; a run cut anywhere and
// resumed, and shards merged, give it too.
class ToolAnalyseRuns : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    input_ = new std::string(tool_temp_path("runs.pgn"));
    ASSERT_TRUE(write_text(*input_, read_file(DATA + "analyse_games.pgn")));
    whole_ = new std::string(tool_temp_path("runs-whole.pgn"));
    ToolRun run = run_tool("analyse '" + *input_ + "' " + LIMITS + " --jobs 1 --output '" + *whole_ + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    reference_ = new std::string(read_file(*whole_));
  }
  static void TearDownTestSuite() {
    delete input_;
    delete whole_;
    delete reference_;
  }
  static constexpr const char* LIMITS = "--depth 4 --no-graphs";
  static std::string* input_;
  static std::string* whole_;
  static std::string* reference_;
};

std::string* ToolAnalyseRuns::input_ = nullptr;
std::string* ToolAnalyseRuns::whole_ = nullptr;
std::string* ToolAnalyseRuns::reference_ = nullptr;

TEST_F(ToolAnalyseRuns, JobsWriteInTheInputsOrder) {
  const std::string output = tool_temp_path("runs-jobs.pgn");
  ToolRun run = run_tool("analyse '" + *input_ + "' " + LIMITS + " --jobs 3 --output '" + output + "'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(output), *reference_);
  std::vector<std::string> lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), 5u) << run.out;
  const char* const order[] = {"game 1 ", "game 3,", "game 4,", "game 5,"};
  for (int i = 0; i < 4; i++) EXPECT_EQ(lines[i].compare(0, std::strlen(order[i]), order[i]), 0) << run.out;
}

TEST_F(ToolAnalyseRuns, ResumeRedoesOnlyAHalfWrittenGame) {
  const std::string& whole = *reference_;
  const size_t second = whole.find("[Event \"Missed mate\"]");
  const size_t third = whole.find("[Event \"Still winning\"]");
  ASSERT_NE(second, std::string::npos);
  struct Cut {
    const char* where;
    size_t size;
    int redone; // games analysed by the resumed run
  };
  const Cut cuts[] = {
      {"nothing written", 0, 4},
      {"within the first tag", 5, 4},
      {"after a whole game", second, 3},
      {"within a game's tags", second + 30, 3},
      {"within its moves", third - 10, 3},
      {"before its last blank line", third - 1, 3},
      {"everything written", whole.size(), 0},
  };
  const std::string output = tool_temp_path("runs-resumed.pgn");
  for (const Cut& cut : cuts) {
    ASSERT_TRUE(write_text(output, whole.substr(0, cut.size)));
    ToolRun run = run_tool("analyse '" + *input_ + "' " + LIMITS + " --resume --output '" + output + "'");
    ASSERT_EQ(run.status, 0) << cut.where << ": " << run.err;
    EXPECT_EQ(read_file(output), whole) << cut.where;
    EXPECT_TRUE(has(run.out, std::to_string(cut.redone) + " games analysed")) << cut.where << ": " << run.out;
  }
  // Games out of their order, or no numbers, are no run of analyse: left alone.
  const std::string foreign = whole.substr(second, third - second) + whole.substr(0, second);
  for (const std::string& text : {foreign, read_file(*input_)}) {
    ASSERT_TRUE(write_text(output, text));
    ToolRun run = run_tool("analyse '" + *input_ + "' " + LIMITS + " --resume --output '" + output + "'");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(has(run.err, "nothing resumed")) << run.err;
    EXPECT_EQ(read_file(output), text);
  }
  // Nor is a run with other limits: its games would not match the rest.
  ASSERT_TRUE(write_text(output, whole.substr(0, second)));
  ToolRun run = run_tool("analyse '" + *input_ + "' --depth 3 --no-graphs --resume --output '" + output + "'");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_TRUE(has(run.err, "other limits")) << run.err;
  EXPECT_EQ(read_file(output), whole.substr(0, second));
}

TEST_F(ToolAnalyseRuns, ShardsMergeIntoTheWholeRun) {
  std::string shards;
  for (int k = 1; k <= 3; k++) {
    const std::string shard = tool_temp_path("runs-shard" + std::to_string(k) + ".pgn");
    ToolRun run = run_tool("analyse '" + *input_ + "' " + LIMITS + " --shard " + std::to_string(k) + "/3 --output '" +
                           shard + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    shards += " '" + shard + "'";
  }
  // Shard 1 holds games 1 and 4, shard 2 game 5 (2 is bad), shard 3 game 3 (6 is bad).
  EXPECT_EQ(tag_value(read_file(tool_temp_path("runs-shard2.pgn")), "InputGame"), "5");
  const std::string merged = tool_temp_path("runs-merged.pgn");
  ToolRun run = run_tool("pgn merge '" + merged + "'" + shards);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(merged), *reference_);
  EXPECT_TRUE(has(run.out, "4 games of 3 files merged")) << run.out;

  // A shard cut short: its whole games merged, the fault named.
  const std::string cut = tool_temp_path("runs-cut.pgn");
  const std::string shard1 = read_file(tool_temp_path("runs-shard1.pgn"));
  ASSERT_TRUE(write_text(cut, shard1.substr(0, shard1.size() - 20)));
  run = run_tool("pgn merge '" + merged + "' '" + cut + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(has(run.err, "game 4 is incomplete")) << run.err;
  EXPECT_EQ(read_file(merged), shard1.substr(0, shard1.find("[Event", 1)));
  run = run_tool("pgn merge '" + cut + "' '" + cut + "'");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(has(run.err, "one of the inputs")) << run.err;
  EXPECT_EQ(run_tool("pgn merge").status, 2);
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
      {"'" + input + "' --jobs 0", 2, "--jobs"},
      {"'" + input + "' --shard 4/3", 2, "--shard"},
      {"'" + input + "' --shard 1", 2, "--shard"},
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
