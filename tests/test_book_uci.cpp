// The book through the engine binary: when it is opened, when it is used, and
// that books made by the tool are played, castling records included.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

namespace {

const std::string FIXTURE = std::string(VORN_TEST_DATA) + "/book_games.pgn";
const char* const ITALIAN_MOVES = "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5";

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
  std::string path = temp_dir() + "/" + name;
  std::string command = std::string("'") + VORN_TOOL_PATH + "' book make '" + path + "' '" + FIXTURE + "' >/dev/null 2>&1";
  int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  return path;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

bool has_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines) {
    if (l.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

class BookUciTest : public testing::Test {
 protected:
  void TearDown() override { engine_stop(&engine); }

  void start(const std::vector<std::string>& setoptions, const std::string& directory = "") {
    ASSERT_TRUE(engine_start(&engine, {}, directory));
    ASSERT_TRUE(engine_handshake(&engine, setoptions));
  }

  std::vector<std::string> go(const std::string& position, const std::string& command) {
    std::vector<std::string> lines;
    EXPECT_TRUE(engine_send(&engine, position));
    EXPECT_TRUE(engine_send(&engine, command));
    EXPECT_TRUE(engine_read_until(&engine, "bestmove", 30000, &lines)) << command;
    return lines;
  }

  // A book move: one best line at depth 1 with score 1 and no nodes, no search.
  void expect_book_move(const std::vector<std::string>& lines, const std::vector<std::string>& moves) {
    EXPECT_FALSE(has_line(lines, "info depth 1")) << "the engine searched";
    ASSERT_FALSE(lines.empty());
    bool found = false;
    for (const std::string& move : moves) {
      if (lines.back() == "bestmove " + move) {
        found = true;
        EXPECT_TRUE(has_prefix(lines, "info depth 1 seldepth 0 score cp 1 time "));
        bool pv = false;
        for (const std::string& l : lines) {
          if (l.find(" nodes 0 pv " + move) != std::string::npos && l.size() == l.find(" pv ") + 4 + move.size()) {
            pv = true;
          }
        }
        EXPECT_TRUE(pv) << "best line with the book move alone";
      }
    }
    EXPECT_TRUE(found) << lines.back();
  }

  void expect_search(const std::vector<std::string>& lines) {
    EXPECT_TRUE(has_line(lines, "info depth 1")) << "no search was made";
  }

  EngineProcess engine;
};

TEST_F(BookUciTest, PlaysMovesOfABookMadeByTheTool) {
  std::string book = make_book("made.bin");
  start({"setoption name BookFile value " + book});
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
  expect_search(go(ITALIAN_MOVES, "go depth 2"));
  ASSERT_TRUE(engine_send(&engine, "setoption name UCI_Chess960 value false"));
  expect_book_move(go(ITALIAN_MOVES, "go depth 6"), {"e1g1"});
}

TEST_F(BookUciTest, DefaultBookIsFoundInTheWorkingDirectory) {
  std::string dir = temp_dir() + "/cwd";
  mkdir(dir.c_str(), 0755);
  make_book("cwd/book_small.bin");
  start({}, dir);
  expect_book_move(go("position startpos", "go depth 6"), {"e2e4", "d2d4"});
}

TEST_F(BookUciTest, OwnBookFalseAtTheFirstIsreadyOpensNoBook) {
  std::string book = make_book("closed.bin");
  start({"setoption name BookFile value " + book, "setoption name OwnBook value false"});
  ASSERT_TRUE(engine_send(&engine, "setoption name OwnBook value true"));
  expect_search(go(ITALIAN_MOVES, "go depth 2"));
}

TEST_F(BookUciTest, OwnBookFalseLaterStopsUsingTheBook) {
  std::string book = make_book("later.bin");
  start({"setoption name BookFile value " + book});
  expect_book_move(go(ITALIAN_MOVES, "go depth 6"), {"e1g1"});
  ASSERT_TRUE(engine_send(&engine, "setoption name OwnBook value false"));
  expect_search(go(ITALIAN_MOVES, "go depth 2"));
  ASSERT_TRUE(engine_send(&engine, "setoption name OwnBook value true"));
  expect_book_move(go(ITALIAN_MOVES, "go depth 6"), {"e1g1"});
}

TEST_F(BookUciTest, InfiniteAndPonderNeverUseTheBook) {
  std::string book = make_book("open_ended.bin");
  start({"setoption name BookFile value " + book});
  for (const char* command : {"go infinite", "go ponder wtime 60000 btime 60000"}) {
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
  for (int i = 0; i < 2; i++) {
    std::vector<std::string> lines = go(ITALIAN_MOVES, "go depth 2");
    EXPECT_TRUE(has_line(lines, "info string book read failed (the file ends early); searching instead"));
    expect_search(lines);
  }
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
  EXPECT_EQ(lines.back().compare(0, 13, "bestmove a2a3"), 0) << lines.back();
}

TEST_F(BookUciTest, BookMoveAfterASearchWithHelpersCountsNoNodes) {
  std::string book = make_book("threads.bin");
  start({"setoption name BookFile value " + book, "setoption name Threads value 4"});
  expect_search(go("position startpos moves a2a3", "go depth 6"));
  expect_book_move(go("position startpos", "go depth 6"), {"e2e4", "d2d4"});
}

TEST_F(BookUciTest, MissingBookFileIsSilent) {
  start({"setoption name BookFile value " + temp_dir() + "/no_such_book.bin"});
  expect_search(go("position startpos", "go depth 2"));
  EXPECT_TRUE(engine_send(&engine, "quit"));
  EXPECT_TRUE(engine_wait_exit(&engine, 10000));
  EXPECT_EQ(engine.exit_status, 0);
  EXPECT_EQ(engine.err_text, "");
}

} // namespace
