// The position command: on the current board directly, and through the
// engine binary with bad move lists.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "board_setup.h"
#include "protocol/harness.h"
#include "shell/position.h"
#include "shell/uci.h"

namespace {

// These tests call the parser directly on the engine record that test_engine() returns, and then
// read its board. The board carries over from one command to the next, so a test sets the position
// it starts from itself.
class Position : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { board_tests_init(); }

  // The parser takes a writable, null-terminated buffer, so the line is copied. Copying the range
  // leaves out the string's terminator, which is why it is added by hand.
  static void run(const std::string& line) {
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    position_parse(test_engine(), text.data());
  }

  // The key of the position the moves reach, played one by one.
  static uint64_t key_after(const std::string& fen, const std::vector<std::string>& moves) {
    // This gives the expected key without the position parser: each text is looked up among the
    // legal moves of a separate board and played there.
    auto board = board_from(fen);
    for (const std::string& text : moves) {
      const Move move = legal_move(board.get(), text.c_str());
      EXPECT_NE(move, MOVE_NONE) << text;
      UndoRecord undo;
      board_make_move(board.get(), move, &undo);
    }
    return board->key;
  }
};

TEST_F(Position, StartPositionWithoutFen) {
  for (const char* line : {"position startpos", "position anything at all", "position "}) {
    // A position with two bare kings is set before each line. Otherwise a line that did nothing
    // would pass on the start position left by the one before it.
    run("position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    run(line);
    EXPECT_EQ(test_engine()->board.key, 0x463B96181691FC9CULL) << line;
  }
}

TEST_F(Position, FenEndsBeforeMoves) {
  run("position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves e2e4 d7d5");
  EXPECT_EQ(test_engine()->board.key, 0x0756B94461C50FB0ULL);
  // One key is recorded per ply played, so two moves leave a history of 2. The FEN below has no
  // move list and must be read to the end of the line, including its clock of 7.
  EXPECT_EQ(test_engine()->board.history_size, 2);
  run("position fen 4k3/8/8/8/8/8/8/4K3 b - - 7 40");
  EXPECT_EQ(test_engine()->board.side_to_move, BLACK);
  EXPECT_EQ(test_engine()->board.halfmove_clock, 7);
}

TEST_F(Position, MovesUpToTheFirstBadText) {
  struct Case {
    const char* line;
    std::vector<std::string> played;
  };
  // The list ends at the first text that is not a whole legal move, and what follows is not tried.
  // After "e2e4 e7 e7e5" only e2e4 stands, although e7e5 would be legal. A fifth character is part
  // of the text, so a legal four-letter beginning does not rescue e7e5x or e5f6n.
  const Case cases[] = {
      {"position startpos moves e2e4 e7e5 e1e3 g1f3", {"e2e4", "e7e5"}},        // illegal move
      {"position startpos moves e2e4 e7 e7e5", {"e2e4"}},                       // short token
      {"position startpos moves e2e4 e7e5x g8f6", {"e2e4"}},                    // bad fifth character
      {"position startpos moves e2e4 e7e5qq", {"e2e4"}},                        // overlong token
      {"position startpos moves e2e4 e2e4", {"e2e4"}},                          // the wrong side's move
      {"position startpos moves e2e4   e7e5  g1f3 ", {"e2e4", "e7e5", "g1f3"}}, // several blanks
      {"position startpos moves", {}},
      {"position startpos moves ", {}},
      {"position startpos moves e1g1", {}},  // castling through men
      {"position startpos moves b1c3q", {}}, // promotion letter on a knight
      // A letter on a pawn move that promotes nothing, here an en-passant capture.
      {"position startpos moves e2e4 h7h6 e4e5 f7f5 e5f6n", {"e2e4", "h7h6", "e4e5", "f7f5"}},
      {"position startpos moves e2e4 h7h6 e4e5 f7f5 e5f6q", {"e2e4", "h7h6", "e4e5", "f7f5"}},
      {"position startpos moves e2e4 h7h6 e4e5 f7f5 e5f6", {"e2e4", "h7h6", "e4e5", "f7f5", "e5f6"}},
      {"position startpos moves e2e3 e7e6 e3e4q", {"e2e3", "e7e6"}}, // letter on a plain push
  };
  for (const Case& c : cases) {
    run(c.line);
    EXPECT_EQ(test_engine()->board.key, key_after(START_FEN, c.played)) << c.line;
    // The key shows which position was reached and the history size how many plies led there;
    // board_verify then checks that the board's own data agree with each other.
    EXPECT_EQ(test_engine()->board.history_size, (int)c.played.size()) << c.line;
    EXPECT_TRUE(board_verify(&test_engine()->board)) << c.line;
  }
}

TEST_F(Position, Promotions) {
  const std::string fen = "8/4P1k1/8/8/8/8/1p6/7K w - - 0 1";
  // The promotion letter is lower case for both sides: n makes a white knight here and q a black
  // queen.
  run("position fen " + fen + " moves e7e8n g7f7 h1g1 b2b1q");
  EXPECT_EQ(test_engine()->board.key, key_after(fen, {"e7e8n", "g7f7", "h1g1", "b2b1q"}));
  EXPECT_EQ(test_engine()->board.kind_count[2], 1);
  EXPECT_EQ(test_engine()->board.kind_count[9], 1);
  // Without its letter, or in upper case, the promotion is not a legal move.
  run("position fen " + fen + " moves e7e8");
  EXPECT_EQ(test_engine()->board.key, key_after(fen, {}));
  run("position fen " + fen + " moves e7e8Q");
  EXPECT_EQ(test_engine()->board.key, key_after(fen, {}));
}

TEST_F(Position, CastlingAndEnPassantTexts) {
  const std::string fen = "r3k2r/8/8/8/3p4/8/4P3/R3K2R w KQkq - 0 1";
  run("position fen " + fen + " moves e2e4 d4e3 e1g1 e8c8");
  EXPECT_EQ(test_engine()->board.key, key_after(fen, {"e2e4", "d4e3", "e1g1", "e8c8"}));
  // Castling is written as the king's move of two squares, so the rooks are looked up to see that
  // they moved as well. The empty e4 shows that d4e3 took the pawn en passant.
  EXPECT_EQ(test_engine()->board.square[sq("f1")], WHITE_ROOK);
  EXPECT_EQ(test_engine()->board.square[sq("d8")], BLACK_ROOK);
  EXPECT_EQ(test_engine()->board.square[sq("e4")], EMPTY);
  // A stray letter after a castling stops the list there.
  for (const char* letter : {"q", "r", "n", "b"}) {
    // The letter spoils the third move, so the legal e8c8 behind it is dropped too. In the second
    // line the letter is on the last move and white's castling stands.
    run("position fen " + fen + " moves e2e4 d4e3 e1g1" + letter + " e8c8");
    EXPECT_EQ(test_engine()->board.key, key_after(fen, {"e2e4", "d4e3"})) << letter;
    run("position fen " + fen + " moves e2e4 d4e3 e1g1 e8c8" + letter);
    EXPECT_EQ(test_engine()->board.key, key_after(fen, {"e2e4", "d4e3", "e1g1"})) << letter;
  }
}

// Set-ups a board editor allows and texts cut short: the position before the
// command stays, and one info string says what was wrong and where.
const struct {
  const char* fen;
  // The position in the message counts characters of the FEN from 0. The 9 in the first text is at
  // 18, after two ranks of eight letters and their slashes; the text that stops after KQkq is 50
  // long, so the fault lies at its end. Texts that can be read but give an illegal set-up have no
  // position to name.
  const char* message;
} bad_position_fens[] = {
    {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "board_from_fen(): bad FEN (pos=18)"},
    {"4k3/8/8/8/8/8/8/8 w - - 0 1", "board_init_list(): illegal position"},           // no white king
    {"4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1", "board_init_list(): illegal position"}, // nine pawns
    {"4k3/8/8/8/8/8/4r3/4K3 b - - 0 1", "board_init_list(): illegal position"},       // mover gives check
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", "board_from_fen(): bad FEN (pos=50)"},
    {"", "board_from_fen(): bad FEN (pos=0)"},
};

TEST_F(Position, BadFenLeavesThePositionAsItWas) {
  for (const auto& c : bad_position_fens) {
    // Two moves make this differ from the start position, so falling back to that would be
    // noticed. The g1f3 sent with the bad FEN is legal here, which shows that the moves of a
    // refused command are not played on the old board.
    run("position startpos moves e2e4 e7e5");
    const Board before = test_engine()->board;
    testing::internal::CaptureStdout();
    run(std::string("position fen ") + c.fen + " moves g1f3");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("info string ") + c.message + "\n") << c.fen;
    // Comparing the whole record covers the key history and counters too, not just the men on the
    // board.
    EXPECT_EQ(std::memcmp(&before, &test_engine()->board, sizeof before), 0) << c.fen;
  }
}

