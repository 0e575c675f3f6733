// Chess960 through the real engine: games that castle with kings and rooks on
// every kind of start square, castling in searchmoves, MultiPV and helper
// threads, and standard chess with the option on.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "board_setup.h"
#include "search_protocol.h"

namespace {

// Plays and searches Chess960 positions in the engine process and checks its answers against a
// board kept in the test. play_texts is the judge: it turns move texts into legal moves on that
// board, and expect_lines_legal applies it to each pv and to the best move. The game test sends
// the start position with all moves so far before each go, so its board and its move text must
// advance together. The remaining tests use fixed positions to check move notation, option
// changes, equal search trees and refused FENs.
const char* const CHESS960_ON = "setoption name UCI_Chess960 value true";
// The position after e2e4 e7e5 g1f3 b8c6 f1c4 f8c5. White can castle king-side at once, which is
// e1h1 with the option on and e1g1 with it off.
const char* const ITALIAN = "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

// Plays the move texts on the board; false at the first that is not legal.
bool play_texts(Board* board, const std::vector<std::string>& texts) {
  // The board is changed in place and the undo records are dropped, so the moves before an illegal
  // one stay made. Use a new board for each line to be tested. An empty list returns true.
  for (const std::string& text : texts) {
    const Move move = legal_move(board, text.c_str());
    if (move == MOVE_NONE) return false;
    UndoRecord undo;
    board_make_move(board, move, &undo);
  }
  return true;
}

std::string bestmove_of(const std::vector<std::string>& lines) {
  // The word "bestmove" opens its line, so a space is put in front to make it look like any other
  // field to info_field. Empty output gives an empty text.
  return lines.empty() ? "" : info_field(" " + lines.back(), "bestmove");
}

// Every pv of the lines, and the best move, are legal from the position.
void expect_lines_legal(const std::vector<std::string>& lines, const std::string& fen) {
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    if (!starts_with(line, "info ") || line.find(" pv ") == std::string::npos) continue;
    // Built anew for each pv, because play_texts leaves the board at the end of the line it
    // played.
    auto board = board_from_chess960(fen);
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(play_texts(board.get(), info_pv(line))) << line;
  }
  auto board = board_from_chess960(fen);
  EXPECT_TRUE(play_texts(board.get(), {bestmove_of(lines)})) << lines.back();
}

// The castles entries are indexed by WHITE and BLACK and written as the king's square followed by
// its own rook's square, as Chess960 castling is sent over UCI.
struct GameCase {
  const char* name;
  const char* fen;
  int side;               // the castling played where both are legal
  const char* castles[2]; // as white and black play them
};

// Developed start set-ups, so that castling is legal at once.
const GameCase game_cases[] = {
    {"KingBesideItsRook",
     "rk4r1/pppppppp/2nbbnq1/8/8/2NBBNQ1/PPPPPPPP/RK4R1 w KQkq - 0 1",
     CASTLE_SIDE_QUEEN,
     {"b1a1", "b8a8"}},
    {"KingOnItsDestination",
     "qr4kr/pppppppp/2nbbn2/8/8/2NBBN2/PPPPPPPP/QR4KR w KQkq - 0 1",
     CASTLE_SIDE_KING,
     {"g1h1", "g8h8"}},
    {"RookOnItsDestination",
     "3rkr1q/pppppppp/2nbbn2/8/8/2NBBN2/PPPPPPPP/3RKR1Q w KQkq - 0 1",
     CASTLE_SIDE_QUEEN,
     {"e1d1", "e8d8"}},
    {"KingAndRookSwap",
     "q1r2kr1/pppppppp/2nbbn2/8/8/2NBBN2/PPPPPPPP/Q1R2KR1 w KQkq - 0 1",
     CASTLE_SIDE_KING,
     {"f1g1", "f8g8"}},
};

// GoogleTest finds this by the type of its argument, so it must stay in the same namespace as
// GameCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const GameCase& c, std::ostream* out) { *out << c.fen; }

// Forty plies are 20 moves a side, so each side has at most 2000 + 20 * 40 = 2800 ms for the whole
// game.
enum { GAME_PLIES = 40, START_MS = 2000, INCREMENT_MS = 40 };

class Chess960Game : public ::testing::TestWithParam<GameCase> {};

