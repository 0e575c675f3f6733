// Static tables: squares, pieces, distance, coordinate bits, castling masks,
// attack geometry, king zones and the piece-square tables.
#include <gtest/gtest.h>

#include <vector>

#include "board/attack.h"
#include "board/tables.h"
#include "board_setup.h"
#include "eval/pst.h"
#include "shell/option.h"

namespace {

// The tables from the weights the options give now.
PstTable built;

// Builds into built and leaves pst_default alone, so the defaults stay available as a reference.
// Options must be stored before the call, as a later change does not reach a table already built.
void pst_from_options() {
  EvalWeights weights;
  option_eval_weights(test_engine(), &weights);
  eval_build_pst(&built, &weights);
}

class Tables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { board_tests_init(); }
};

TEST_F(Tables, SquareConversionsAndPlayingArea) {
  EXPECT_EQ(sq256_to_sq64[68], 0);
  EXPECT_EQ(sq256_to_sq64[187], 63);
  EXPECT_EQ(sq256_to_sq64[0], -1);
  EXPECT_EQ(sq256_to_sq64[67], -1);
  EXPECT_EQ(sq256_to_sq64[188], -1);
  int on_board = 0;
  for (int s = 0; s < 256; s++) {
    const bool on = square_is_on_board(s);
    on_board += on;
    EXPECT_EQ(on, sq256_to_sq64[s] >= 0) << s;
    if (on) {
      EXPECT_EQ(sq64_to_sq256[sq256_to_sq64[s]], s);
    }
  }
  EXPECT_EQ(on_board, 64);
  // These are the edges of the playing area: 67 and 76 flank the first rank (68 to 75), 83 lies
  // just before a2, and 188 just after h8.
  for (int s : {0, 67, 76, 83, 188, 255}) EXPECT_FALSE(square_is_on_board(s)) << s;
  EXPECT_EQ(sq("a1"), 68);
  EXPECT_EQ(sq("h8"), 187);
}

TEST_F(Tables, PromotionSquaresAreTheBackRanksOnly) {
  for (const char* name : {"a1", "h1", "a8", "h8", "e1", "d8"}) EXPECT_EQ(promotion_square[sq(name)], 1) << name;
  for (const char* name : {"a2", "h7", "e4"}) EXPECT_EQ(promotion_square[sq(name)], 0) << name;
  int count = 0;
  for (int s = 0; s < 256; s++) count += promotion_square[s];
  // Two ranks of eight squares. One table serves both colours, so a caller must know the pawn's
  // direction from elsewhere.
  EXPECT_EQ(count, 16);
}

TEST_F(Tables, PieceTables) {
  EXPECT_EQ(piece_value[EDGE], 0);
  EXPECT_EQ(piece_value[EMPTY], 0);
  // Code 3 names no piece and gives -1, unlike EDGE and EMPTY, which count as 0.
  EXPECT_EQ(piece_value[3], -1);
  const int codes[12] = {5, 10, 17, 18, 33, 34, 65, 66, 97, 98, 129, 130};
  const int values[6] = {100, 325, 325, 500, 1000, 10000};
  for (int i = 0; i < 12; i++) {
    EXPECT_EQ(piece_to_index12[codes[i]], i);
    EXPECT_EQ(piece_to_kind[codes[i]], i / 2);
    EXPECT_EQ(piece_value[codes[i]], values[i / 2]);
    // Pawns, indexes 0 and 1, have no step list, so code that walks piece_step_list has to handle
    // them separately.
    EXPECT_EQ(piece_step_list[codes[i]] == nullptr, i < 2);
  }
  EXPECT_EQ(piece_to_index12[EDGE], -1);
  EXPECT_EQ(piece_step_list[EDGE], nullptr);
  EXPECT_EQ(piece_step_list[WHITE_QUEEN][0], -17);
  EXPECT_EQ(piece_step_list[BLACK_KNIGHT][0], -33);
  EXPECT_EQ(piece_step_list[WHITE_ROOK][3], 16);
}

