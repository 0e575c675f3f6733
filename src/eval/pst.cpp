// Piece-square tables from the activity, king-safety and pawn-structure weights.
#include "eval/pst.h"

#include "eval/eval.h"

namespace {

// By file a..h or by rank 1..8.
const int pawn_file[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
const int knight_centre[8] = {-4, -2, 0, 1, 1, 0, -2, -4};
const int knight_rank[8] = {-2, -1, 0, 1, 2, 3, 2, 1};
const int bishop_centre[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
const int rook_file[8] = {-2, -1, 0, 1, 1, 0, -1, -2};
const int queen_centre[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
const int king_centre[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
const int king_file[8] = {3, 4, 2, 0, 0, 2, 4, 3};
const int king_rank[8] = {1, 0, -2, -3, -4, -5, -6, -7};

// 12-piece indexes of the white kinds.
enum { PAWN12 = 0, KNIGHT12 = 2, BISHOP12 = 4, ROOK12 = 6, QUEEN12 = 8, KING12 = 10 };

// A weight of 256 leaves the value as it is. The division truncates towards zero, so a bonus and a
// penalty of equal size stay equal: 5 and -5 at weight 128 become 2 and -2.
int scale(int value, int weight) { return value * weight / 256; }

} // namespace

// Adding 50 before the division rounds a non-negative percentage to the nearest step: 100 gives
// 256 and 33 gives 84.
int eval_weight(int percent) { return (percent * 256 + 50) / 100; }

void eval_build_pst(PstTable* pst, const EvalWeights* weights) {
  const int activity = eval_weight(weights->piece_activity);
  const int king_safety = eval_weight(weights->king_safety);
  const int pawn_structure = eval_weight(weights->pawn_structure);

  // The pawn and rook endgame entries are not filled below, so this clearing is what makes them
  // zero.
  for (int i = 0; i < 12; i++) {
    for (int s = 0; s < 64; s++) {
      pst->opening[i][s] = 0;
      pst->endgame[i][s] = 0;
    }
  }

  for (int s = 0; s < 64; s++) {
    const int f = s & 7;
    const int r = s >> 3;
    const bool main_diagonal = f == r || f + r == 7;

    int pawn = 5 * pawn_file[f];
    // At full weight a pawn on e4 gets 5 for its file and 20 here, 25 in all.
    if (f == 3 || f == 4) {
      if (r == 2 || r == 4) pawn += 10;
      if (r == 3) pawn += 20;
    }
    pst->opening[PAWN12][s] = scale(pawn, pawn_structure);

    int knight = 5 * (knight_centre[f] + knight_centre[r]) + 5 * knight_rank[r];
    if (r == 7 && (f == 0 || f == 7)) knight -= 100;
    pst->opening[KNIGHT12][s] = scale(knight, activity);
    pst->endgame[KNIGHT12][s] = scale(5 * (knight_centre[f] + knight_centre[r]), activity);

    int bishop = 2 * (bishop_centre[f] + bishop_centre[r]);
    if (r == 0) bishop -= 10;
    if (main_diagonal) bishop += 4;
    pst->opening[BISHOP12][s] = scale(bishop, activity);
    pst->endgame[BISHOP12][s] = scale(3 * (bishop_centre[f] + bishop_centre[r]), activity);

    pst->opening[ROOK12][s] = scale(3 * rook_file[f], activity);

    pst->opening[QUEEN12][s] = scale(r == 0 ? -5 : 0, activity);
    pst->endgame[QUEEN12][s] = scale(4 * (queen_centre[f] + queen_centre[r]), activity);

    // The two phases pull the king opposite ways and use different weights. At full weight g1
    // scores 50 in the opening and -48 in the endgame, e4 scores -30 and 24.
    pst->opening[KING12][s] = scale(10 * (king_file[f] + king_rank[r]), king_safety);
    pst->endgame[KING12][s] = scale(12 * (king_centre[f] + king_centre[r]), activity);
  }

  // Black mirrors white by rank and counts against it, so sums stay white's view.
  for (int i = 0; i < 12; i += 2) {
    // The xor with 56 flips the rank and keeps the file: a black pawn on e5 (36) takes the negated
    // value of white's e4 (28). White's entries must be complete by now.
    for (int s = 0; s < 64; s++) {
      pst->opening[i + 1][s] = -pst->opening[i][s ^ 56];
      pst->endgame[i + 1][s] = -pst->endgame[i][s ^ 56];
    }
  }
}