// Four knight moves bring the start position back; a thousand and more of
// them overflow any history that keeps every ply.
std::string shuffle_line(int cycles) {
  // The text before the moves is 17 characters long, and a test below cuts it off by that number
  // to put a FEN in its place. The two must change together.
  std::string line = "position startpos moves";
  for (int i = 0; i < cycles; i++) line += " g1f3 g8f6 f3g1 f6g8";
  return line;
}

TEST_F(Position, MoveListLongerThanTheHistory) {
  // This makes 4400 plies with no capture or pawn move, so the clock is never reset.
  run(shuffle_line(1100));
  EXPECT_TRUE(board_verify(&test_engine()->board));
  EXPECT_EQ(test_engine()->board.side_to_move, WHITE);
  // When the history fills up, old keys are dropped but at least half the limit stays. The clock
  // must then be no larger than the number of keys kept, though still at least 100.
  EXPECT_LT(test_engine()->board.history_size, KEY_HISTORY_LIMIT);
  EXPECT_GE(test_engine()->board.history_size, KEY_HISTORY_LIMIT / 2);
  EXPECT_LE(test_engine()->board.halfmove_clock, test_engine()->board.history_size);
  EXPECT_GE(test_engine()->board.halfmove_clock, 100);
  // The newest keys are kept: the position four plies back is this one.
  EXPECT_EQ(test_engine()->board.key_history[test_engine()->board.history_size - 4], test_engine()->board.key);
  // The last recorded key belongs to the position before the last ply, here the one with only f6g8
  // left to play.
  EXPECT_EQ(test_engine()->board.key_history[test_engine()->board.history_size - 1],
            key_after(START_FEN, {"g1f3", "g8f6", "f3g1"}));
  // The same with a large clock from the FEN.
  run("position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 4000 1" + shuffle_line(300).substr(17));
  EXPECT_TRUE(board_verify(&test_engine()->board));
  EXPECT_LT(test_engine()->board.history_size, KEY_HISTORY_LIMIT);
  // The clock of 4000 in the FEN counts plies that have no recorded key. After 1200 more plies it
  // must still have been brought down to the keys at hand.
  EXPECT_LE(test_engine()->board.halfmove_clock, test_engine()->board.history_size);
  EXPECT_EQ(test_engine()->board.key_history[test_engine()->board.history_size - 4], test_engine()->board.key);
}