TEST_F(Tables, KingDistance) {
  EXPECT_EQ(distance_between(sq("a1"), sq("h8")), 7);
  EXPECT_EQ(distance_between(sq("h1"), sq("a8")), 7);
  EXPECT_EQ(distance_between(sq("e4"), sq("f5")), 1);
  EXPECT_EQ(distance_between(sq("e4"), sq("e3")), 1);
  EXPECT_EQ(distance_between(sq("g1"), sq("f3")), 2);
  // Tables indexed by a square difference are shifted by 119 = 7 * 16 + 7, the largest difference,
  // a1 to h8. A difference of 8 cannot occur between two board squares, since files differ by at
  // most 7, so it holds -1.
  EXPECT_EQ(square_distance[8 + 119], -1);
}

TEST_F(Tables, CoordinateAndMaskBits) {
  // Bit i of a mask stands for coordinate i + 4, because files and ranks run from 4 to 11 on the
  // 16-wide board. Mask 6 has bits 1 and 2, so first is 5 and last is 6. An empty mask gives the
  // opposite ends, 11 and 4.
  EXPECT_EQ(mask_first[0], 11);
  EXPECT_EQ(mask_last[0], 4);
  EXPECT_EQ(mask_first[128], 11);
  EXPECT_EQ(mask_last[128], 11);
  EXPECT_EQ(mask_first[6], 5);
  EXPECT_EQ(mask_last[6], 6);
  EXPECT_EQ(mask_reverse[1], 128);
  EXPECT_EQ(mask_reverse[0x0F], 0xF0);
  EXPECT_EQ(mask_count[255], 8);
  EXPECT_EQ(mask_count[0x15], 3);
  EXPECT_EQ(bits_below[4], 0);
  EXPECT_EQ(bits_at_or_above[4], 255);
  // Coordinate 9 is bit 5. The next two bits are 64 + 128 = 192, and the third would lie past the
  // edge and is dropped.
  EXPECT_EQ(bits_next3[9], 192);
  EXPECT_EQ(bit_next[11], 0);
  EXPECT_EQ(bits_above[11], 0);
  EXPECT_EQ(bits_at_or_below[11], 255);
  EXPECT_EQ(bit_at[7], 8);
  for (int row = 0; row < 8; row++) {
    // Coordinates 3 and 12 are the border next to the board. Their zero bits let code look one
    // file or rank too far without setting a bit.
    EXPECT_EQ(coord_bits[row][3], 0);
    EXPECT_EQ(coord_bits[row][12], 0);
  }
}

TEST_F(Tables, CastleMasks) {
  // A move keeps the rights that survive the masks of both its squares, so ANDing them covers a
  // moving king or rook and a captured rook alike.
  const int rights = 15 & castle_mask[sq("e1")] & castle_mask[sq("g1")];
  EXPECT_EQ(rights, CASTLE_BLACK_KING | CASTLE_BLACK_QUEEN);
  EXPECT_EQ(castle_mask[sq("h1")], 14);
  EXPECT_EQ(castle_mask[sq("a1")], 13);
  EXPECT_EQ(castle_mask[sq("e8")], 3);
  EXPECT_EQ(castle_mask[sq("h8")], 11);
  EXPECT_EQ(castle_mask[sq("a8")], 7);
  EXPECT_EQ(castle_mask[sq("d4")], 15);
}

TEST_F(Tables, DifferenceTables) {
  EXPECT_EQ(delta_mask_at(16), 192);
  EXPECT_EQ(delta_mask_at(17), 164);
  // The sign matters: 17 and -17 share 128 and 32 but differ in 4 against 8, so swapping the two
  // squares gives another mask.
  EXPECT_EQ(delta_mask_at(-17), 168);
  EXPECT_EQ(delta_mask_at(33), 16);
  EXPECT_EQ(delta_mask_at(32), 64);
  EXPECT_EQ(delta_mask_at(34), 32);
  EXPECT_EQ(delta_mask_at(8), 0);
  EXPECT_EQ(delta_mask_at(35), 0);
  EXPECT_EQ(delta_step_at(33), 33);
  // A line difference is reduced to its unit step: 34 is two steps of 17, and 119 is seven. A
  // knight's 33 is its own step, but delta_line_step_at gives 0 for it because no squares lie
  // between.
  EXPECT_EQ(delta_step_at(34), 17);
  EXPECT_EQ(delta_step_at(112), 16);
  EXPECT_EQ(delta_step_at(119), 17);
  EXPECT_EQ(delta_step_at(-7), -1);
  EXPECT_EQ(delta_line_step_at(33), 0);
  EXPECT_EQ(delta_line_step_at(119), 17);
  EXPECT_EQ(step_mask_at(15), 32);
  EXPECT_EQ(step_mask_at(-16), 64);
  EXPECT_EQ(step_mask_at(2), 0);
}

