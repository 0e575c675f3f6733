// Piece activity, king safety, patterns and passed pawns, one component at a time.
#include <gtest/gtest.h>

#include "eval/passer.h"
#include "eval/pieces.h"
#include "test_eval_helpers.h"

namespace {

struct Tables {
  MaterialInfo material;
  PawnInfo pawns;
};

Tables tables_of(const Board* board) {
  Tables t;
  material_compute(test_eval()->params, &t.material, board);
  pawn_compute(test_eval()->params, &t.pawns, board);
  return t;
}

EvalScore pieces_of(const char* fen) {
  const Board* board = eval_test_board(fen);
  const Tables t = tables_of(board);
  EvalScore score = {0, 0};
  eval_pieces(test_eval()->params, board, &t.material, &t.pawns, &score);
  return score;
}

EvalScore king_of(const char* fen) {
  const Board* board = eval_test_board(fen);
  const Tables t = tables_of(board);
  EvalScore score = {0, 0};
  eval_king(test_eval()->params, board, &t.material, &t.pawns, &score);
  return score;
}

EvalScore passers_of(const char* fen) {
  const Board* board = eval_test_board(fen);
  const Tables t = tables_of(board);
  EvalScore score = {0, 0};
  eval_passers(test_eval()->params, board, &t.pawns, &score);
  return score;
}

EvalScore patterns_of(const char* fen) {
  EvalScore score = {0, 0};
  eval_patterns(eval_test_board(fen), &score);
  return score;
}

struct ScoreCase {
  const char* fen;
  int opening, endgame;
};

void expect_cases(const ScoreCase* cases, int count, EvalScore (*component)(const char*)) {
  for (int i = 0; i < count; i++) {
    SCOPED_TRACE(cases[i].fen);
    const EvalScore score = component(cases[i].fen);
    EXPECT_EQ(score.opening, cases[i].opening);
    EXPECT_EQ(score.endgame, cases[i].endgame);
  }
}

TEST(EvalPieces, MobilityFilesOutpostsAndSeventhRank) {
  const ScoreCase cases[] = {
      // Knight a1 with b3 and c2 free: M = 2 - 4.
      {"4k3/8/8/8/8/8/8/N3K3 w - - 0 1", -8, -8},
      // Bishop d4 on empty diagonals: 13 squares, M = 7.
      {"4k3/8/8/8/3B4/8/8/4K3 w - - 0 1", 35, 35},
      // An own pawn ends a ray and counts 0, an enemy man counts 1.
      {"4k3/8/8/8/3B4/4P3/8/4K3 w - - 0 1", 20, 20},
      {"4k3/8/8/8/3B4/4p3/8/4K3 w - - 0 1", 25, 25},
      // Rook e1 (M = 3) on an open file, the enemy king on the same file and its
      // king-safety flag set (white has a queen and a rook): -10 + 10 + 10 + 20
      // beyond the mobility; the queen on a1 adds M = 4.
      {"4k3/8/8/8/8/8/8/Q3RK2 b - - 0 1", (2 * 3 - 10 + 20 + 20) + 4, (4 * 3 - 10 + 20) + 8},
      // Without the queen: no king-file bonus; the rook's ray now runs to a1 (M = 4).
      {"4k3/8/8/8/8/8/8/4RK2 b - - 0 1", 2 * 4 - 10 + 20, 4 * 4 - 10 + 20},
      // Semi-open file: an enemy pawn on it (and the ray one square shorter).
      {"4k3/4p3/8/8/8/8/8/4RK2 w - - 0 1", 2 * 3 - 10 + 10, 4 * 3 - 10 + 10},
      // Rook a7 (M = 7) on the seventh with the enemy king on its first rank.
      {"6k1/R7/8/8/8/8/8/4K3 w - - 0 1", 4 + 20 + 20, 18 + 20 + 40},
      {"8/R7/6k1/8/8/8/8/4K3 w - - 0 1", 4 + 20, 18 + 20},
      // Black rook on its seventh (M = 6, open file): the white pawn on a2 alone
      // earns the bonus.
      {"4k3/8/8/8/8/6K1/P3r3/8 b - - 0 1", -(2 + 20 + 20), -(14 + 20 + 40)},
      {"4k3/8/8/8/8/6K1/4r3/8 b - - 0 1", -(2 + 20), -(14 + 20)},
      // Queen a7 (M = -13 + 21) on the seventh: +10 / +20.
      {"4k3/Q7/8/8/8/8/8/4K3 w - - 0 1", 8 + 10, 16 + 20},
      // Knight e5 supported by d4 and f4: 2 x 10 on top of M = 4.
      {"4k3/8/8/4N3/3P1P2/8/8/4K3 w - - 0 1", 16 + 20, 16 + 20},
      {"4k3/8/8/4N3/3P4/8/8/4K3 w - - 0 1", 16 + 10, 16 + 10},
      // Black mirrors white.
      {"4k3/8/8/3p1p2/4n3/8/8/4K3 b - - 0 1", -36, -36},
  };
  expect_cases(cases, sizeof(cases) / sizeof(cases[0]), pieces_of);
}

TEST(EvalKing, ShelterStormAndCastlingAlternatives) {
  const struct {
    const char* fen;
    int colour;
    int other_value; // enemy piece value for the alternative scaling
    int penalty;
  } cases[] = {
      // Full shelter on g1: 0 becomes 11.
      {"4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1", WHITE, 0, 11},
      // The start: e1 with both castling alternatives, each 11.
      {START_FEN, WHITE, 3300, 11},
      {START_FEN, BLACK, 3300, 11},
      // A black pawn on h4 (its fifth rank) storms: +30.
      {"4k3/8/8/8/7p/8/5PPP/6K1 w - - 0 1", WHITE, 0, 41},
      {"4k3/8/8/8/8/7p/5PPP/6K1 w - - 0 1", WHITE, 0, 71},
      {"4k3/8/8/7p/8/8/5PPP/6K1 w - - 0 1", WHITE, 0, 21},
      // A storming pawn that has passed its sixth rank counts nothing; h-file open: 36.
      {"4k3/8/8/8/8/8/5PPp/6K1 w - - 0 1", WHITE, 0, 36},
      // Pawns below the king do not shelter it: 2 x 36 + 36 + 36.
      {"4k3/8/8/8/8/6K1/5PPP/8 w - - 0 1", WHITE, 0, 144},
      // e1 with the short castling right: (108 + 11) / 2.
      {"4k3/8/8/8/8/8/5PPP/4K2R w K - 0 1", WHITE, 0, 59},
      // Bare king against a full set of pieces: 144 x 206 / 100.
      {"rnbqkbnr/8/8/8/8/8/8/6K1 w - - 0 1", WHITE, 3300, 296},
      // Black's king mirrors white's.
      {"6k1/5ppp/8/7P/8/8/8/4K3 b - - 0 1", BLACK, 0, 41},
      // A file edge: the king on h1 looks at the g and h files only.
      {"4k3/8/8/8/8/8/6PP/7K w - - 0 1", WHITE, 0, 11},
      {"4k3/8/8/8/8/8/6P1/7K w - - 0 1", WHITE, 0, 72},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    const Board* board = eval_test_board(c.fen);
    const Tables t = tables_of(board);
    EXPECT_EQ(king_shelter_penalty(test_eval()->params, board, &t.pawns, c.colour, c.other_value), c.penalty);
  }
}

TEST(EvalKing, AttackersOfTheKingZone) {
  const struct {
    const char* fen;
    int penalty;
  } cases[] = {
      {"7k/8/8/8/3q4/8/8/6K1 w - - 0 1", 0},      // a queen alone: factor 0
      {"5r1k/8/8/8/3q4/8/8/6K1 w - - 0 1", 60},   // queen and rook: 20 x 6 x 128 / 256
      {"5r1k/8/8/8/3q4/4P3/8/6K1 w - - 0 1", 0},  // the queen's diagonal is blocked
      {"7k/8/8/8/3q1n2/8/8/6K1 w - - 0 1", 50},   // queen and knight
      {"5r1k/8/8/8/3q4/7n/8/6K1 w - - 0 1", 105}, // three: 20 x 7 x 192 / 256
      {"5r1k/8/8/8/3q1n2/8/8/6K1 w - - 0 1", 50}, // the knight blocks the rook's file
      {"r6k/8/8/8/8/8/8/6K1 w - - 0 1", 0},       // a rook far off on the a-file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    EXPECT_EQ(king_attack_penalty(eval_test_board(c.fen), WHITE), c.penalty);
  }
}

TEST(EvalKing, BlackKingZoneMirrorsWhite) {
  // A queen next to the king on its first rank, and a rook on its second.
  EXPECT_EQ(king_attack_penalty(eval_test_board("7k/8/8/8/8/8/r7/4Kq2 w - - 0 1"), WHITE), 60);
  EXPECT_EQ(king_attack_penalty(eval_test_board("4kQ2/R7/8/8/8/8/8/7K b - - 0 1"), BLACK), 60);
}

TEST(EvalKing, OnlyKingsFacingAQueenAndAnotherPieceAreScored) {
  // Black has queen and rook: white's king is scored (shelter 144 + attack 60), opening only.
  EXPECT_EQ(king_of("5r1k/8/8/8/3q4/8/8/6K1 w - - 0 1").opening, -(144 + 60));
  EXPECT_EQ(king_of("5r1k/8/8/8/3q4/8/8/6K1 w - - 0 1").endgame, 0);
  // A queen alone does not switch king safety on.
  EXPECT_EQ(king_of("7k/8/8/8/3q4/8/8/6K1 w - - 0 1").opening, 0);
}

TEST(EvalPatterns, TrappedAndBlockedPieces) {
  const ScoreCase cases[] = {
      {START_FEN, 0, 0},
      {"4k3/B7/1p6/8/8/8/8/4K3 w - - 0 1", -100, -100},
      {"1B2k3/2p5/8/8/8/8/8/4K3 w - - 0 1", -100, -100},
      {"4k3/7B/6p1/8/8/8/8/4K3 w - - 0 1", -100, -100},
      {"4k3/B6B/1p4p1/8/8/8/8/4K3 w - - 0 1", -200, -200},
      {"4k3/8/8/8/8/1P6/b7/4K3 w - - 0 1", 100, 100},
      {"4k3/8/8/8/8/8/5P2/4K1b1 w - - 0 1", 100, 100},
      {"4k3/8/B7/1p6/8/8/8/4K3 w - - 0 1", -50, -50},
      {"4k3/8/8/8/6P1/7b/8/4K3 w - - 0 1", 50, 50},
      {"4k3/8/8/8/8/3N4/3P4/2B1K3 w - - 0 1", -50, 0},
      {"4k3/8/8/8/8/3p4/3P4/2B1K3 w - - 0 1", -50, 0},
      {"4k3/8/8/8/8/8/3P4/2B1K3 w - - 0 1", 0, 0},
      {"2b1k3/3p4/3N4/8/8/8/8/4K3 b - - 0 1", 50, 0},
      {"4k3/8/8/8/8/8/8/RK6 w - - 0 1", -50, 0},
      {"4k3/8/8/8/8/8/7R/5K2 w - - 0 1", -50, 0},
      {"rk6/8/8/8/8/8/8/4K3 w - - 0 1", 50, 0},
      {"5rk1/8/8/8/8/8/8/4K3 w - - 0 1", 0, 0},
      {"6kr/8/8/8/8/8/8/4K3 w - - 0 1", 50, 0},
  };
  expect_cases(cases, sizeof(cases) / sizeof(cases[0]), patterns_of);
}

TEST(EvalPassers, FreePathKingDistancesAndRunners) {
  const ScoreCase cases[] = {
      // e7 free, e8 not attacked: J = 180, B = 180 - 10 + 140.
      {"8/4P3/4K3/8/8/8/8/k6r w - - 0 1", 70, 20 + 310},
      // A black piece on e8: J = 120.
      {"4n3/4P3/4K3/8/8/8/8/k6r w - - 0 1", 70, 20 + 250},
      // The same for black, mirrored.
      {"K6R/8/8/8/8/4k3/4p3/8 b - - 0 1", -70, -(20 + 310)},
      // Bare defender, a5 outruns the king on h8: J = 920, B = 920 - 25 + 140.
      {"7k/8/8/P7/8/8/8/4K3 b - - 0 1", 28, 20 + 311},
      // The defender on e7 wins the race only when it is to move.
      {"8/4k3/8/P7/8/8/8/4K3 w - - 0 1", 28, 20 + 293},
      {"8/4k3/8/P7/8/8/8/4K3 b - - 0 1", 28, 20 + 71},
      // The race fails, the escort rule holds: B = 920 - 5 + 60 on the sixth.
      {"3k4/1K6/P7/8/8/8/8/8 b - - 0 1", 46, 20 + 587},
      // King on a7: ahead of the pawn and on the rook file, a6-a7 blocked: J = 120.
      {"3k4/K7/P7/8/8/8/8/8 b - - 0 1", 46, 20 + 108},
      // Second and third ranks: 10 and 20, nothing scaled.
      {"7k/8/8/8/8/8/P7/4K3 b - - 0 1", 10, 20},
      {"7k/8/8/8/8/P7/8/4K3 b - - 0 1", 10, 20},
      // No passer.
      {"4k3/4p3/8/8/8/8/4P3/4K3 w - - 0 1", 0, 0},
  };
  expect_cases(cases, sizeof(cases) / sizeof(cases[0]), passers_of);
}

TEST(EvalPassers, UnsafePushUsesTheExchange) {
  // e6 is attacked by the black rook and defended by nothing: J = 120.
  // d_own = dist(e1, e6) = 5, d_opp = dist(a8, e6) = 4: B = 120 - 25 + 80 = 175; f(e5) = 77.
  EXPECT_EQ(passers_of("k7/8/r7/4P3/8/8/8/4K3 w - - 0 1").endgame, 20 + (175 * 77 + 128) / 256);
  // Defended by the king on d5 it is safe: J = 180.
  EXPECT_EQ(passers_of("k7/8/r7/3KP3/8/8/8/8 w - - 0 1").endgame, 20 + ((180 - 5 + 80) * 77 + 128) / 256);
}

} // namespace
