// A whole game of the engine against itself through the protocol, on a
// short clock kept by the test as a GUI would: every move must be legal and
// no side may run out of time.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "board_setup.h"
#include "search_protocol.h"

namespace {

enum { MAX_PLIES = 80, START_MS = 1500, INCREMENT_MS = 30 };

void play_self_game(const std::vector<std::string>& options) {
  EngineProcess engine;
  ASSERT_TRUE(search_engine_start(&engine, options));
  ASSERT_TRUE(engine_send(&engine, "ucinewgame"));

  auto board = board_from(START_FEN);
  std::string moves;
  double clock_ms[2] = {START_MS, START_MS};
  std::map<uint64_t, int> seen;
  seen[board->key] = 1;
  int plies = 0;
  for (; plies < MAX_PLIES; plies++) {
    MoveList legal;
    gen_legal_moves(&legal, board.get());
    if (legal.size == 0 || board->halfmove_clock >= 100 || seen[board->key] >= 3) break;

    std::string position = "position startpos" + (moves.empty() ? "" : " moves" + moves);
    ASSERT_TRUE(engine_send(&engine, position));
    char go[128];
    std::snprintf(go, sizeof(go), "go wtime %.0f btime %.0f winc %d binc %d", clock_ms[0], clock_ms[1], INCREMENT_MS,
                  INCREMENT_MS);
    auto start = std::chrono::steady_clock::now();
    std::vector<std::string> lines;
    ASSERT_TRUE(search_go(&engine, go, &lines, 10000)) << position;
    double used_ms = seconds_since(start) * 1000;

    int side = board->side_to_move;
    clock_ms[side] -= used_ms;
    ASSERT_GT(clock_ms[side], 0) << "lost on time at ply " << plies;
    clock_ms[side] += INCREMENT_MS;

    std::string text = info_field(" " + lines.back(), "bestmove");
    Move move = legal_move(board.get(), text.c_str());
    ASSERT_NE(move, MOVE_NONE) << "illegal " << lines.back() << " after" << moves;
    UndoRecord undo;
    board_make_move(board.get(), move, &undo);
    moves += " " + text;
    seen[board->key]++;
  }
  EXPECT_GE(plies, 10);

  // A finished game: the side with no move answers the null move.
  MoveList legal;
  gen_legal_moves(&legal, board.get());
  if (legal.size == 0) {
    std::vector<std::string> lines;
    ASSERT_TRUE(engine_send(&engine, "position startpos moves" + moves));
    ASSERT_TRUE(search_go(&engine, "go wtime 1000 btime 1000", &lines));
    EXPECT_EQ(lines.back(), "bestmove 0000");
  }
  ASSERT_TRUE(engine_send(&engine, "quit"));
  ASSERT_TRUE(engine_wait_exit(&engine, 3000));
  EXPECT_EQ(engine.exit_status, 0);
  EXPECT_EQ(engine.err_text, "");
  engine_stop(&engine);
}

// Below about two seconds the engine may spend up to half its clock on a
// move, so the lag of the pipes and of a slow build (the thread sanitizer,
// Wine on a loaded machine) must be declared, as a GUI user declares a
// server's lag.
const char* const LAG_OPTION = "setoption name Move Overhead value 100";

TEST(SelfPlay, WholeGameOnAShortClock) { play_self_game({LAG_OPTION}); }

TEST(SelfPlay, WholeGameOnAShortClockThreads4) { play_self_game({LAG_OPTION, "setoption name Threads value 4"}); }

} // namespace
