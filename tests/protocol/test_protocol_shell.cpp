// The handshake, the command matching rules and the option table, through the
// real binary exactly as a GUI drives it.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "search_protocol.h"

namespace {

const char* const BANNER = "Vorn II 1.0 UCI based on Zelto 2.1 by Harrowan and Quistrel";

// The "uci" reply at start-up, option lines in table order with their defaults.
const std::vector<std::string> UCI_REPLY = {
    "id name Vorn II 1.0",
    "id author Harrowan and Quistrel",
    "option name Hash type spin default 16 min 4 max 1024",
    "option name Ponder type check default false",
    "option name OwnBook type check default true",
    "option name BookFile type string default book_small.bin",
    "option name NullMove Pruning type combo default Fail High var Always var Fail High var Never",
    "option name NullMove Reduction type spin default 3 min 1 max 3",
    "option name Verification Search type combo default Endgame var Always var Endgame var Never",
    "option name Verification Reduction type spin default 5 min 1 max 6",
    "option name History Pruning type check default true",
    "option name History Threshold type spin default 60 min 0 max 100",
    "option name Futility Pruning type check default true",
    "option name Futility Margin (Depth=1) type spin default 250 min 0 max 3500",
    "option name Futility Margin (Depth=2) type spin default 550 min 0 max 3500",
    "option name Delta Pruning type check default false",
    "option name Delta Margin type spin default 50 min 0 max 500",
    "option name Quiescence Check Plies type spin default 1 min 0 max 2",
    "option name Material type spin default 100 min 0 max 400",
    "option name Piece Activity type spin default 100 min 0 max 400",
    "option name King Safety type spin default 100 min 0 max 400",
    "option name Pawn Structure type spin default 100 min 0 max 400",
    "option name Passed Pawns type spin default 100 min 0 max 400",
    "option name Vorn Lazy Eval type check default true",
    "option name Vorn Lazy Eval Margin type spin default 200 min 0 max 900",
    "option name Vorn Exchange Bonus type spin default 40 min 0 max 100",
    "option name Vorn King Safety type check default true",
    "option name Vorn King Safety Margin type spin default 1600 min 500 max 2500",
    "option name Vorn Extended History Pruning type check default false",
    "option name Vorn History Threshold type spin default 15 min 0 max 100",
    "option name MultiPV type spin default 1 min 1 max 64",
    "option name Move Overhead type spin default 0 min 0 max 5000",
    "option name Clear Hash type button",
    "option name Threads type spin default 1 min 1 max 64",
    "option name UCI_AnalyseMode type check default false",
    "option name UCI_Chess960 type check default false",
    "option name SyzygyPath type string default <empty>",
    "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
    "option name Syzygy50MoveRule type check default true",
    "option name SyzygyProbeLimit type spin default 7 min 0 max 7",
    "option name UCI_ShowWDL type check default false",
    "option name UCI_LimitStrength type check default false",
    "option name UCI_Elo type spin default 2500 min 1000 max 2500",
    "option name Skill Level type spin default 20 min 0 max 20",
    "option name Vorn Strength Seed type spin default 0 min 0 max 2147483647",
    "uciok",
};

// The reply of an engine started by the harness, which sets "OwnBook" false first.
const std::vector<std::string> UCI_REPLY_BOOK_OFF = [] {
  std::vector<std::string> reply = UCI_REPLY;
  for (std::string& line : reply) {
    if (line == "option name OwnBook type check default true") line = "option name OwnBook type check default false";
  }
  return reply;
}();

class ShellProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine_start(&engine));
    std::string banner;
    ASSERT_TRUE(engine_read_line(&engine, &banner, 10000));
    ASSERT_EQ(banner, BANNER);
  }
  void TearDown() override { engine_stop(&engine); }

  std::vector<std::string> uci_reply() {
    std::vector<std::string> lines;
    EXPECT_TRUE(engine_send(&engine, "uci"));
    EXPECT_TRUE(engine_read_until(&engine, "uciok", 10000, &lines));
    return lines;
  }

  std::string option_line(const std::string& name) {
    for (const std::string& line : uci_reply()) {
      if (line.rfind("option name " + name + " type", 0) == 0) return line;
    }
    return "";
  }

  // A marker command whose reply shows that everything before it was read.
  std::vector<std::string> lines_before_readyok() {
    std::vector<std::string> lines;
    EXPECT_TRUE(engine_send(&engine, "isready"));
    EXPECT_TRUE(engine_read_until(&engine, "readyok", 30000, &lines));
    if (!lines.empty()) lines.pop_back();
    return lines;
  }

  EngineProcess engine;
};