// Through the binary: the engine survives every bad list and searches the
// position reached.
class PositionProtocol : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { board_tests_init(); }
  // Each test gets its own engine process. A failed start or handshake ends the set-up and skips
  // the test body, while TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(engine_start(&engine));
    ASSERT_TRUE(engine_handshake(&engine));
  }
  void TearDown() override { engine_stop(&engine); }

  // The best move of a depth-1 search.
  std::string bestmove(const std::string& position) {
    // An empty position text leaves the engine's position as it is, which lets a caller ask for a
    // move after a refused command.
    EXPECT_TRUE(engine_send(&engine, position));
    EXPECT_TRUE(engine_send(&engine, "go depth 1"));
    std::vector<std::string> lines;
    EXPECT_TRUE(engine_read_until(&engine, "bestmove ", 30000, &lines));
    if (lines.empty()) return "";
    const std::string& last = lines.back();
    // The word "bestmove" and its blank take 9 characters. The move runs from there to the next
    // blank, or to the end of the line when nothing follows it.
    const size_t end = last.find(' ', 9);
    return last.substr(9, end == std::string::npos ? std::string::npos : end - 9);
  }

  // The reference is worked out in the test process, not by the engine. An empty or garbled answer
  // is not in the set and so fails the caller's check.
  static std::set<std::string> legal_after(const std::string& fen, const std::vector<std::string>& moves) {
    auto board = board_from(fen);
    for (const std::string& text : moves) {
      const Move move = legal_move(board.get(), text.c_str());
      EXPECT_NE(move, MOVE_NONE) << text;
      UndoRecord undo;
      board_make_move(board.get(), move, &undo);
    }
    MoveList list;
    gen_legal_moves(&list, board.get());
    const std::vector<std::string> texts = list_texts(list);
    return std::set<std::string>(texts.begin(), texts.end());
  }

  EngineProcess engine;
};

