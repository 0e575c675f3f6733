// The book through the engine binary: where it is found, when it is used, and
// that the shipped book and books made by the tool are played, castling
// records included.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "search_protocol.h"

namespace {

// Runs the engine as a child process over UCI and tells a book answer from a search by the shape
// of the printed lines. A typical test builds a book from FIXTURE with the tool, names it to
// start() as BookFile, sends a position through go(), and hands the lines to expect_book_move or
// expect_search. The test fixture holds the engine and what its first isready printed, so start()
// has to come before go() and expect_book_line. Where BookFile is left unset, the engine looks for
// its default book, first in the working directory.
const std::string FIXTURE = std::string(VORN_TEST_DATA) + "/book_games.pgn";
const char* const ITALIAN_MOVES = "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5";
const char* const SHIPPED_BOOK_ENTRIES = "8055 entries";
// The longest named opening line, in plies.
const int LONGEST_LINE = 36;

// The directory as the engine names it: symbolic links resolved, a separator at the end.
std::string real_directory(const std::string& path) {
  // With a null buffer realpath allocates the result, so it must be freed here. If the path cannot
  // be resolved the test is marked failed, but the given path is still returned so the caller can
  // go on; free(nullptr) does nothing.
  char* real = realpath(path.c_str(), nullptr);
  EXPECT_NE(real, nullptr) << path;
  std::string text = real == nullptr ? path : real;
  std::free(real);
  return text + "/";
}

std::string engine_directory() {
  std::string engine = VORN_ENGINE_PATH;
  return real_directory(engine.substr(0, engine.rfind('/')));
}

// The static keeps one directory for the whole process, and the process id in its name keeps test
// processes that run at the same time apart.
std::string temp_dir() {
  static std::string dir;
  if (dir.empty()) {
    dir = testing::TempDir() + "vorn_book_uci_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0755);
  }
  return dir;
}

// A book made from the fixture by the tool, under the given name in the temp directory.
std::string make_book(const std::string& name) {
  // The name may hold a subdirectory, as "cwd/book_small.bin" does; the caller creates that
  // directory first.
  std::string path = temp_dir() + "/" + name;
  std::string command =
      std::string("'") + VORN_TOOL_PATH + "' book make '" + path + "' '" + FIXTURE + "' >/dev/null 2>&1";
  // std::system returns a wait status, not an exit code, so WIFEXITED is tested before WEXITSTATUS
  // is read. The tool's output is discarded, which is why a failure prints the command.
  int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  return path;
}

// Compares whole lines. That matters for "info depth 1": it matches the bare line a search prints
// when it begins a depth, but not the longer "info depth 1 seldepth ..." line that a book answer
// also has.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

// TearDown stops the engine even when a failed ASSERT leaves the test early, so no child process
// is left behind.
class BookUciTest : public testing::Test {
 protected:
  void TearDown() override { engine_stop(&engine); }

  // The handshake, keeping what the first "isready" printed in ready_lines.
  void start(const std::vector<std::string>& setoptions, const std::string& directory = "") {
    // Set on every start, because a test may have replaced engine with a fresh EngineProcess.
    // ready_lines is cleared for the same reason: a second start in one test must be judged by its
    // own output.
    engine.own_book = true;
    ready_lines.clear();
    ASSERT_TRUE(engine_start(&engine, {}, directory));
    ASSERT_TRUE(engine_handshake(&engine, setoptions, &ready_lines));
  }

  // The book is named once, at the preparation: a later "isready" says nothing more.
  void expect_book_line(const std::string& line) {
    // The whole output is compared, so an extra line before "readyok" fails as surely as a missing
    // or different book line.
    EXPECT_EQ(ready_lines, (std::vector<std::string>{line, "readyok"}));
    std::vector<std::string> again;
    ASSERT_TRUE(engine_send(&engine, "isready") && engine_read_until(&engine, "readyok", 30000, &again));
    EXPECT_EQ(again, std::vector<std::string>{"readyok"});
  }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failure
  // the lines may be empty, so callers check that before using back().
  std::vector<std::string> go(const std::string& position, const std::string& command) {
    std::vector<std::string> lines;
    EXPECT_TRUE(engine_send(&engine, position));
    EXPECT_TRUE(engine_send(&engine, command));
    EXPECT_TRUE(engine_read_until(&engine, "bestmove", 30000, &lines)) << command;
    return lines;
  }