TEST_F(ShellProtocol, IsreadyAnswersReadyokEveryTime) {
  EXPECT_TRUE(lines_before_readyok().empty());
  EXPECT_TRUE(lines_before_readyok().empty());
}

TEST_F(ShellProtocol, UnrecognisedLinesProduceNoOutput) {
  const std::vector<std::string> silent = {
      "ISREADY",
      "",
      " \t ",
      "debug on",
      "debug",
      "xyzzy",
      "isreadyx",
      "x isready",
      "quit_",
      "Quit",
      "position",
      "setoption",
      "stop",
      "ponderhit",
      "ucinewgame",
      "setoption name NoSuchOption value 3",
      "setoption name Hash",
      "setoption value 5 name Hash",
      std::string(100000, 'x'),
  };
  for (const std::string& line : silent) ASSERT_TRUE(engine_send(&engine, line));
  EXPECT_TRUE(lines_before_readyok().empty());
  // The long line arrived in pieces, none of them a command: the engine still works.
  EXPECT_EQ(uci_reply(), UCI_REPLY_BOOK_OFF);
}

// Every line is a protocol line: the warning of a set-up with ten white
// bishops came bare, twice, before the mend. The position is set up all the same.
TEST_F(ShellProtocol, SetUpWarningIsAnInfoString) {
  ASSERT_TRUE(engine_send(&engine, "position fen 4k3/8/8/8/8/2BBBBB1/BBBBB3/4K3 w - - 0 1"));
  EXPECT_EQ(lines_before_readyok(), std::vector<std::string>{"info string illegal position!"});
  ASSERT_TRUE(engine_send(&engine, "go depth 2"));
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_read_until(&engine, "bestmove", 10000, &lines));
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.rfind("info ", 0) == 0 || line.rfind("bestmove ", 0) == 0) << line;
  }
  EXPECT_NE(lines.back(), "bestmove 0000");
}

TEST_F(ShellProtocol, TailOfALongLineIsNoCommandOfItsOwn) {
  // What follows the first 65535 characters of a line is still part of that
  // line, not a command of its own.
  ASSERT_TRUE(engine_send(&engine, std::string(65535, 'x') + "isready"));
  ASSERT_TRUE(engine_send(&engine, std::string(65535, 'x')));
  ASSERT_TRUE(engine_send(&engine, std::string(65534, 'y') + "\nuci"));
  std::vector<std::string> lines = lines_before_readyok();
  // The line of exactly 65534 characters was whole: the "uci" after it runs.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "id name Vorn II 1.0");
  EXPECT_EQ(lines.back(), "uciok");
  EXPECT_EQ(lines.size(), UCI_REPLY.size());
}

// A line of any length is a command: a game of thousands of plies is one
// "position" line, and a go line as long is answered. Lines of more than
// 65535 bytes once vanished without a word.
TEST_F(ShellProtocol, LinesOfAHundredKilobytesAreCommands) {
  std::string game = "position startpos moves";
  while (game.size() < 100000) game += " g1f3 g8f6 f3g1 f6g8";
  ASSERT_TRUE(engine_send(&engine, game + " e2e4"));
  ASSERT_TRUE(engine_send(&engine, "go depth 1"));
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_read_until(&engine, "bestmove ", 30000, &lines));
  const std::string move = lines.back().substr(9, 4);
  EXPECT_TRUE(move[1] == '7' || move[1] == '8') << "black must move after the game: " << move;
  // The limit at the end of the line counts: the line was read whole.
  std::string go = "go searchmoves";
  while (go.size() < 100000) go += " a7a6";
  ASSERT_TRUE(engine_send(&engine, go + " depth 2"));
  lines.clear();
  ASSERT_TRUE(engine_read_until(&engine, "bestmove ", 30000, &lines));
  EXPECT_EQ(lines.back().substr(0, 13), "bestmove a7a6");
  EXPECT_EQ(last_completed_depth(lines), 2);
}

