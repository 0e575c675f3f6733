// Attack tables by square difference, the attacked test and the pin test.
#include "board/attack.h"

#include "board/tables.h"

// Squares are 16 * row + column with rows and columns 4 to 11, so two squares differ by at most 7
// * 16 + 7 = 119, and d + 119 runs from 0 to 238.
int delta_mask[239];
int delta_step[239];
int delta_line_step[239];
int step_mask[35];

int king_zone_kind[256];
int king_zone_count[4][239];
int king_zone_steps[4][239][4];

namespace {

// Follows each ray from `from` as if the board were empty and records its first cell next to the
// king; the break leaves out later cells of that ray.
void king_zone_walk(int kind, const int* steps, int king, int from) {
  for (const int* step = steps; *step != 0; step++) {
    for (int t = from + *step; square_is_on_board(t); t += *step) {
      if (distance_between(t, king) == 1) {
        king_zone_add(kind, king - from, t - from);
        break;
      }
    }
  }
}

} // namespace

void attack_build_tables() {
  for (int i = 0; i < 239; i++) {
    delta_mask[i] = 0;
    delta_step[i] = 0;
    delta_line_step[i] = 0;
  }
  for (int i = 0; i < 35; i++) step_mask[i] = 0;

  // The difference is target minus origin: black pawns capture toward lower rows, white ones
  // toward higher rows.
  delta_mask[-17 + 119] |= PIECE_BLACK_PAWN_FLAG;
  delta_mask[-15 + 119] |= PIECE_BLACK_PAWN_FLAG;
  delta_mask[+15 + 119] |= PIECE_WHITE_PAWN_FLAG;
  delta_mask[+17 + 119] |= PIECE_WHITE_PAWN_FLAG;

  // A knight's step is its whole jump, so attack_reaches arrives in one step. delta_line_step
  // stays 0 here, as a jump makes no line to pin along.
  for (const int* k = knight_steps; *k != 0; k++) {
    delta_step[*k + 119] = *k;
    delta_mask[*k + 119] |= PIECE_KNIGHT_FLAG;
  }
  const int* const slider_steps[2] = {bishop_steps, rook_steps};
  const int slider_flag[2] = {PIECE_BISHOP_FLAG, PIECE_ROOK_FLAG};
  for (int k = 0; k < 2; k++) {
    for (const int* s = slider_steps[k]; *s != 0; s++) {
      step_mask[*s + 17] |= slider_flag[k];
      for (int n = 1; n <= 7; n++) {
        delta_mask[n * *s + 119] |= slider_flag[k];
        delta_step[n * *s + 119] = *s;
        delta_line_step[n * *s + 119] = *s;
      }
    }
  }
  // Only the flag is needed: the slider loop has stored the step to a neighbour at n = 1.
  for (const int* s = king_steps; *s != 0; s++) delta_mask[*s + 119] |= PIECE_KING_FLAG;

  for (int p = 0; p < 256; p++) king_zone_kind[p] = -1;
  for (int colour = 0; colour < 2; colour++) {
    king_zone_kind[WHITE_KNIGHT + colour] = 0;
    king_zone_kind[WHITE_BISHOP + colour] = 1;
    king_zone_kind[WHITE_ROOK + colour] = 2;
    king_zone_kind[WHITE_QUEEN + colour] = 3;
  }
  for (int kind = 0; kind < 4; kind++) {
    for (int d = 0; d < 239; d++) {
      king_zone_count[kind][d] = 0;
      for (int i = 0; i < 4; i++) king_zone_steps[kind][d][i] = 0;
    }
  }
  for (int king = 0; king < 256; king++) {
    if (!square_is_on_board(king)) continue;
    for (int from = 0; from < 256; from++) {
      if (!square_is_on_board(from)) continue;
      for (const int* step = knight_steps; *step != 0; step++) {
        const int t = from + *step;
        if (square_is_on_board(t) && distance_between(t, king) == 1) king_zone_add(0, king - from, t - from);
      }
      king_zone_walk(1, bishop_steps, king, from);
      king_zone_walk(2, rook_steps, king, from);
      king_zone_walk(3, queen_steps, king, from);
    }
  }
  // king_zone_add keeps at most two offsets, so the closing 0 fits in the four slots.
  for (int kind = 0; kind < 4; kind++) {
    for (int d = 0; d < 239; d++) king_zone_steps[kind][d][king_zone_count[kind][d]] = 0;
  }
}

// Pairs of squares with the same difference share one entry, so an offset met again is skipped and
// the first two different ones are kept.
void king_zone_add(int kind, int d, int offset) {
  int* count = &king_zone_count[kind][d + 119];
  int* steps = king_zone_steps[kind][d + 119];
  for (int i = 0; i < *count; i++) {
    if (steps[i] == offset) return;
  }
  if (*count >= 2) return;
  steps[*count] = offset;
  (*count)++;
}

// The step is 0, and the answer false, when the king is on no line with the square or stands on
// it.
bool attack_is_pinned(const Board* board, int square, int colour) {
  const int king = board->piece_list[colour][0];
  const int step = delta_line_step_at(king - square);
  return step != 0 && attack_shields_line(board, square, king, step, colour ^ 1);
}