// A game on a short clock kept as a GUI keeps it. Each side castles at its
// first chance, by searchmoves; every move that comes back must be legal.
TEST_P(Chess960Game, CastlesAndPlaysOn) {
  const GameCase& c = GetParam();
  EngineProcess engine;
  ASSERT_TRUE(search_engine_start(&engine, {CHESS960_ON}));
  ASSERT_TRUE(engine_send(&engine, "ucinewgame"));
  auto board = board_from_chess960(c.fen);
  ASSERT_NE(board, nullptr);
  std::string moves;
  // Indexed by the side to move, like castled below.
  double clock_ms[2] = {START_MS, START_MS};
  std::map<uint64_t, int> seen;
  std::string castled[2];
  for (int ply = 0; ply < GAME_PLIES; ply++) {
    MoveList legal;
    gen_legal_moves(&legal, board.get());
    // The count is read before it is raised: 0 at the first visit, 1 at the second, 2 at the
    // third. The game therefore ends at the third occurrence of a position, or when there is no
    // legal move.
    if (legal.size == 0 || seen[board->key]++ >= 2) break;
    const int me = board->side_to_move;
    std::string castle;
    // Once a side has castled, its entry in castled is set and this loop does not run for it
    // again, leaving its later searches unrestricted.
    for (int i = 0; i < legal.size && castled[me].empty(); i++) {
      if (!move_is_castle(legal.move[i])) continue;
      char text[8];
      move_to_uci(legal.move[i], board.get(), text, sizeof text);
      // The first castling found is kept, and one to the side the case asks for replaces it. If
      // both are legal the wanted one wins in either order; if only the other is legal, that one
      // is played.
      if (castle.empty() || castle_side_of(move_to(legal.move[i])) == c.side) castle = text;
    }

    // Each text in moves carries its own leading space, so " moves" is joined to it without
    // another.
    ASSERT_TRUE(engine_send(&engine, std::string("position fen ") + c.fen + (moves.empty() ? "" : " moves" + moves)));
    char go[160];
    // At the first ply of KingBesideItsRook this gives "go wtime 2000 btime 2000 winc 40 binc 40
    // searchmoves b1a1". Without a castling to play, both last arguments are empty.
    std::snprintf(go, sizeof go, "go wtime %.0f btime %.0f winc %d binc %d%s%s", clock_ms[0], clock_ms[1], INCREMENT_MS,
                  INCREMENT_MS, castle.empty() ? "" : " searchmoves ", castle.c_str());
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> lines;
    ASSERT_TRUE(search_go(&engine, go, &lines, 10000)) << go;
    // The time is measured from outside, so the exchange with the process counts too. The clock is
    // checked before the increment is added; otherwise the increment could hide an overrun of up
    // to 40 ms.
    clock_ms[me] -= seconds_since(start) * 1000;
    ASSERT_GT(clock_ms[me], 0) << "lost on time at ply " << ply;
    clock_ms[me] += INCREMENT_MS;

    const std::string text = bestmove_of(lines);
    if (!castle.empty()) {
      EXPECT_EQ(text, castle) << "after" << moves;
      castled[me] = text;
    }
    // An ASSERT, because after a refused move the board and the move text would no longer describe
    // the same game.
    ASSERT_TRUE(play_texts(board.get(), {text})) << lines.back() << " after" << moves;
    moves += " " + text;
  }
  // An entry is still empty if that side never castled, so this also fails when the chance did not
  // come within the game.
  EXPECT_EQ(castled[WHITE], c.castles[WHITE]) << moves;
  EXPECT_EQ(castled[BLACK], c.castles[BLACK]) << moves;
  ASSERT_TRUE(engine_send(&engine, "quit"));
  ASSERT_TRUE(engine_wait_exit(&engine, 3000));
  EXPECT_EQ(engine.exit_status, 0);
  EXPECT_EQ(engine.err_text, "");
  engine_stop(&engine);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(SelfPlay, Chess960Game, ::testing::ValuesIn(game_cases),
                         [](const ::testing::TestParamInfo<GameCase>& info) { return std::string(info.param.name); });

class Chess960Protocol : public ::testing::Test {
 protected:
  // Both engines are stopped here, although several tests start only the first.
  void TearDown() override {
    engine_stop(&engine);
    engine_stop(&other);
  }

  // The position goes out before the go, so each call stands on its own whatever was searched
  // before. On failure the lines may be empty, which bestmove_of accepts.
  std::vector<std::string> search(EngineProcess* e, const std::string& position, const std::string& go) {
    std::vector<std::string> lines;
    EXPECT_TRUE(engine_send(e, position));
    EXPECT_TRUE(search_go(e, go, &lines)) << go;
    return lines;
  }

  EngineProcess engine;
  EngineProcess other;
};

TEST_F(Chess960Protocol, CastlingInSearchmoves) {
  ASSERT_TRUE(search_engine_start(&engine, {CHESS960_ON}));
  // The white king is on b1 with rooks on a1 and g1, so the two texts are castling to the queen
  // side and to the king side.
  const std::string fen = game_cases[0].fen;
  for (const char* castle : {"b1a1", "b1g1"}) {
    auto lines = search(&engine, "position fen " + fen, std::string("go depth 4 searchmoves ") + castle);
    EXPECT_EQ(bestmove_of(lines), castle);
    for (const std::string& line : lines) {
      if (line.find(" pv ") == std::string::npos) continue;
      const std::vector<std::string> pv = info_pv(line);
      ASSERT_FALSE(pv.empty()) << line;
      // With a single root move allowed, each pv has to begin with it, at shallow depths as well
      // as in the final answer.
      EXPECT_EQ(pv[0], castle) << line;
    }
    expect_lines_legal(lines, fen);
  }
  // The king's two-square move is no castling here, nor any move at all.
  auto lines = search(&engine, std::string("position fen ") + ITALIAN, "go depth 2 searchmoves e1g1 e1h1");
  // The illegal text is reported and dropped, while the legal one beside it still restricts the
  // search.
  EXPECT_NE(last_line_with(lines, "info string searchmoves: e1g1 is not a legal move here"), "");
  EXPECT_EQ(bestmove_of(lines), "e1h1");
}

// MultiPV and helper threads on a Chess960 position with both castlings open.
class Chess960Search : public ::testing::TestWithParam<std::vector<std::string>> {
 protected:
  void TearDown() override { engine_stop(&engine); }
  EngineProcess engine;
};

TEST_P(Chess960Search, LinesAreLegal) {
  std::vector<std::string> options = {CHESS960_ON};
  // The Chess960 option goes first and the options of the case are added after it.
  options.insert(options.end(), GetParam().begin(), GetParam().end());
  ASSERT_TRUE(search_engine_start(&engine, options));
  for (const GameCase& c : game_cases) {
    std::vector<std::string> lines;
    ASSERT_TRUE(engine_send(&engine, std::string("position fen ") + c.fen));
    ASSERT_TRUE(search_go(&engine, "go depth 6", &lines));
    EXPECT_EQ(last_completed_depth(lines), 6) << c.fen;
    expect_lines_legal(lines, c.fen);
    // Only the first option of a case is looked at, so a case with MultiPV must list it first or
    // the check for three lines is skipped.
    if (GetParam().empty() || GetParam()[0] != "setoption name MultiPV value 3") continue;
    for (const char* k : {"1", "2", "3"}) {
      EXPECT_NE(last_line_containing(lines, std::string(" multipv ") + k + " "), "") << c.fen << " multipv " << k;
    }
  }
}

// Named so that the thread sanitizer's run picks the Threads4 cases.
std::string search_case_name(const ::testing::TestParamInfo<std::vector<std::string>>& info) {
  // Indexed by the case's place in the Values list below. The order must match, and a new case
  // needs a name here, or the read runs past the array.
  const char* const names[] = {"MultiPV3", "Threads4", "MultiPV3Threads4"};
  return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Options, Chess960Search,
                         ::testing::Values(std::vector<std::string>{"setoption name MultiPV value 3"},
                                           std::vector<std::string>{"setoption name Threads value 4"},
                                           std::vector<std::string>{"setoption name MultiPV value 3",
                                                                    "setoption name Threads value 4"}),
                         search_case_name);

// A standard game with the option on: its castling is the king onto its rook,
// both ways, and the king's two-square move is refused.
TEST_F(Chess960Protocol, StandardGameCastlesKingOntoRook) {
  ASSERT_TRUE(search_engine_start(&engine, {CHESS960_ON}));
  const std::string italian = "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5";
  auto lines = search(&engine, italian + " e1h1 g8f6 d2d3 e8h8", "go depth 4");
  // An illegal move in a position command is reported by an info string, so no such line means
  // that both castlings were accepted.
  EXPECT_EQ(last_line_containing(lines, "info string"), "");
  auto board = board_from_chess960(START_FEN);
  ASSERT_TRUE(
      play_texts(board.get(), {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "e1h1", "g8f6", "d2d3", "e8h8"}));
  // Zero means that neither side has a castling right left, which shows that the test's own board
  // took e1h1 and e8h8 as castling as well.
  EXPECT_EQ(board->castling, 0);
  EXPECT_TRUE(play_texts(board.get(), {bestmove_of(lines)})) << lines.back();

  lines = search(&engine, italian, "go depth 4 searchmoves e1h1");
  EXPECT_EQ(bestmove_of(lines), "e1h1");

  ASSERT_TRUE(engine_send(&engine, italian + " e1g1"));
  std::vector<std::string> reply;
  // The position command has no reply of its own. Waiting for "readyok" collects what it printed,
  // and the complaint must be the first line.
  ASSERT_TRUE(engine_send(&engine, "isready"));
  ASSERT_TRUE(engine_read_until(&engine, "readyok", 5000, &reply));
  EXPECT_EQ(reply.front(), "info string illegal move e1g1; the moves from it on are ignored");

  // With the option off again, castling is the king's two-square move.
  ASSERT_TRUE(engine_send(&engine, "setoption name UCI_Chess960 value false"));
  // The same move list is sent again after the option changed, and now e1g1 is the text accepted
  // and given back.
  lines = search(&engine, italian, "go depth 4 searchmoves e1g1");
  EXPECT_EQ(bestmove_of(lines), "e1g1");
}

// In standard positions Chess960 castling is standard castling: the same tree.
TEST_F(Chess960Protocol, StandardPositionsSearchTheSameTree) {
  ASSERT_TRUE(search_engine_start(&engine, {CHESS960_ON}));
  ASSERT_TRUE(search_engine_start(&other));
  for (const char* fen : {START_FEN, ITALIAN, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"}) {
    std::vector<std::string> nodes[2];
    Move best[2];
    EngineProcess* engines[2] = {&engine, &other};
    for (int i = 0; i < 2; i++) {
      // Clears what the previous position left behind, so that both engines begin each search from
      // the same state.
      ASSERT_TRUE(engine_send(engines[i], "ucinewgame"));
      auto lines = search(engines[i], std::string("position fen ") + fen, "go depth 7");
      for (const std::string& line : lines) {
        // Picks the depth lines that carry a speed. The search to depth 7 must give seven of them,
        // one for each depth, and their node counts are compared in order.
        if (starts_with(line, "info depth ") && line.find(" nps ") != std::string::npos) {
          nodes[i].push_back(info_field(line, "nodes"));
        }
      }
      // Each answer is read on a board of its own kind because the same castling is written
      // differently. Comparing the resulting moves instead of the texts lets e1h1 and e1g1 count
      // as equal.
      auto board = i == 0 ? board_from_chess960(fen) : board_from(fen);
      ASSERT_NE(board, nullptr);
      best[i] = legal_move(board.get(), bestmove_of(lines).c_str());
    }
    EXPECT_EQ(nodes[0].size(), 7u) << fen;
    EXPECT_EQ(nodes[0], nodes[1]) << fen;
    EXPECT_EQ(best[0], best[1]) << fen;
    // Two unreadable answers would both be MOVE_NONE and pass as equal, so that is ruled out here.
    EXPECT_NE(best[0], MOVE_NONE) << fen;
  }
}

// A castling field that names no rook leaves the position as it was.
TEST_F(Chess960Protocol, BadCastlingFieldKeepsThePosition) {
  ASSERT_TRUE(search_engine_start(&engine, {CHESS960_ON}));
  const std::string fen = game_cases[0].fen;
  // White castles in this command, so in the position that must survive it is Black's turn.
  ASSERT_TRUE(engine_send(&engine, "position fen " + fen + " moves b1a1"));
  // The pos value counts characters from 0 and points at the castling letter. In the first FEN the
  // board takes 0 to 19, the space 20, "w" 21 and the next space 22, so "K" is at 23. The second
  // board is one character longer, which puts "A" at 24.
  const struct {
    const char* fen;
    const char* message;
  } bad_fens[] = {
      {"4k3/8/8/8/8/8/8/R3K3 w K - 0 1", "info string board_from_fen(): bad FEN (pos=23)"},  // no king-side rook
      {"4k3/8/8/8/8/8/4K3/R6R w A - 0 1", "info string board_from_fen(): bad FEN (pos=24)"}, // king off its rank
  };
  for (const auto& bad : bad_fens) {
    ASSERT_TRUE(engine_send(&engine, std::string("position fen ") + bad.fen));
    std::vector<std::string> reply;
    ASSERT_TRUE(engine_send(&engine, "isready"));
    ASSERT_TRUE(engine_read_until(&engine, "readyok", 5000, &reply));
    EXPECT_EQ(reply, (std::vector<std::string>{bad.message, "readyok"})) << bad.fen;
  }
  std::vector<std::string> lines;
  // No position is sent before this go, so the engine searches the one it kept. Both refused FENs
  // have White to move, so an answer from either would not be a legal move for Black below.
  ASSERT_TRUE(search_go(&engine, "go depth 3", &lines));
  auto board = board_from_chess960(fen);
  ASSERT_TRUE(play_texts(board.get(), {"b1a1"}));
  EXPECT_TRUE(play_texts(board.get(), {bestmove_of(lines)})) << lines.back();
}

} // namespace