// Inside a search, where nothing is allocated, a line of more than 65535
// bytes is refused, saying so; the search goes on and answers what follows.
TEST_F(ShellProtocol, ALongLineDuringASearchIsRefusedInAnInfoString) {
  ASSERT_TRUE(engine_send(&engine, "go infinite"));
  ASSERT_TRUE(engine_read_until(&engine, "info depth 2", 30000));
  ASSERT_TRUE(engine_send(&engine, "isready" + std::string(70000, ' ')));
  ASSERT_TRUE(engine_send(&engine, "isready"));
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_read_until(&engine, "readyok", 30000, &lines));
  EXPECT_FALSE(last_line_with(lines, "info string a line of more than 65535 bytes").empty());
  EXPECT_TRUE(last_line_with(lines, "bestmove").empty());
  ASSERT_TRUE(engine_send(&engine, "stop"));
  ASSERT_TRUE(engine_read_until(&engine, "bestmove ", 30000));
}

// Before the mend a line of exactly 65535 characters counted as over-long and
// the line after it was lost as its tail.
TEST_F(ShellProtocol, LineOfExactly65535CharactersIsWhole) {
  for (const char* end : {"\n", "\r\n"}) {
    const std::string line = "position startpos moves e2e4";
    ASSERT_TRUE(engine_send_raw(&engine, line + std::string(65535 - line.size(), ' ') + end));
    ASSERT_TRUE(engine_send_raw(&engine, "go depth 1\n"));
    std::vector<std::string> lines;
    ASSERT_TRUE(engine_read_until(&engine, "bestmove ", 30000, &lines));
    // Black answers e2e4: the line was played and the go after it ran.
    const std::string move = lines.back().substr(9, 4);
    EXPECT_TRUE(move[1] == '7' || move[1] == '8') << move;
  }
}

// A NUL inside an over-long line used to end it early for the length test, so
// its tail ran as a command.
TEST_F(ShellProtocol, NulInsideAnOverlongLineDoesNotFreeItsTail) {
  std::string line = "x";
  line += '\0';
  line += std::string(65533, 'a');
  ASSERT_EQ(line.size(), 65535u);
  ASSERT_TRUE(engine_send_raw(&engine, line + "isready\n"));
  std::string with_nul = "isready";
  with_nul += '\0';
  ASSERT_TRUE(engine_send_raw(&engine, with_nul + "junk\n")); // the text before the NUL is the command
  // One reply only: the tail "isready" of the long line was skipped.
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_read_until(&engine, "readyok", 30000, &lines));
  EXPECT_EQ(lines, std::vector<std::string>{"readyok"});
  EXPECT_TRUE(engine_read_for(&engine, 1000).empty());
}

// GUIs on some systems end their lines with "\r\n": the carriage return is
// not part of the command. Before the mend "uci" got no "uciok" and the
// last move of a move list was dropped.
TEST_F(ShellProtocol, CarriageReturnLineFeedEndsALine) {
  ASSERT_TRUE(engine_send_raw(&engine, "uci\r\n"));
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_read_until(&engine, "uciok", 10000, &lines));
  EXPECT_EQ(lines, UCI_REPLY_BOOK_OFF);
  ASSERT_TRUE(engine_send_raw(&engine, "isready\r\n"));
  ASSERT_TRUE(engine_read_until(&engine, "readyok", 10000));
  ASSERT_TRUE(engine_send_raw(&engine, "setoption name OwnBook value false\r\n"));
  ASSERT_TRUE(engine_send_raw(&engine, "position startpos moves e2e4 e7e5\r\ngo depth 1\r\n"));
  lines.clear();
  ASSERT_TRUE(engine_read_until(&engine, "bestmove ", 30000, &lines));
  const std::string move = lines.back().substr(9, 4);
  EXPECT_TRUE(move[1] == '1' || move[1] == '2') << "white must move after e7e5: " << move;
}