  // A book move: one best line at depth 1 with score 1, no nodes and the move alone; no search.
  static bool is_book_move(const std::vector<std::string>& lines) {
    if (lines.empty() || lines.back().compare(0, 9, "bestmove ") != 0 || has_line(lines, "info depth 1")) return false;
    // For "bestmove e2e4" the tail is " nodes 0 pv e2e4", so the printed line must end with the
    // very move that is played. A ponder move after the best move would become part of the tail
    // and stop the match.
    const std::string tail = " nodes 0 pv " + lines.back().substr(9);
    for (const std::string& l : lines) {
      // The size test comes first because l.size() - tail.size() is unsigned and would wrap round
      // on a line shorter than the tail.
      if (starts_with(l, "info depth 1 seldepth 0 score cp 1 time ") && l.size() > tail.size() &&
          l.compare(l.size() - tail.size(), tail.size(), tail) == 0) {
        return true;
      }
    }
    return false;
  }

  // The moves are alternatives: one match is enough. The ASSERT also guards the back() calls
  // below, since is_book_move is false for empty output.
  void expect_book_move(const std::vector<std::string>& lines, const std::vector<std::string>& moves) {
    ASSERT_TRUE(is_book_move(lines)) << (lines.empty() ? "no output" : lines.back());
    bool listed = false;
    for (const std::string& move : moves) listed = listed || lines.back() == "bestmove " + move;
    EXPECT_TRUE(listed) << lines.back();
  }

  void expect_search(const std::vector<std::string>& lines) {
    EXPECT_TRUE(has_line(lines, "info depth 1")) << "no search was made";
    // An empty result means that no line contained the text. Both checks are needed: the first
    // proves that a search ran, the second that no book line was printed beside it.
    EXPECT_EQ(last_line_containing(lines, " nodes 0 pv "), "") << "a book line was printed";
  }