TEST_F(PositionProtocol, BadMoveListsKeepThePositionReached) {
  struct Case {
    std::string line;
    std::string fen;
    std::vector<std::string> played;
  };
  const std::string promotion_fen = "8/4P1k1/8/8/8/8/8/K7 w - - 0 1";
  const Case cases[] = {
      {"position startpos moves e2e4 e7e5 e1e3 g1f3", START_FEN, {"e2e4", "e7e5"}},
      {"position startpos moves e2e4 e7 e7e5", START_FEN, {"e2e4"}},
      {"position startpos moves e2e4    e7e5  g1f3", START_FEN, {"e2e4", "e7e5", "g1f3"}},
      {"position fen " + promotion_fen + " moves e7e8q g7h6", promotion_fen, {"e7e8q", "g7h6"}},
      {"position fen " + promotion_fen + " moves e7e8Q g7h6", promotion_fen, {}},
      {shuffle_line(1100), START_FEN, {}},
  };
  for (const Case& c : cases) {
    // The engine may choose any move, so the test only asks that it be legal in the expected
    // position. A list stopped one ply too early or too late would leave the other side to move.
    // The 1100 cycles end where they began, hence no moves in their expected list.
    const std::string move = bestmove(c.line);
    const std::set<std::string> legal = legal_after(c.fen, c.played);
    EXPECT_EQ(legal.count(move), 1u) << c.line.substr(0, 80) << " -> " << move;
  }
  // An answer here shows that the same process lived through all the lines above.
  EXPECT_TRUE(engine_send(&engine, "isready"));
  EXPECT_TRUE(engine_read_until(&engine, "readyok", 10000));
}

TEST_F(PositionProtocol, BadFenIsReportedAndTheEngineSearchesTheFormerPosition) {
  for (const auto& c : bad_position_fens) {
    ASSERT_TRUE(engine_send(&engine, "position startpos moves e2e4"));
    ASSERT_TRUE(engine_send(&engine, std::string("position fen ") + c.fen + " moves g1f3"));
    ASSERT_TRUE(engine_send(&engine, "isready"));
    std::vector<std::string> lines;
    ASSERT_TRUE(engine_read_until(&engine, "readyok", 10000, &lines));
    // The whole output up to readyok is compared, so a second message or a complaint about g1f3
    // would fail as well.
    EXPECT_EQ(lines, (std::vector<std::string>{std::string("info string ") + c.message, "readyok"})) << c.fen;
    // Black is still to move after e2e4.
    const std::string move = bestmove("");
    // After e2e4 the legal moves are black's. An engine that had gone back to the start position
    // would answer with a white move.
    EXPECT_EQ(legal_after(START_FEN, {"e2e4"}).count(move), 1u) << c.fen << " -> " << move;
  }
  EXPECT_EQ(engine.err_text, "");
}

TEST_F(PositionProtocol, TheTokenThatStopsAMoveListIsNamed) {
  const struct {
    std::string line;
    std::string reply;
  } cases[] = {
      {"position startpos moves e2e4 h7h6 e4e5 f7f5 e5f6n g8f6",
       "info string illegal move e5f6n; the moves from it on are ignored"},
      {"position startpos moves e2e4 e7", "info string illegal move e7; the moves from it on are ignored"},
      {"position startpos moves " + std::string(40, 'x'),
       "info string illegal move " + std::string(32, 'x') + "...; the moves from it on are ignored"},
  };
  // A short token is quoted whole. The one of 40 letters is cut to its first 32 with three dots
  // after them, which keeps the reply short however long the token is.
  for (const auto& c : cases) {
    ASSERT_TRUE(engine_send(&engine, c.line));
    ASSERT_TRUE(engine_send(&engine, "isready"));
    std::vector<std::string> lines;
    ASSERT_TRUE(engine_read_until(&engine, "readyok", 10000, &lines));
    EXPECT_EQ(lines, (std::vector<std::string>{c.reply, "readyok"})) << c.line;
  }
  // Before the mend e5f6n was played as the en-passant capture and white moved next.
  const std::string move = bestmove("position startpos moves e2e4 h7h6 e4e5 f7f5 e5f6n");
  // With the last text refused it is still white's turn, so the answer must be one of white's
  // moves after f7f5.
  EXPECT_EQ(legal_after(START_FEN, {"e2e4", "h7h6", "e4e5", "f7f5"}).count(move), 1u) << move;
}

} // namespace