std::vector<int> zone(int kind, int d) {
  std::vector<int> steps;
  for (int i = 0; i < king_zone_count[kind][d + 119]; i++) steps.push_back(king_zone_steps[kind][d + 119][i]);
  // Each list carries both a count and a closing zero, and the two must agree.
  EXPECT_EQ(king_zone_steps[kind][d + 119][steps.size()], 0);
  return steps;
}

TEST_F(Tables, KingZoneSteps) {
  // A knight's jumps that land beside a king 16 away: 33 and 31 end 17 and 15 from it, both single
  // king steps. With the king at 1, the jumps 18 and -14 do the same.
  EXPECT_EQ(zone(0, 16), (std::vector<int>{33, 31}));
  EXPECT_EQ(zone(0, 1), (std::vector<int>{18, -14}));
  EXPECT_EQ(zone(1, 0), (std::vector<int>{17, 15}));
  EXPECT_EQ(zone(2, 0), (std::vector<int>{1, 16}));
  // For a sliding kind the entry is the whole offset to a square beside the king, not a unit step:
  // 48 is three ranks away and 32 stops one rank short.
  EXPECT_EQ(zone(2, 48), (std::vector<int>{32}));
  EXPECT_EQ(zone(2, -80), (std::vector<int>{-64}));
  EXPECT_EQ(zone(3, 96), (std::vector<int>{80}));
  EXPECT_EQ(zone(3, 34), (std::vector<int>{17}));
  EXPECT_TRUE(zone(1, 64).empty());
  EXPECT_TRUE(zone(0, 0).empty());
  EXPECT_EQ(king_zone_kind[WHITE_KNIGHT], 0);
  EXPECT_EQ(king_zone_kind[BLACK_QUEEN], 3);
  // Kings and pawns have no zone lists; their -1 must be tested before it is used as an index.
  EXPECT_EQ(king_zone_kind[WHITE_KING], -1);
  EXPECT_EQ(king_zone_kind[WHITE_PAWN], -1);
}

// The piece-square tables at the default weights (piece codes by 12-piece index).
enum { PAWN = 0, KNIGHT = 2, BISHOP = 4, ROOK = 6, QUEEN = 8, KING = 10 };
int square64(const char* name) { return sq256_to_sq64[sq(name)]; }

TEST_F(Tables, PieceSquareEntriesAtDefaultWeights) {
  struct Case {
    int piece;
    const char* square;
    int opening;
  };
  const Case cases[] = {
      {KNIGHT, "a1", -50}, {KNIGHT, "d4", 15}, {KNIGHT, "d5", 20}, {KNIGHT, "a8", -135}, {BISHOP, "a1", -18},
      {BISHOP, "d4", 8},   {KING, "g1", 50},   {KING, "e1", 10},   {KING, "e2", 0},      {PAWN, "e4", 25},
      {PAWN, "a2", -15},   {QUEEN, "d1", -5},  {ROOK, "d1", 3},    {ROOK, "a5", -6},
  };
  for (const Case& c : cases) EXPECT_EQ(pst_default.opening[c.piece][square64(c.square)], c.opening) << c.square;
  EXPECT_EQ(pst_default.endgame[KING][square64("e4")], 24);
  EXPECT_EQ(pst_default.endgame[PAWN][square64("e4")], 0);
  for (int i = 0; i < 12; i += 2) {
    for (int s = 0; s < 64; s++) {
      // Black's table is White's with the ranks flipped and the sign reversed. s ^ 56 turns a8
      // (56) into a1 (0), so White's -135 for a knight on a8 becomes +135 for a black knight on
      // a1.
      EXPECT_EQ(pst_default.opening[i + 1][s], -pst_default.opening[i][s ^ 56]);
      EXPECT_EQ(pst_default.endgame[i + 1][s], -pst_default.endgame[i][s ^ 56]);
    }
  }
  auto start = board_from(START_FEN);
  EXPECT_EQ(start->pst_opening, 0);
  EXPECT_EQ(start->pst_endgame, 0);
}

