// Doubled, isolated, backward and candidate pawns, passed files and the
// single-file pawn group, on 8-bit rank sets per file.
#include "eval/pawn.h"

#include <cerrno>
#include <cstring>

#include "base/util.h"
#include "board/tables.h"
#include "eval/eval.h"

// Nonzero from the relative fourth rank (row 7) to the seventh (row 10), roughly 10, 30, 60 and
// 100 percent.
const int rank_factor[16] = {0, 0, 0, 0, 0, 0, 0, 26, 77, 154, 256, 0, 0, 0, 0, 0};

namespace {

// Shelter term of one file: 0 for a pawn on the second rank, 36 for none.
inline int shelter_term(int lowest_row) {
  // Third rank: d = 5, term 11. An empty file must arrive as ROW_EIGHTH to give 36.
  const int d = ROW_EIGHTH - lowest_row;
  return 36 - d * d;
}

// The row is relative to the storming side, so 9 is a pawn on the king's third rank.
inline int storm_term(int row) {
  switch (row) {
  case 7: return 10;
  case 8: return 30;
  case 9: return 60;
  default: return 0;
  }
}

// Opening and endgame values of the structure terms, own point of view.
enum {
  DOUBLED_OPENING = -10,
  DOUBLED_ENDGAME = -20,
  ISOLATED_OPEN_OPENING = -20,
  ISOLATED_OPENING = -10,
  ISOLATED_ENDGAME = -20,
  BACKWARD_OPEN_OPENING = -16,
  BACKWARD_OPENING = -8,
  BACKWARD_ENDGAME = -10,
  CANDIDATE_OPENING_BASE = 5,
  CANDIDATE_OPENING_SCALED = 50,
  CANDIDATE_ENDGAME_BASE = 10,
  CANDIDATE_ENDGAME_SCALED = 100,
};

// Works in the colour's relative rows, so one set of tests serves both sides. The flags, passed
// files and file mask are ORed in and must start at zero.
void score_colour(const Board* board, int colour, PawnInfo* info, int* opening, int* endgame, int* file_mask) {
  const int other = colour ^ 1;
  const int* mine = board->pawn_files[colour];
  const int* theirs = board->pawn_files[other];
  int op = 0;
  int eg = 0;
  for (const int* p = board->pawn_list[colour]; *p != 0; p++) {
    const int square = *p;
    const int x = square_file(square);
    const int r = square_rank(square) ^ rank_flip[colour];
    const int own = mine[x];
    // A rook pawn reads index 3 or 12 here; those margin files must stay empty for the isolation
    // test to hold.
    const int left = mine[x - 1];
    const int right = mine[x + 1];
    // Enemy sets are stored in the enemy's rows; reversed, "above r" means ahead of this pawn for
    // both colours.
    const int enemy_left = mask_reverse[theirs[x - 1]];
    const int enemy_right = mask_reverse[theirs[x + 1]];
    const int neighbours = left | right;
    const int enemy_neighbours = enemy_left | enemy_right;
    const int file_pawns = own | mask_reverse[theirs[x]];

    *file_mask |= 1 << (x - 4);
    if (r == ROW_SECOND) info->pawn_flags[colour] |= PAWN_ON_SECOND_RANK;

    // The pawn in front carries the penalty, so two pawns on a file pay once and three pay twice.
    const bool doubled = (own & bits_below[r]) != 0;
    const bool isolated = neighbours == 0;
    bool backward = false;
    if (!isolated) {
      // A neighbour level or behind can still support the pawn. Past this test all neighbours are
      // ahead, and the question is whether one move brings the pawn level with one.
      if (neighbours & bits_at_or_below[r]) {
        backward = false;
      } else if (neighbours & bit_next[r]) {
        // One step is enough: it fails if a pawn of either colour stands there or an enemy pawn on
        // a neighbouring file is close enough to hit the pawn before or after it.
        backward = (file_pawns & bit_next[r]) || (enemy_neighbours & bits_next2[r]);
      } else if (r == ROW_SECOND && (neighbours & bit_at[r + 2])) {
        // Same test for the double step, with one more row to cover.
        backward = (file_pawns & bits_next2[r]) || (enemy_neighbours & bits_next3[r]);
      } else {
        backward = true;
      }
    }
    const bool open = (file_pawns & bits_above[r]) == 0;
    // Own pawns ahead also spoil open, so a file yields at most one passed pawn, which
    // eval_passers relies on.
    const bool passed = open && (enemy_neighbours & bits_above[r]) == 0;
    bool candidate = false;
    if (open && !passed) {
      // Support and stoppers weigh the whole way ahead, helpers and levers the pawn's present
      // square. White e5 and d4 against black d7 gives 1 - 1 and 1 - 0, so e5 is a candidate.
      const int support = mask_count[left & bits_at_or_below[r]] + mask_count[right & bits_at_or_below[r]];
      const int stoppers = mask_count[enemy_left & bits_above[r]] + mask_count[enemy_right & bits_above[r]];
      const int helpers = mask_count[left & bit_at[r - 1]] + mask_count[right & bit_at[r - 1]];
      const int levers = mask_count[enemy_left & bit_at[r + 1]] + mask_count[enemy_right & bit_at[r + 1]];
      candidate = support - stoppers >= 0 && helpers - levers >= 0;
    }
    if (passed) info->passed_files[colour] |= (uint8_t)(1 << (x - 4));

    if (doubled) {
      op += DOUBLED_OPENING;
      eg += DOUBLED_ENDGAME;
    }
    if (isolated) {
      op += open ? ISOLATED_OPEN_OPENING : ISOLATED_OPENING;
      eg += ISOLATED_ENDGAME;
    } else if (backward) {
      op += open ? BACKWARD_OPEN_OPENING : BACKWARD_OPENING;
      eg += BACKWARD_ENDGAME;
    }
    if (candidate) {
      const int f = rank_factor[r];
      // On the fifth rank f = 77, giving 5 + 15 in the opening and 10 + 30 in the endgame.
      op += CANDIDATE_OPENING_BASE + (CANDIDATE_OPENING_SCALED * f + 128) / 256;
      eg += CANDIDATE_ENDGAME_BASE + (CANDIDATE_ENDGAME_SCALED * f + 128) / 256;
    }
  }
  *opening = op;
  *endgame = eg;
}

int single_file_pawn(const Board* board, int colour, int file_mask) {
  // Rejects no pawns, then more than one file: clearing the lowest bit must leave nothing.
  if (file_mask == 0 || (file_mask & (file_mask - 1)) != 0) return 0;
  const int x = mask_first[file_mask]; // the column, 4..11
  const int own = board->pawn_files[colour][x];
  const int rearmost = mask_first[own];
  const int* theirs = board->pawn_files[colour ^ 1];
  const int enemy_neighbours = mask_reverse[theirs[x - 1]] | mask_reverse[theirs[x + 1]];
  // Tested from the rearmost pawn, so an enemy neighbour ahead of any pawn in the group rejects
  // it.
  if (enemy_neighbours & bits_above[rearmost]) return 0;
  // A leading pawn on e4 gives 7 << 4 | 8 = 120. The column is at least 4, so a real result cannot
  // be mistaken for 0.
  return mask_last[own] << 4 | x;
}

} // namespace

