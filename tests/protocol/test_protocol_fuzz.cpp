// Random protocol traffic of the kinds a confused or hostile GUI might send:
// the engine must stay alive, stay silent where it should, and keep a valid
// position.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// Words for lines of loose command words. A go keyword that takes an argument,
// or "fen", could end a line with a fatal error, which is the protocol's rule,
// not a fault: they stay out.
const char* const WORDS[] = {"go",        "position",   "setoption",   "isready", "uci",   "stop",
                             "ponderhit", "ucinewgame", "debug",       "name",    "value", "moves",
                             "startpos",  "infinite",   "searchmoves", "e2e4",    "e7e8q", "a1a1",
                             "null",      "0000",       "\r",          "\t"};

const char* const OPTION_NAMES[] = {"Hash",
                                    "NullMove Reduction",
                                    "Verification Reduction",
                                    "History Threshold",
                                    "Quiescence Check Plies",
                                    "Material",
                                    "Piece Activity",
                                    "Vorn Lazy Eval Margin",
                                    "Futility Margin (Depth=1)",
                                    "Delta Pruning",
                                    "NullMove Pruning",
                                    "Nonexistent"};

const char* const OPTION_VALUES[] = {"-2147483648", "2147483647", "-1", "0",    "3",     "64",
                                     "abc",         "",           " ",  "true", "Never", "99999999999999999999"};

std::string random_text(std::mt19937* rng) {
  std::string text;
  int length = static_cast<int>((*rng)() % 40);
  for (int i = 0; i < length; i++) {
    char c = static_cast<char>(1 + (*rng)() % 255); // no NUL, no newline below
    if (c == '\n') c = ' ';
    text += c;
  }
  return text;
}

std::string random_move_text(std::mt19937* rng) {
  std::string text;
  text += static_cast<char>('a' + (*rng)() % 9);
  text += static_cast<char>('1' + (*rng)() % 9);
  text += static_cast<char>('a' + (*rng)() % 9);
  text += static_cast<char>('1' + (*rng)() % 9);
  if ((*rng)() % 4 == 0) text += "qrbnkx"[(*rng)() % 6];
  return text;
}

// One line that must never end the process or break its state.
std::string random_line(std::mt19937* rng) {
  switch ((*rng)() % 6) {
  case 0: return random_text(rng);
  case 1: {
    std::string line;
    int words = static_cast<int>((*rng)() % 6);
    for (int i = 0; i < words; i++) line += std::string(WORDS[(*rng)() % (sizeof(WORDS) / sizeof(WORDS[0]))]) + " ";
    return line;
  }
  case 2: {
    std::string line = "position startpos moves";
    int moves = static_cast<int>((*rng)() % 12);
    for (int i = 0; i < moves; i++) line += std::string((*rng)() % 3 + 1, ' ') + random_move_text(rng);
    return line;
  }
  case 3:
    return std::string("setoption name ") + OPTION_NAMES[(*rng)() % (sizeof(OPTION_NAMES) / sizeof(OPTION_NAMES[0]))] +
           " value " + OPTION_VALUES[(*rng)() % (sizeof(OPTION_VALUES) / sizeof(OPTION_VALUES[0]))];
  case 4:
    // Every keyword that takes an argument gets one.
    return std::string("go depth ") + std::to_string((*rng)() % 3 + 1) + " nodes x searchmoves e2e4 " +
           random_move_text(rng) + " movestogo " + std::to_string(static_cast<int>((*rng)()) % 50);
  default:
    return std::string("go movetime ") + std::to_string((*rng)() % 30) + " wtime -" + std::to_string((*rng)() % 999);
  }
}

TEST(ProtocolFuzz, RandomTrafficNeverBreaksTheEngine) {
  EngineProcess engine;
  ASSERT_TRUE(engine_start(&engine));
  ASSERT_TRUE(engine_handshake(&engine));
  std::mt19937 rng(20261222);
  for (int round = 0; round < 40; round++) {
    for (int i = 0; i < 15; i++) ASSERT_TRUE(engine_send(&engine, random_line(&rng)));
    // Any search still running is ended; then the engine must answer.
    ASSERT_TRUE(engine_send(&engine, "stop"));
    ASSERT_TRUE(engine_send(&engine, "isready"));
    ASSERT_TRUE(engine_read_until(&engine, "readyok", 60000)) << "round " << round << " stderr: " << engine.err_text;
  }
  // The position is still a valid one: a search on it answers a move.
  ASSERT_TRUE(engine_send(&engine, "setoption name Hash value 16"));
  ASSERT_TRUE(engine_send(&engine, "position startpos moves e2e4 e7e5 g1f3"));
  ASSERT_TRUE(engine_send(&engine, "go depth 2"));
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_read_until(&engine, "bestmove", 60000, &lines));
  EXPECT_NE(lines.back(), "bestmove 0000");
  ASSERT_TRUE(engine_send(&engine, "quit"));
  ASSERT_TRUE(engine_wait_exit(&engine, 10000));
  EXPECT_EQ(engine.exit_status, 0);
  EXPECT_EQ(engine.err_text, "");
  engine_stop(&engine);
}

} // namespace
