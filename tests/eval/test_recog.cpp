// Endgame recognizers: the search's dead draws and the evaluation's draw scales.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "eval/recog.h"
#include "test_eval_helpers.h"

namespace {

int sq(const char* name) { return eval_test_square(name); }

// The scales as the driver has them after the draw rules and the material minimum.
std::pair<int, int> draw_scales(const char* fen) {
  const Board* board = eval_test_board(fen);
  MaterialInfo material;
  PawnInfo pawns;
  material_compute(test_eval()->params, &material, board);
  pawn_compute(test_eval()->params, &pawns, board);
  int scale[2] = {material.scale[WHITE], material.scale[BLACK]};
  eval_draw(board, &material, &pawns, scale);
  for (int c = 0; c < 2; c++) {
    if (scale[c] > material.scale[c]) scale[c] = material.scale[c];
  }
  return {scale[WHITE], scale[BLACK]};
}

TEST(RecogDraw, DeadDrawsWithFewMen) {
  const struct {
    const char* fen;
    bool draw;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
      {"4k3/8/8/8/8/8/8/4KN2 w - - 0 1", true},
      {"4k3/8/8/8/8/8/8/4KB2 b - - 0 1", true},
      {"4kn2/8/8/8/8/8/8/4K3 w - - 0 1", true},
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", false},  // no recognizer flag
      {"3nk3/8/8/8/8/8/8/3NK3 w - - 0 1", false}, // KNKN: two minors
      // KPK: the defender directly in front of a pawn on rank 4, either side to move.
      {"8/8/8/4k3/4P3/4K3/8/8 w - - 0 1", true},
      {"8/8/8/4k3/4P3/4K3/8/8 b - - 0 1", true},
      // Rook pawn with the defender next to the corner.
      {"1k6/8/8/P7/2K5/8/8/8 w - - 0 1", true},
      // Two squares in front, pawn on rank 6, king beside it: only with the defender to move.
      {"4k3/8/3KP3/8/8/8/8/8 w - - 0 1", false},
      {"4k3/8/3KP3/8/8/8/8/8 b - - 0 1", true},
      // King beside the pawn and the opposition taken by the defender.
      {"8/8/3k4/8/3KP3/8/8/8 w - - 0 1", true},
      {"8/8/3k4/8/3KP3/8/8/8 b - - 0 1", false},
      // Rook pawn, attacking king on the rook file, defender on the c-file ahead.
      {"8/8/8/2k5/P7/K7/8/8 w - - 0 1", true},
      {"8/8/8/8/P1k5/K7/8/8 w - - 0 1", false},
      // KKP mirrors KPK.
      {"8/8/4k3/4p3/4K3/8/8/8 w - - 0 1", true},
      // Pawn on its seventh, own king right behind it: drawn with the defender to
      // move, no conclusion with the pawn side to move.
      {"8/8/8/8/8/4k3/4p3/4K3 w - - 0 1", true},
      {"8/8/8/8/8/4k3/4p3/4K3 b - - 0 1", false},
      // KBPK: a rook pawn whose corner the bishop does not cover.
      {"6k1/8/8/7P/8/2K5/8/5B2 w - - 0 1", true},
      {"6k1/8/8/7P/8/2K5/8/2B5 w - - 0 1", false},
      {"5b2/8/2k5/8/7p/8/8/6K1 w - - 0 1", true},
      {"2b5/8/2k5/8/7p/8/8/6K1 w - - 0 1", false},
      // KBKB: bishops on the same colour only.
      {"4kb2/8/8/8/8/8/8/2B1K3 w - - 0 1", true},
      {"2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", false},
      // Recognized endings that only scale in the evaluation.
      {"8/8/8/2PK4/8/7k/8/7r w - - 0 1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    EXPECT_EQ(recog_draw(&test_eval()->materials, test_eval()->params, eval_test_board(c.fen)), c.draw);
  }
}

TEST(RecogSquares, NormalisedForThePawnSide) {
  // Black's pawn on the f-file: files and ranks are mirrored.
  const Board* board = eval_test_board("8/8/8/8/8/5k2/5p2/1K5R w - - 0 1");
  int list[RECOG_LIST_SIZE];
  recog_squares(list, board, BLACK);
  EXPECT_EQ(list[0], sq("c6"));
  EXPECT_EQ(list[1], sq("c7"));
  EXPECT_EQ(list[2], sq("g8"));
  EXPECT_EQ(list[3], sq("a8"));
  EXPECT_EQ(list[4], 0);
  // White's pawn on the b-file: nothing mirrored; pieces before pawns.
  board = eval_test_board("3rk3/8/8/8/8/8/1P6/3RK3 w - - 0 1");
  recog_squares(list, board, WHITE);
  EXPECT_EQ(list[0], sq("e1"));
  EXPECT_EQ(list[1], sq("d1"));
  EXPECT_EQ(list[2], sq("b2"));
  EXPECT_EQ(list[3], sq("e8"));
  EXPECT_EQ(list[4], sq("d8"));
  EXPECT_EQ(list[5], 0);
}

TEST(RecogRules, QueenAgainstSeventhRankPawn) {
  eval_test_prepare();
  const struct {
    const char* king;
    const char* pawn;
    const char* defender;
    const char* queen;
    int queen_to_move;
    bool draw;
  } cases[] = {
      {"b7", "a7", "h1", "e4", 1, true},  // need 4 < 7
      {"b7", "a7", "d4", "e4", 1, false}, // need 4, distance 4
      {"b7", "a7", "d4", "e4", 0, true},  // need 3
      {"a8", "a7", "h1", "e4", 1, false}, // queen not on the b-file
      {"a8", "a7", "h1", "b4", 1, true},
      {"c8", "a7", "h1", "a8", 0, false}, // the queen on the corner
      {"c8", "c7", "h4", "a1", 1, false}, // need 5, distance 5
      {"c8", "c7", "h4", "a1", 0, true},  // need 4
      {"b7", "c7", "h1", "h7", 1, true},  // king behind the pawn from the queen: need 4
      {"a8", "c7", "h1", "c8", 0, false}, // queen on the queening square
      {"e8", "c7", "h1", "d1", 1, true},
      {"e8", "c7", "h1", "e1", 1, false}, // queen side to move, queen not on the d-file
      {"b7", "b7", "h1", "e4", 1, false}, // a knight pawn is never drawn here
      {"g1", "a7", "h1", "e4", 1, false}, // the pawn's king too far
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.king) + c.pawn + c.defender + c.queen + char('0' + c.queen_to_move));
    const int list[5] = {sq(c.king), sq(c.pawn), sq(c.defender), sq(c.queen), 0};
    EXPECT_EQ(draw_kqkp(list, c.queen_to_move), c.draw);
  }
}