// The king's own file counts twice for shelter but once for storm. row_mask limits own pawns, not
// the enemy's.
void pawn_shelter_storm(const Board* board, int colour, int column, int row_mask, int* shelter, int* storm) {
  const int x = column;
  const int* own = board->pawn_files[colour];
  const int* theirs = board->pawn_files[colour ^ 1];
  int sh = 2 * shelter_term(mask_first[own[x] & row_mask]);
  int st = storm_term(mask_last[theirs[x]]);
  // A file off the board must be skipped, since its empty set would add 36 as if the shelter were
  // missing.
  if (x > 4) {
    sh += shelter_term(mask_first[own[x - 1] & row_mask]);
    st += storm_term(mask_last[theirs[x - 1]]);
  }
  if (x < 11) {
    sh += shelter_term(mask_first[own[x + 1] & row_mask]);
    st += storm_term(mask_last[theirs[x + 1]]);
  }
  *shelter = sh;
  *storm = st;
}

void pawn_compute(const EvalParams* params, PawnInfo* info, const Board* board) {
  // score_colour ORs into the entry, so clearing comes first.
  std::memset(info, 0, sizeof(*info));
  int opening[2];
  int endgame[2];
  int file_mask[2] = {0, 0};
  for (int c = 0; c < 2; c++) score_colour(board, c, info, &opening[c], &endgame[c], &file_mask[c]);
  info->opening_score = (int16_t)((opening[WHITE] - opening[BLACK]) * params->pawn_weight / 256);
  info->endgame_score = (int16_t)((endgame[WHITE] - endgame[BLACK]) * params->pawn_weight / 256);
  // Needs the file masks filled by the score_colour loop above.
  for (int c = 0; c < 2; c++) info->single_file_pawn[c] = (uint8_t)single_file_pawn(board, c, file_mask[c]);
  // pawn_shelter_storm with all rows, each file's terms taken once.
  for (int c = 0; c < 2; c++) {
    // Slots 0 and 9 stay zero, so the edge files need no tests below.
    int gain[10] = {0};  // per file + 1: what the file's own pawns give, 36 - shelter term
    int storm[10] = {0}; // per file + 1
    for (int f = 1; f <= 8; f++) {
      gain[f] = 36 - shelter_term(mask_first[board->pawn_files[c][f + 3]]);
      storm[f] = storm_term(mask_last[board->pawn_files[c ^ 1][f + 3]]);
    }
    for (int f = 1; f <= 8; f++) {
      // Intact pawns on f2, g2 and h2 give the g-file 2 * 36 + 36 + 36 = 144, cancelling its bare
      // shelter of 144.
      info->back_shelter_gain[c][f - 1] = (uint8_t)(2 * gain[f] + gain[f - 1] + gain[f + 1]); // at most 144
      info->back_storm[c][f - 1] = (uint8_t)(storm[f] + storm[f - 1] + storm[f + 1]);         // at most 180
    }
  }
}