TEST_F(ShellProtocol, SetoptionStoresValuesAsSent) {
  const struct {
    const char* command;
    const char* name;
    const char* expected_line;
  } cases[] = {
      {"setoption name hash value 64", "Hash", "option name Hash type spin default 64 min 4 max 1024"},
      {"setoption name BookFile value my book.bin", "BookFile", "option name BookFile type string default my book.bin"},
      // White space around the value is none of it; inside it stays.
      {"setoption name Delta Margin value 70  ", "Delta Margin",
       "option name Delta Margin type spin default 70 min 0 max 500"},
      {"setoption name BookFile value \t my  book.bin\t", "BookFile",
       "option name BookFile type string default my  book.bin"},
      {"setoption name PONDER value Yes", "Ponder", "option name Ponder type check default Yes"},
      {"setoption name NullMove Pruning value Never", "NullMove Pruning",
       "option name NullMove Pruning type combo default Never var Always var Fail High var Never"},
      // The name is its tokens, whatever the white space between them.
      {"setoption name Material  value 50", "Material", "option name Material type spin default 50 min 0 max 400"},
      {"setoption name\tNullMove \t Pruning\tvalue Always", "NullMove Pruning",
       "option name NullMove Pruning type combo default Always var Always var Fail High var Never"},
      // Out-of-range and non-numeric values are stored as sent.
      {"setoption name History Threshold value 9999", "History Threshold",
       "option name History Threshold type spin default 9999 min 0 max 100"},
      {"setoption name Quiescence Check Plies value abc", "Quiescence Check Plies",
       "option name Quiescence Check Plies type spin default abc min 0 max 2"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(engine_send(&engine, c.command));
    EXPECT_EQ(option_line(c.name), c.expected_line) << c.command;
  }
  EXPECT_TRUE(lines_before_readyok().empty());
}

// A value outside the range or the choices is read as before, and one line
// says what was sent and what is taken. Before the mend all were silent.
TEST_F(ShellProtocol, ValueOutsideTheRangeOrChoicesSaysWhatIsTaken) {
  // Before the preparation: a hash size below the minimum makes the default table.
  for (const char* value : {"99999", "-5", "abc", "16"}) {
    ASSERT_TRUE(engine_send(&engine, std::string("setoption name Hash value ") + value));
  }
  EXPECT_EQ(lines_before_readyok(), (std::vector<std::string>{
                                        "info string Hash: 99999 is above the maximum, 1024 is used",
                                        "info string Hash: -5 is below the minimum, 16 is used",
                                        "info string Hash: \"abc\" is no number, 16 is used",
                                    }));
  const struct {
    const char* command;
    const char* said; // "" for none
  } cases[] = {
      // After it, such a size leaves the table as it is.
      {"setoption name Hash value 2", "info string Hash: 2 is below the minimum, the table keeps its size"},
      {"setoption name Hash value 32", ""},
      {"setoption name NullMove Pruning value Fail",
       "info string NullMove Pruning: \"Fail\" is no choice (Always, Fail High, Never), read as Fail High"},
      {"setoption name NullMove Pruning value fail high", ""},
      {"setoption name Verification Search value Sometimes",
       "info string Verification Search: \"Sometimes\" is no choice (Always, Endgame, Never), read as Endgame"},
      {"setoption name Verification Search value Never", ""},
      {"setoption name Ponder value maybe", "info string Ponder: \"maybe\" is no choice (true, false), read as false"},
      {"setoption name Ponder value TRUE", ""},
      {"setoption name Ponder value 1", ""},
      {"setoption name Ponder value false", ""},
      {"setoption name History Threshold value 101",
       "info string History Threshold: 101 is above the maximum, 100 is used"},
      {"setoption name History Threshold value 100", ""},
      {"setoption name NullMove Reduction value 0",
       "info string NullMove Reduction: 0 is below the minimum, 1 is used"},
      {"setoption name Move Overhead value -1", "info string Move Overhead: -1 is below the minimum, 0 is used"},
      {"setoption name MultiPV value 99999999999", "info string MultiPV: 99999999999 is above the maximum, 64 is used"},
      {"setoption name Quiescence Check Plies value abc",
       "info string Quiescence Check Plies: \"abc\" is no number, 0 is used"},
      {"setoption name Delta Margin value 12abc", "info string Delta Margin: \"12abc\" is no number, 12 is used"},
      {"setoption name Delta Margin value", "info string Delta Margin: \"\" is no number, 0 is used"},
      {"setoption name Delta Margin value +70", ""},
      {"setoption name BookFile value any thing", ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(engine_send(&engine, c.command));
    const std::vector<std::string> expected =
        c.said[0] == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.said};
    EXPECT_EQ(lines_before_readyok(), expected) << c.command;
  }
}

TEST_F(ShellProtocol, HashChangesAfterThePreparationKeepTheEngineWorking) {
  EXPECT_TRUE(lines_before_readyok().empty()); // runs the preparation
  for (const char* value : {"2", "-5", "4", "32", "junk", "16"}) {
    ASSERT_TRUE(engine_send(&engine, std::string("setoption name Hash value ") + value));
    EXPECT_EQ(option_line("Hash"), std::string("option name Hash type spin default ") + value + " min 4 max 1024");
  }
  EXPECT_TRUE(lines_before_readyok().empty());
}

// What the table got is told once per table made, at the first "isready"
// after it: GUIs show such lines, and one per "isready" would flood them.
TEST_F(ShellProtocol, TableMemoryIsToldOnceAfterEachHashChange) {
  engine.show_table_line = true;
  // The line: "info string Hash N MB" and one of these endings.
  const auto told_kind = [](const std::string& rest) {
    if (rest == " in large pages" || rest == " in normal pages" || rest == ", large pages asked for") return true;
    const std::string part = " MB of it in large pages";
    if (rest.size() <= 2 + part.size() || rest.compare(0, 2, ", ") != 0) return false;
    if (rest.compare(rest.size() - part.size(), part.size(), part) != 0) return false;
    const std::string number = rest.substr(2, rest.size() - 2 - part.size());
    return number.find_first_not_of("0123456789") == std::string::npos;
  };
  const std::string prefix = "info string Hash ";
  struct Step {
    const char* command;   // sent before "isready"; null for none
    const char* megabytes; // the size told at that "isready"; null for no line
  };
  const Step steps[] = {
      {nullptr, "16"},                          // the preparation makes the table
      {nullptr, nullptr},                       // told already
      {"setoption name Hash value 64", "64"},   // a new table
      {"setoption name Hash value 2", nullptr}, // refused: the table stays
      {"go depth 1", nullptr},                  // a search tells nothing
      {"setoption name Hash value 4", "4"},
  };
  for (const Step& step : steps) {
    if (step.command != nullptr) {
      ASSERT_TRUE(engine_send(&engine, step.command));
      if (std::string(step.command).rfind("go", 0) == 0) {
        ASSERT_TRUE(engine_read_until(&engine, "bestmove", 30000));
      }
    }
    // Other lines may come too (a refused size is named): only the table's count.
    std::vector<std::string> lines;
    for (const std::string& line : lines_before_readyok()) {
      if (line.rfind("info string Hash ", 0) == 0 && line.size() > 17 &&
          std::isdigit(static_cast<unsigned char>(line[17])))
        lines.push_back(line);
    }
    if (step.megabytes == nullptr) {
      EXPECT_TRUE(lines.empty()) << (step.command ? step.command : "isready");
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << step.megabytes;
    const std::string size = std::string(step.megabytes) + " MB";
    ASSERT_EQ(lines[0].compare(0, prefix.size() + size.size(), prefix + size), 0) << lines[0];
    EXPECT_TRUE(told_kind(lines[0].substr(prefix.size() + size.size()))) << lines[0];
  }
}

TEST_F(ShellProtocol, UnlistedRowCanBeSetWithoutBeingListed) {
  ASSERT_TRUE(engine_send(&engine, "setoption name Futility Margin (Depth=3) value 700"));
  for (const std::string& line : uci_reply()) EXPECT_EQ(line.find("Depth=3"), std::string::npos) << line;
  EXPECT_TRUE(lines_before_readyok().empty());
}

TEST_F(ShellProtocol, QuitExitsWithCodeZero) {
  ASSERT_TRUE(engine_send(&engine, "quit"));
  ASSERT_TRUE(engine_wait_exit(&engine, 10000));
  EXPECT_EQ(engine.exit_status, 0);
  EXPECT_EQ(engine.out_pending, "");
  EXPECT_EQ(engine.err_text, "");
}

TEST_F(ShellProtocol, EndOfInputExitsWithCodeZeroInAnyState) {
  ASSERT_TRUE(engine_send(&engine, "uci"));
  engine_close_input(&engine);
  ASSERT_TRUE(engine_wait_exit(&engine, 10000));
  EXPECT_EQ(engine.exit_status, 0);
  EXPECT_EQ(engine.err_text, "");
}

TEST_F(ShellProtocol, EndOfInputWithoutNewlineStillRunsTheLastLine) {
  ASSERT_TRUE(engine_send_raw(&engine, "isready"));
  engine_close_input(&engine);
  std::string line;
  ASSERT_TRUE(engine_read_line(&engine, &line, 10000));
  EXPECT_EQ(line, "readyok");
  ASSERT_TRUE(engine_wait_exit(&engine, 10000));
  EXPECT_EQ(engine.exit_status, 0);
}

// A bad FEN used to end the engine with exit code 1.
TEST_F(ShellProtocol, BadFenIsAnInfoStringNotAnExit) {
  ASSERT_TRUE(engine_send(&engine, "position fen rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
  EXPECT_EQ(lines_before_readyok(), std::vector<std::string>{"info string board_from_fen(): bad FEN (pos=18)"});
  EXPECT_EQ(engine.err_text, "");
  ASSERT_TRUE(engine_send(&engine, "quit"));
  ASSERT_TRUE(engine_wait_exit(&engine, 10000));
  EXPECT_EQ(engine.exit_status, 0);
}

TEST(ShellStartup, UciReplyListsEveryDeclaredOptionInOrderWithItsDefault) {
  EngineProcess engine;
  engine.own_book = true; // as a GUI starts it
  ASSERT_TRUE(engine_start(&engine));
  std::string banner;
  ASSERT_TRUE(engine_read_line(&engine, &banner, 10000));
  ASSERT_TRUE(engine_send(&engine, "uci"));
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_read_until(&engine, "uciok", 10000, &lines));
  EXPECT_EQ(lines, UCI_REPLY);
  engine_stop(&engine);
}

TEST(ShellStartup, BannerIsTheFirstLineBeforeAnyCommand) {
  EngineProcess engine;
  ASSERT_TRUE(engine_start(&engine));
  std::string line;
  ASSERT_TRUE(engine_read_line(&engine, &line, 10000));
  EXPECT_EQ(line, BANNER);
  EXPECT_TRUE(engine_read_for(&engine, 200).empty());
  engine_stop(&engine);
}

TEST(ShellStartup, CommandLineArgumentsOtherThanBenchAreIgnored) {
  EngineProcess engine;
  ASSERT_TRUE(engine_start(&engine, {"--some-gui-flag"}));
  EXPECT_TRUE(engine_handshake(&engine));
  engine_stop(&engine);
}

// The tokens with the white space of the layout before, between and after them.
struct Layout {
  const char* name;
  const char* before;
  const char* between;
  const char* after;
};

const Layout LAYOUTS[] = {
    {"leading", " \t  ", " ", ""},
    {"trailing", "", " ", "\t  "},
    {"doubled", "", "  \t\t ", ""},
    {"everywhere", "\t ", "\t  ", "  \t"},
};

std::string laid_out(const std::vector<std::string>& tokens, const Layout& layout) {
  std::string line = layout.before;
  for (size_t i = 0; i < tokens.size(); i++) line += (i > 0 ? layout.between : "") + tokens[i];
  return line + layout.after;
}

std::string bestmove_of(const std::vector<std::string>& lines) {
  return lines.empty() || !starts_with(lines.back(), "bestmove ") ? "" : lines.back().substr(9, 4);
}

// UCI separates tokens by any white space, around and between them. Before
// the mend a blank before or after a command word had the line ignored, and
// only "go" read its tokens apart whatever the blanks between them.
TEST(ShellTokens, EveryCommandIsReadByItsTokensWhateverTheWhiteSpace) {
  const int WAIT_MS = 5000;
  const struct {
    std::vector<std::string> tokens;
    // Runs the laid-out line on an engine past its handshake and checks its effect.
    std::function<void(EngineProcess*, const std::string&)> check;
  } commands[] = {
      {{"uci"},
       [](EngineProcess* engine, const std::string& line) {
         std::vector<std::string> lines;
         ASSERT_TRUE(engine_send(engine, line));
         ASSERT_TRUE(engine_read_until(engine, "uciok", WAIT_MS, &lines));
         EXPECT_EQ(lines, UCI_REPLY_BOOK_OFF);
       }},
      {{"isready"},
       [](EngineProcess* engine, const std::string& line) {
         std::vector<std::string> lines;
         ASSERT_TRUE(engine_send(engine, line));
         ASSERT_TRUE(engine_read_until(engine, "readyok", WAIT_MS, &lines));
         EXPECT_EQ(lines, std::vector<std::string>{"readyok"});
       }},
      // A name of several words, and a value.
      {{"setoption", "name", "Delta", "Margin", "value", "77"},
       [](EngineProcess* engine, const std::string& line) {
         std::vector<std::string> lines;
         ASSERT_TRUE(engine_send(engine, line) && engine_send(engine, "uci"));
         ASSERT_TRUE(engine_read_until(engine, "uciok", WAIT_MS, &lines));
         EXPECT_NE(last_line_with(lines, "option name Delta Margin type spin default 77 min 0 max 500"), "");
       }},
      // The FEN's fields are tokens too; the mate in one is a1a8 only after the moves.
      {{"position", "fen", "6k1/5ppp/8/8/8/8/8/1R4K1", "w", "-", "-", "0", "1", "moves", "b1a1", "g8h8"},
       [](EngineProcess* engine, const std::string& line) {
         std::vector<std::string> lines;
         ASSERT_TRUE(engine_send(engine, line));
         ASSERT_TRUE(search_go(engine, "go depth 2", &lines, WAIT_MS));
         EXPECT_EQ(bestmove_of(lines), "a1a8");
       }},
      {{"go", "depth", "2", "searchmoves", "a2a3"},
       [](EngineProcess* engine, const std::string& line) {
         std::vector<std::string> lines;
         ASSERT_TRUE(search_go(engine, line, &lines, WAIT_MS));
         EXPECT_EQ(last_completed_depth(lines), 2);
         EXPECT_EQ(bestmove_of(lines), "a2a3");
       }},
      {{"stop"},
       [](EngineProcess* engine, const std::string& line) {
         ASSERT_TRUE(engine_send(engine, "go infinite"));
         ASSERT_TRUE(engine_read_until(engine, "info depth 2", WAIT_MS));
         ASSERT_TRUE(engine_send(engine, line));
         EXPECT_TRUE(engine_read_until(engine, "bestmove ", WAIT_MS));
       }},
      // The depth is reached at once, and the move held until the ponder search is over.
      {{"ponderhit"},
       [](EngineProcess* engine, const std::string& line) {
         std::vector<std::string> lines;
         ASSERT_TRUE(engine_send(engine, "go ponder depth 2"));
         ASSERT_TRUE(engine_read_until(engine, "info depth 3", WAIT_MS, &lines));
         ASSERT_EQ(bestmove_of(lines), "");
         ASSERT_TRUE(engine_send(engine, line));
         EXPECT_TRUE(engine_read_until(engine, "bestmove ", WAIT_MS));
       }},
      // A new game empties the table: the same search counts the same nodes again.
      {{"ucinewgame"},
       [](EngineProcess* engine, const std::string& line) {
         std::vector<std::string> first, again;
         ASSERT_TRUE(search_go(engine, "go depth 6", &first, WAIT_MS));
         ASSERT_TRUE(engine_send(engine, line));
         ASSERT_TRUE(search_go(engine, "go depth 6", &again, WAIT_MS));
         EXPECT_EQ(info_field(last_line_with(again, "info depth 6 "), "nodes"),
                   info_field(last_line_with(first, "info depth 6 "), "nodes"));
       }},
      {{"quit"},
       [](EngineProcess* engine, const std::string& line) {
         ASSERT_TRUE(engine_send(engine, line));
         ASSERT_TRUE(engine_wait_exit(engine, WAIT_MS));
         EXPECT_EQ(engine->exit_status, 0);
       }},
  };
  for (const auto& command : commands) {
    for (const Layout& layout : LAYOUTS) {
      const std::string line = laid_out(command.tokens, layout);
      SCOPED_TRACE(command.tokens[0] + ", " + layout.name + ": \"" + line + "\"");
      EngineProcess engine;
      ASSERT_TRUE(engine_start(&engine) && engine_handshake(&engine));
      command.check(&engine, line);
      engine_stop(&engine);
    }
  }
}

} // namespace