TEST(EvalDraw, ScalesOfTheDrawRules) {
  const struct {
    const char* fen;
    int white, black;
  } cases[] = {
      // Rook-file pawns, bishop of the wrong colour, defender in the corner.
      {"7k/8/8/8/8/7P/7P/5BK1 w - - 0 1", 0, 2},
      {"7k/8/8/8/8/7P/7P/2B3K1 w - - 0 1", 16, 2},
      // Black's e-pawns, a light bishop, the white king on e3 in front: black's scale 1.
      {"k7/1b6/4p3/4p3/8/4K3/8/N7 w - - 0 1", 0, 1},
      // Black's pawn on f2 with the white king behind it: nothing.
      {"k7/1b6/5K2/8/8/8/5p2/N7 w - - 0 1", 0, 4},
      // Knight and pawn, the defending king in front of the pawn.
      {"7b/8/4k3/8/4P3/8/8/3NK3 w - - 0 1", 1, 0},
      {"4k3/4P3/8/8/8/8/8/3NK2b w - - 0 1", 4, 0},
      // KRKP drawn with white to move, not with black to move: both scales 1, not 0.
      {"8/8/8/2PK4/8/7k/8/7r w - - 0 1", 1, 1},
      {"8/8/8/2PK4/8/7k/8/7r b - - 0 1", 8, 16},
      // KQKP, the pawn on its seventh with its king beside it, the queen's king far.
      {"7K/8/8/8/8/8/pk6/4Q3 w - - 0 1", 1, 1},
      {"8/8/8/8/3K4/8/pk6/4Q3 w - - 0 1", 16, 16},
      // KPKB: the bishop reaches the pawn's path; its own king may block it.
      {"4k3/1b6/8/2P5/8/8/8/4K3 w - - 0 1", 1, 0},
      {"b7/1k6/8/2P5/8/8/8/4K3 w - - 0 1", 8, 0},
      {"b7/1K6/8/2P5/8/8/8/4k3 w - - 0 1", 1, 0},
      // KPKN: a knight jump onto the path; for a rook pawn a8 does not count.
      {"4k3/4n3/8/2P5/8/8/8/4K3 w - - 0 1", 1, 0},
      {"4k3/8/1n6/P7/8/8/8/4K3 w - - 0 1", 8, 0},
      {"4k3/2n5/8/P7/8/8/8/4K3 w - - 0 1", 1, 0},
      // KNPK with the pawn on a7 and the defender at the corner.
      {"1k6/P7/8/8/8/8/8/1N2K3 b - - 0 1", 1, 1},
      // KRPKR: defender on the queening square, its rook on the long side.
      {"2k5/8/2P5/2K5/8/8/7r/R7 w - - 0 1", 1, 1},
      {"2k5/8/2P5/2K5/8/8/r7/7R w - - 0 1", 16, 2},
      {"8/2k5/8/2P5/2K5/8/7r/R7 w - - 0 1", 1, 1},
      // KBPKB with opposite bishops, the defending bishop on the path's diagonal.
      {"4k3/8/4b3/2P5/8/8/8/2B1K3 w - - 0 1", 1, 0},
      {"4k3/8/5b2/2P5/8/8/8/2B1K3 w - - 0 1", 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    const std::pair<int, int> scales = draw_scales(c.fen);
    EXPECT_EQ(scales.first, c.white);
    EXPECT_EQ(scales.second, c.black);
  }
}

// A false material-table hit hands a board another ending's recognizer id.
// Before the mend a rule then read list slots past the men on the board.
TEST(EvalDraw, ForeignRecognizerIdsChangeNothing) {
  for (const char* fen : {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/4K3 b - - 0 1",
                          "r3k3/8/8/8/8/8/8/4K2R w - - 0 1", "4k3/pp6/8/8/8/8/PP6/4K3 w - - 0 1"}) {
    const Board* board = eval_test_board(fen);
    MaterialInfo material;
    PawnInfo pawns;
    material_compute(test_eval()->params, &material, board);
    pawn_compute(test_eval()->params, &pawns, board);
    const int own = material.recognizer;
    for (int id = RECOG_NONE + 1; id < RECOG_COUNT; id++) {
      if (id == own) continue;
      SCOPED_TRACE(std::string(fen) + " as " + material_recognizer_name(id));
      material.recognizer = (uint8_t)id;
      int scale[2] = {16, 16};
      const int side_flags[2] = {material.side_flags[0], material.side_flags[1]};
      material.side_flags[0] = material.side_flags[1] = 0;
      eval_draw(board, &material, &pawns, scale);
      material.side_flags[0] = (uint8_t)side_flags[0];
      material.side_flags[1] = (uint8_t)side_flags[1];
      // The rules of a four-man ending may still fire on another four men:
      // only the endings with a different count must leave the scales alone.
      if (board->total_count != 4) {
        EXPECT_EQ(scale[0], 16);
        EXPECT_EQ(scale[1], 16);
      }
    }
  }
}

} // namespace
