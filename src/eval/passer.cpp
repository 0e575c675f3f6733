// Passed-pawn terms; the pawn table says which files hold passers.
#include "eval/passer.h"

#include "board/move.h"
#include "board/see.h"
#include "board/tables.h"

namespace {

// Base values before the king distances.
enum { UNSTOPPABLE = 920, FREE_PASSER = 180, BLOCKED_PASSER = 120 };

// True when a piece of the colour (king included) stands ahead of the pawn on its file.
bool piece_ahead(const Board* board, int colour, int pawn, int row) {
  const int x = square_file(pawn);
  for (const int* p = board->piece_list[colour]; *p != 0; p++) {
    // The list holds board squares while row is relative, so the rank is flipped first; for black,
    // ahead means toward rank 1.
    if (square_file(*p) == x && (square_rank(*p) ^ rank_flip[colour]) > row) return true;
  }
  return false;
}

} // namespace

// The pawn entry depends on pawns alone, so what needs kings, pieces or the side to move is worked
// out here on every call.
void eval_passers(const EvalParams* params, const Board* board, const PawnInfo* pawns, EvalScore* score) {
  int opening[2] = {0, 0};
  int endgame[2] = {0, 0};
  for (int c = 0; c < 2; c++) {
    int files = pawns->passed_files[c];
    if (files == 0) continue;
    const int other = c ^ 1;
    const int king = board->piece_list[c][0];
    const int other_king = board->piece_list[other][0];
    const bool defender_bare = board->piece_count[other] == 1;
    for (; files != 0; files &= files - 1) {
      const int x = mask_first[files];
      // A pawn with another pawn ahead on its file is not marked passed, so the marked one is the
      // file's most advanced.
      const int row = mask_last[board->pawn_files[c][x]]; // the leading pawn
      const int pawn = (row ^ rank_flip[c]) << 4 | x;
      const int f = rank_factor[row];
      const int front = pawn + pawn_step[c];
      const int queening = (ROW_EIGHTH ^ rank_flip[c]) << 4 | x;
      opening[c] += 10 + (60 * f + 128) / 256;

      endgame[c] += 20;
      if (f == 0) continue; // the endgame bonus below is scaled by f: nothing to add

      int base = 0;
      if (defender_bare) {
        const int start = row == ROW_SECOND ? front : pawn;
        // The defender having the move costs the pawn one tempo. A pawn three steps from queening
        // beats a king four away with its own side to move (3 < 4), but not with the defender to
        // move (4 < 4).
        const int run = distance_between(start, queening) + (board->side_to_move == other ? 1 : 0);
        if (!piece_ahead(board, c, pawn, row)) {
          if (run < distance_between(other_king, queening)) base = UNSTOPPABLE;
        }
        // An own king on the file fails the test above, yet next to both pawn and queening square
        // it escorts the pawn home. On a rook file a king in front of its pawn blocks it, hence
        // the exception.
        if (base == 0 && distance_between(king, queening) <= 1 && distance_between(king, pawn) <= 1 &&
            !(square_file(king) == x && (x == 4 || x == 11))) {
          base = UNSTOPPABLE;
        }
      }
      if (base == 0) {
        base = board->square[front] == EMPTY && see_not_losing(move_make(pawn, front), board) ? FREE_PASSER
                                                                                              : BLOCKED_PASSER;
      }
      // With a free passer on the sixth rank, own king 1 and enemy king 4 from the front square:
      // 180 - 5 + 80 = 255, scaled by 154/256 to 153.
      const int bonus = base - 5 * distance_between(king, front) + 20 * distance_between(other_king, front);
      if (bonus > 0) endgame[c] += (bonus * f + 128) / 256;
    }
  }
  score->opening += (opening[WHITE] - opening[BLACK]) * params->passed_weight / 256;
  score->endgame += (endgame[WHITE] - endgame[BLACK]) * params->passed_weight / 256;
}