  EngineProcess engine;
  std::vector<std::string> ready_lines;
};

TEST_F(BookUciTest, PlaysMovesOfABookMadeByTheTool) {
  std::string book = make_book("made.bin");
  start({"setoption name BookFile value " + book});
  // Asked three times, since either move is a valid answer from this book and a single go would
  // show only one choice.
  for (int i = 0; i < 3; i++) expect_book_move(go("position startpos", "go depth 6"), {"e2e4", "d2d4"});
  // The tool wrote castling as the king onto its rook; the engine castles.
  expect_book_move(go(ITALIAN_MOVES, "go wtime 60000 btime 60000"), {"e1g1"});
  // Out of book: a real search.
  expect_search(go("position startpos moves a2a3", "go depth 2"));
}

// The book's keys describe standard chess: a Chess960 game searches, even on
// the standard position.
TEST_F(BookUciTest, Chess960NeverUsesTheBook) {
  std::string book = make_book("chess960.bin");
  start({"setoption name BookFile value " + book, "setoption name UCI_Chess960 value true"});
  expect_search(go("position startpos", "go depth 2"));
  // This position has a book move in standard chess, as the last check shows, so a search here can
  // only come from the option.
  expect_search(go(ITALIAN_MOVES, "go depth 2"));
  ASSERT_TRUE(engine_send(&engine, "setoption name UCI_Chess960 value false"));
  expect_book_move(go(ITALIAN_MOVES, "go depth 6"), {"e1g1"});
}

TEST_F(BookUciTest, DefaultBookIsFoundInTheWorkingDirectoryBeforeTheShippedOne) {
  std::string dir = temp_dir() + "/cwd";
  mkdir(dir.c_str(), 0755);
  std::string book = make_book("cwd/book_small.bin");
  // The file size gives the expected count: an entry takes 16 bytes, so a file of 1600 bytes must
  // be announced as 100 entries.
  struct stat info;
  ASSERT_EQ(stat(book.c_str(), &info), 0);
  // The book has to be in place before the engine starts, because the lookup happens during the
  // handshake. The expected line uses real_directory since the engine prints the resolved path,
  // and the temp directory may be reached through a link.
  start({}, dir);
  expect_book_line("info string book " + real_directory(dir) + "book_small.bin opened, " +
                   std::to_string(info.st_size / 16) + " entries");
  expect_book_move(go("position startpos", "go depth 6"), {"e2e4", "d2d4"});
}

TEST_F(BookUciTest, ShippedBookIsFoundBesideTheEngineFromAnotherWorkingDirectory) {
  std::string dir = temp_dir() + "/elsewhere";
  mkdir(dir.c_str(), 0755);
  start({}, dir);
  // No book was put in this working directory, so the lookup goes on to the engine's own. The
  // entry count is fixed text and must be changed together with the shipped book.
  expect_book_line("info string book " + engine_directory() + "book_small.bin opened, " + SHIPPED_BOOK_ENTRIES);
  for (int i = 0; i < 3; i++) EXPECT_TRUE(is_book_move(go("position startpos", "go depth 6")));
}

TEST_F(BookUciTest, AGameLeavesTheShippedBookAfterAFewMoves) {
  start({});
  std::string moves;
  int book_plies = 0;
  // book_plies counts the book moves played so far. With 36 played the loop still asks once more;
  // if that answer is a book move too, the count becomes 37 and the upper check below fails.
  for (; book_plies <= LONGEST_LINE; book_plies++) {
    std::vector<std::string> lines = go("position startpos moves" + moves, "go depth 3");
    ASSERT_FALSE(lines.empty());
    if (!is_book_move(lines)) {
      expect_search(lines);
      break;
    }
    // substr(9) drops "bestmove ", so the engine's own answer extends the game and it plays both
    // sides.
    moves += " " + lines.back().substr(9);
  }
  EXPECT_GE(book_plies, 1) << "the start position is in the book";
  EXPECT_LE(book_plies, LONGEST_LINE) << "still in the book after" << moves;
}

TEST_F(BookUciTest, AnalysisAndSeveralLinesNeverAnswerFromTheBook) {
  // The trailing space in "info depth 3 " demands a line with search details; the bare "info depth
  // 3" that opens the depth does not count.
  const struct {
    const char* on;
    const char* off;
    const char* shows; // in the search's lines
  } cases[] = {
      {"setoption name UCI_AnalyseMode value true", "setoption name UCI_AnalyseMode value false", "info depth 3 "},
      {"setoption name MultiPV value 3", "setoption name MultiPV value 1", " multipv 3 "},
  };
  start({});
  // Both cases share one engine, so each must switch its option off again. The book move asked for
  // at the top of the second case depends on it.
  for (const auto& c : cases) {
    EXPECT_TRUE(is_book_move(go("position startpos", "go depth 3"))) << c.on;
    ASSERT_TRUE(engine_send(&engine, c.on));
    std::vector<std::string> lines = go("position startpos", "go depth 3");
    expect_search(lines);
    EXPECT_NE(last_line_containing(lines, c.shows), "") << c.on;
    // Both are read at every go.
    ASSERT_TRUE(engine_send(&engine, c.off));
    EXPECT_TRUE(is_book_move(go("position startpos", "go depth 3"))) << c.off;
  }
}

TEST_F(BookUciTest, OwnBookFalseAtTheFirstIsreadyOpensNoBook) {
  std::string book = make_book("closed.bin");
  start({"setoption name BookFile value " + book, "setoption name OwnBook value false"});
  // Switching the option on afterwards does not open a book by itself. The position has a book
  // move in the other tests, so the search shows that none is open.
  ASSERT_TRUE(engine_send(&engine, "setoption name OwnBook value true"));
  expect_search(go(ITALIAN_MOVES, "go depth 2"));
}

TEST_F(BookUciTest, OwnBookFalseLaterStopsUsingTheBook) {
  std::string book = make_book("later.bin");
  start({"setoption name BookFile value " + book});
  expect_book_move(go(ITALIAN_MOVES, "go depth 6"), {"e1g1"});
  // Here the book was opened at the handshake, so the option only decides whether it is consulted,
  // and switching it back on is enough to get the move again.
  ASSERT_TRUE(engine_send(&engine, "setoption name OwnBook value false"));
  expect_search(go(ITALIAN_MOVES, "go depth 2"));
  ASSERT_TRUE(engine_send(&engine, "setoption name OwnBook value true"));
  expect_book_move(go(ITALIAN_MOVES, "go depth 6"), {"e1g1"});
}

TEST_F(BookUciTest, InfiniteAndPonderNeverUseTheBook) {
  std::string book = make_book("open_ended.bin");
  start({"setoption name BookFile value " + book});
  for (const char* command : {"go infinite", "go ponder wtime 60000 btime 60000"}) {
    // Sent by hand rather than through go(), which would wait for a best move that these two
    // commands hold back until "stop". Waiting for depth 2 first shows that a search is really
    // under way.
    ASSERT_TRUE(engine_send(&engine, ITALIAN_MOVES));
    ASSERT_TRUE(engine_send(&engine, command));
    std::vector<std::string> lines;
    ASSERT_TRUE(engine_read_until(&engine, "info depth 2", 30000, &lines)) << command;
    ASSERT_TRUE(engine_send(&engine, "stop"));
    ASSERT_TRUE(engine_read_until(&engine, "bestmove", 30000, &lines)) << command;
    EXPECT_TRUE(has_line(lines, "info depth 1")) << command;
  }
  // The same position with a plain go is still answered from the book.
  expect_book_move(go(ITALIAN_MOVES, "go depth 6"), {"e1g1"});
}

// Before the mend a book that shrank under the engine ended it at the next go.
TEST_F(BookUciTest, BookRebuiltOrCutWhileOpenNeverEndsTheEngine) {
  std::string book = make_book("cut.bin");
  start({"setoption name BookFile value " + book});
  expect_book_move(go(ITALIAN_MOVES, "go depth 6"), {"e1g1"});
  // Cut in place, as a tool writing over the file leaves it for a while.
  ASSERT_EQ(truncate(book.c_str(), 20), 0);
  // The 20 bytes left hold one entry of 16 and 4 bytes of the next. The second round shows that a
  // failed read does not stop the engine from trying, reporting and searching again.
  for (int i = 0; i < 2; i++) {
    std::vector<std::string> lines = go(ITALIAN_MOVES, "go depth 2");
    EXPECT_TRUE(has_line(lines, "info string book read failed (the file ends early); searching instead"));
    expect_search(lines);
  }
  // The exit status and error text are checked before engine_stop, and the stop must come before
  // start() uses the same struct again.
  EXPECT_TRUE(engine_send(&engine, "quit"));
  EXPECT_TRUE(engine_wait_exit(&engine, 10000));
  EXPECT_EQ(engine.exit_status, 0);
  EXPECT_EQ(engine.err_text, "");
  engine_stop(&engine);

  // The tool writes a new file and renames it over the old: the open book reads on.
  book = make_book("rebuilt.bin");
  start({"setoption name BookFile value " + book});
  expect_book_move(go(ITALIAN_MOVES, "go depth 6"), {"e1g1"});
  make_book("rebuilt.bin");
  expect_book_move(go(ITALIAN_MOVES, "go depth 6"), {"e1g1"});
}

TEST_F(BookUciTest, SearchmovesSearchesInsteadOfTheBook) {
  std::string book = make_book("searchmoves.bin");
  start({"setoption name BookFile value " + book});
  std::vector<std::string> lines = go("position startpos", "go depth 2 searchmoves a2a3");
  expect_search(lines);
  ASSERT_FALSE(lines.empty());
  // Only the first 13 characters, the length of "bestmove a2a3", are compared, so a ponder move
  // may follow.
  EXPECT_EQ(lines.back().compare(0, 13, "bestmove a2a3"), 0) << lines.back();
}

TEST_F(BookUciTest, BookMoveAfterASearchWithHelpersCountsNoNodes) {
  std::string book = make_book("threads.bin");
  start({"setoption name BookFile value " + book, "setoption name Threads value 4"});
  // This search must come first: it leaves node counts behind in four threads, and the book answer
  // after it must still print "nodes 0".
  expect_search(go("position startpos moves a2a3", "go depth 6"));
  expect_book_move(go("position startpos", "go depth 6"), {"e2e4", "d2d4"});
}

// A book of the given records, each of key, move (its two squares) and weight.
struct BookRecord {
  uint64_t key;
  int from, to; // 64-square indexes, a1 = 0
  int weight;
};

std::string write_book(const std::string& name, const std::vector<BookRecord>& records) {
  std::string bytes;
  for (const BookRecord& r : records) {
    const unsigned move = static_cast<unsigned>(r.from << 6 | r.to);
    for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>(r.key >> shift);
    for (unsigned field : {move, static_cast<unsigned>(r.weight), 0u, 0u}) {
      bytes += static_cast<char>(field >> 8);
      bytes += static_cast<char>(field);
    }
  }
  const std::string path = temp_dir() + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  EXPECT_NE(file, nullptr) << path;
  if (file == nullptr) return path;
  EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  return path;
}

// A GUI's analysis pane that sends timed searches showed the book's line as
// a search of its own: the line before it now says whose it is and how much
// of the position's weight the move has.
TEST_F(BookUciTest, BookAnswerIsNamedWithTheMovesShareOfTheWeight) {
  const uint64_t START_KEY = 0x463B96181691FC9CULL;
  const std::string book = write_book("weights.bin", {{START_KEY, 11, 27, 1}, {START_KEY, 12, 28, 3}});
  start({"setoption name BookFile value " + book});
  const struct {
    const char* move;
    std::string line;
  } answers[] = {{"d2d4", "info string book " + book + ": d2d4 has 25.0% of the position's weight (1 of 4)"},
                 {"e2e4", "info string book " + book + ": e2e4 has 75.0% of the position's weight (3 of 4)"}};
  for (int i = 0; i < 4; i++) {
    std::vector<std::string> lines = go("position startpos", "go movetime 3000");
    expect_book_move(lines, {"d2d4", "e2e4"});
    ASSERT_GE(lines.size(), 2u);
    const std::string played = lines.back().substr(9);
    size_t at = 0;
    while (at < lines.size() && !starts_with(lines[at], "info depth 1 seldepth 0 score cp 1 ")) at++;
    ASSERT_TRUE(at > 0 && at < lines.size()) << played;
    for (const auto& answer : answers) {
      if (played == answer.move) {
        EXPECT_EQ(lines[at - 1], answer.line);
      }
    }
  }
}

TEST_F(BookUciTest, MissingBookFileSaysWhereItLookedAndSearchesAsWithoutABook) {
  std::string dir = temp_dir() + "/missing";
  mkdir(dir.c_str(), 0755);
  const std::string absolute = temp_dir() + "/no_such_book.bin";
  // A relative name is looked for in the working directory and then beside the engine, and the
  // message names both. An absolute path is tried only as it stands.
  const struct {
    std::string name;
    std::string line;
  } cases[] = {
      {"no_such_book.bin", "info string no book found: looked for no_such_book.bin in " + real_directory(dir) +
                               " and in " + engine_directory()},
      {absolute, "info string no book found: looked for " + absolute},
  };
  // The reference comes from a separate engine started without a book. The lines are compared with
  // the times taken out, since those differ from run to run.
  EngineProcess without;
  std::vector<std::string> searched;
  ASSERT_TRUE(search_engine_start(&without));
  ASSERT_TRUE(engine_send(&without, "position startpos") && search_go(&without, "go depth 5", &searched));
  engine_stop(&without);
  const std::vector<std::string> reference = all_without_times(searched);
  for (const auto& c : cases) {
    start({"setoption name BookFile value " + c.name}, dir);
    expect_book_line(c.line);
    std::vector<std::string> lines = go("position startpos", "go depth 5");
    EXPECT_EQ(all_without_times(lines), reference) << c.name;
    EXPECT_TRUE(engine_send(&engine, "quit"));
    EXPECT_TRUE(engine_wait_exit(&engine, 10000));
    EXPECT_EQ(engine.exit_status, 0);
    EXPECT_EQ(engine.err_text, "");
    engine_stop(&engine);
    // A fresh struct keeps the exit status and error text of the first case from being taken for
    // those of the second.
    engine = EngineProcess();
  }
}

} // namespace
