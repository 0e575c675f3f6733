// Static exchange evaluation.
#include <gtest/gtest.h>

#include "board/see.h"
#include "board_setup.h"

namespace {

class See : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { board_tests_init(); }
};

struct SeeCase {
  const char* fen;
  const char* move;
  int value;
};

TEST_F(See, Exchanges) {
  const SeeCase cases[] = {
      // Quiet move to a square nobody attacks; quiet promotion there.
      {"1k6/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a5", 0},
      {"k7/4P3/8/8/8/8/8/K7 w - - 0 1", "e7e8q", 900},
      {"k7/4P3/8/8/8/8/8/K7 w - - 0 1", "e7e8n", 225},
      // Undefended rook.
      {"k7/8/8/3r4/8/8/8/K2R4 w - - 0 1", "d1d5", 500},
      // Pawn takes a knight that a pawn defends; queen takes a defended pawn.
      {"k7/8/4p3/3n4/4P3/8/8/K7 w - - 0 1", "e4d5", 225},
      {"k7/8/2p5/3p4/8/8/3Q4/K7 w - - 0 1", "d2d5", -900},
      // Rook takes a defended rook with a second rook behind it.
      {"k2r4/8/8/3r4/8/8/3R4/K2R4 w - - 0 1", "d2d5", 500},
      // Without the second rook the exchange is even.
      {"k2r4/8/8/3r4/8/8/3R4/K7 w - - 0 1", "d2d5", 0},
      // A defender behind the mover joins through the square it leaves.
      {"k7/8/8/3r4/8/8/3R4/K2r4 w - - 0 1", "d2d5", 0},
      // ... and may be the only one.
      {"k7/8/8/3n4/8/8/3R4/K2r4 w - - 0 1", "d2d5", 325 - 500},
      // A king capture or move into an attacked square.
      {"k7/8/8/8/8/3p4/2p5/1K6 w - - 0 1", "b1c2", 100 - 10000},
      {"k7/8/8/8/8/3p4/8/1K6 w - - 0 1", "b1c2", -10000},
      // A pawn recapture on the last rank counts as a queen.
      {"4k3/8/8/8/8/3R4/2p5/K2n4 w - - 0 1", "d3d1", 325 - 1400},
      // En passant: the pawn counts, and a rook behind it joins in.
      {"k7/8/8/3pP3/8/8/8/K7 w - d6 0 1", "e5d6", 100},
      {"k2r4/8/8/3pP3/8/8/8/K7 w - d6 0 1", "e5d6", 0},
      {"k2r4/8/8/3pP3/8/8/8/K2R4 w - d6 0 1", "e5d6", 100},
      // The mover is taken from the piece, not from the side to move.
      {"k7/8/4p3/3N4/8/8/8/K7 w - - 0 1", "e6d5", 325},
      // The stop rule: black declines to recapture with the queen.
      {"k2q4/8/8/3p4/8/8/3R4/K2R4 w - - 0 1", "d2d5", 100},
      // Cheapest first: the knight recaptures before the queen.
      {"k2q4/2n5/8/3p4/8/8/3R4/K2R4 w - - 0 1", "d2d5", 100 - 500},
  };
  for (const SeeCase& c : cases) {
    auto board = board_from(c.fen);
    const Move move = move_from_string(c.move, board.get());
    ASSERT_NE(move, MOVE_NONE) << c.fen;
    EXPECT_EQ(see_move(move, board.get()), c.value) << c.fen << " " << c.move;
    EXPECT_EQ(see_not_losing(move, board.get()), c.value >= 0) << c.fen << " " << c.move;
  }
}

// Crowds of attackers and x-rays on one square stay within the lists.
TEST_F(See, ManyAttackers) {
  auto board = board_from("1k6/8/2QQQ3/2QpQ3/2QQQ3/2RBR3/3R4/3RK3 b - - 0 1");
  const Move move = move_from_string("d5c4", board.get());
  EXPECT_EQ(see_move(move, board.get()), 1000 - 100);
  const Move quiet = move_from_string("b8a8", board.get());
  EXPECT_EQ(see_move(quiet, board.get()), -10000);
}

} // namespace