TEST_F(Tables, PieceSquareWeights) {
  EXPECT_EQ(eval_weight(100), 256);
  // Percentages become 256ths: 50 * 256 / 100 = 128.
  EXPECT_EQ(eval_weight(50), 128);
  EXPECT_EQ(eval_weight(400), 1024);
  EXPECT_EQ(eval_weight(0), 0);

  int opening[12][64], endgame[12][64];
  std::memcpy(opening, pst_default.opening, sizeof(opening));
  std::memcpy(endgame, pst_default.endgame, sizeof(endgame));

  option_store(test_engine(), "King Safety", "0");
  option_store(test_engine(), "Piece Activity", "0");
  option_store(test_engine(), "Pawn Structure", "0");
  pst_from_options();
  for (int i = 0; i < 12; i++) {
    for (int s = 0; s < 64; s++) {
      // With all three weights at zero nothing may remain, which shows that no entry escapes the
      // weights.
      EXPECT_EQ(built.opening[i][s], 0);
      EXPECT_EQ(built.endgame[i][s], 0);
    }
  }

  option_store(test_engine(), "King Safety", "400");
  option_store(test_engine(), "Piece Activity", "400");
  option_store(test_engine(), "Pawn Structure", "400");
  pst_from_options();
  for (int i = 0; i < 12; i++) {
    for (int s = 0; s < 64; s++) {
      EXPECT_EQ(built.opening[i][s], 4 * opening[i][s]);
      EXPECT_EQ(built.endgame[i][s], 4 * endgame[i][s]);
    }
  }

  // Values outside 0..400 are held to the range, as elsewhere in the evaluation.
  option_store(test_engine(), "King Safety", "-50");
  option_store(test_engine(), "Piece Activity", "100000000");
  option_store(test_engine(), "Pawn Structure", "100000000");
  pst_from_options();
  for (int i = 0; i < 12; i++) {
    for (int s = 0; s < 64; s++) {
      // King Safety is held at 0 here and the other two at 400. Just the opening rows of the two
      // kings, 10 and 11, vanish; the kings' endgame rows still grow fourfold, so they do not
      // depend on King Safety.
      const bool king_opening = i >= KING;
      EXPECT_EQ(built.opening[i][s], king_opening ? 0 : 4 * opening[i][s]);
      EXPECT_EQ(built.endgame[i][s], 4 * endgame[i][s]);
    }
  }

  // Halved weights truncate toward zero on both signs.
  option_store(test_engine(), "King Safety", "100");
  option_store(test_engine(), "Piece Activity", "50");
  pst_from_options();
  // -135 * 128 / 256 is -67.5 and becomes -67, where an arithmetic right shift would give -68. For
  // d4, 15 gives 7.5 and becomes 7.
  EXPECT_EQ(built.opening[KNIGHT][square64("a8")], -67);
  EXPECT_EQ(built.opening[KNIGHT][square64("d4")], 7);

  // The options belong to the engine from test_engine(), not to this fixture, so they are set back
  // to 100 at the end. The rebuilt tables must then equal the defaults byte for byte.
  option_store(test_engine(), "King Safety", "100");
  option_store(test_engine(), "Piece Activity", "100");
  option_store(test_engine(), "Pawn Structure", "100");
  pst_from_options();
  EXPECT_EQ(std::memcmp(opening, built.opening, sizeof(opening)), 0);
  EXPECT_EQ(std::memcmp(endgame, built.endgame, sizeof(endgame)), 0);
}

} // namespace
