// Square, piece, value, distance, coordinate-bit and castling-mask tables.
#include "board/tables.h"

#include "board/board.h"

// Holds the constant square, piece and step arrays and fills the lookup tables derived from them.
// Each build function writes its own tables in full, reading only constant data, so the builders
// can run in any order and be repeated without harm. Until its builder has run, a table holds
// zeros, which most lookups would take for real answers. The weights in pst_default are not filled
// by any of these builders.
const int rank_flip[2] = {0, 15};
const int pawn_step[2] = {+16, -16};
const int pawn_code[2] = {WHITE_PAWN, BLACK_PAWN};
// OR with a colour flag gives the full piece code: 32 | 64 | 1 = 97, the white queen.
const int promote_code[4] = {PIECE_KNIGHT_FLAG, PIECE_BISHOP_FLAG, PIECE_ROOK_FLAG,
                             PIECE_BISHOP_FLAG | PIECE_ROOK_FLAG};
const char piece_letters[13] = "PpNnBbRrQqKk";
const int piece_letter_code[12] = {WHITE_PAWN, BLACK_PAWN, WHITE_KNIGHT, BLACK_KNIGHT, WHITE_BISHOP, BLACK_BISHOP,
                                   WHITE_ROOK, BLACK_ROOK, WHITE_QUEEN,  BLACK_QUEEN,  WHITE_KING,   BLACK_KING};

// Entry i is 68 + 16 * (i / 8) + i % 8, so index 63 gives 68 + 112 + 7 = 187.
const int sq64_to_sq256[64] = {
    68,  69,  70,  71,  72,  73,  74,  75,  84,  85,  86,  87,  88,  89,  90,  91,  100, 101, 102, 103, 104, 105,
    106, 107, 116, 117, 118, 119, 120, 121, 122, 123, 132, 133, 134, 135, 136, 137, 138, 139, 148, 149, 150, 151,
    152, 153, 154, 155, 164, 165, 166, 167, 168, 169, 170, 171, 180, 181, 182, 183, 184, 185, 186, 187,
};
int sq256_to_sq64[256];
uint8_t promotion_square[256];
int castle_mask[256];

int piece_to_index12[256];
int piece_to_kind[256];
const int* piece_step_list[256];
int piece_value[256];

// Generation and attack scans follow these orders; the search's tie-breaks
// depend on them.
const int knight_steps[9] = {-33, -31, -18, -14, +14, +18, +31, +33, 0};
const int bishop_steps[5] = {-17, -15, +15, +17, 0};
const int rook_steps[5] = {-16, -1, +1, +16, 0};
const int queen_steps[9] = {-17, -16, -15, -1, +1, +15, +16, +17, 0};
const int king_steps[9] = {-17, -16, -15, -1, +1, +15, +16, +17, 0};

// Differences run from -119 (h8 to a1) to +119, hence 239 entries with zero difference at index
// 119.
int square_distance[239];

int coord_bits[8][16];
int mask_first[256];
int mask_last[256];
int mask_count[256];
int mask_reverse[256];
PstTable pst_default;

void square_build_tables() {
  for (int s = 0; s < 256; s++) {
    sq256_to_sq64[s] = -1;
    promotion_square[s] = 0;
  }
  for (int i = 0; i < 64; i++) sq256_to_sq64[sq64_to_sq256[i]] = i;
  for (int s = 0; s < 256; s++) {
    // Both end rows are marked whatever the colour, since a pawn can only reach the one ahead of
    // it.
    if (square_is_on_board(s) && (square_rank(s) == 4 || square_rank(s) == 11)) promotion_square[s] = 1;
  }
}

void piece_build_tables() {
  for (int p = 0; p < 256; p++) {
    piece_to_index12[p] = -1;
    piece_to_kind[p] = -1;
    piece_step_list[p] = nullptr;
  }
  for (int i = 0; i < 12; i++) {
    piece_to_index12[piece_letter_code[i]] = i;
    // The letters alternate white and black within a kind, so halving drops the colour: index 7,
    // the black rook, gives 3.
    piece_to_kind[piece_letter_code[i]] = i / 2;
  }
  for (int colour = 0; colour < 2; colour++) {
    int flag = colour_flag(colour);
    // White codes carry flag 1; taking it off and adding the colour's flag gives 17 - 1 + 2 = 18
    // for the black knight.
    piece_step_list[WHITE_KNIGHT - 1 + flag] = knight_steps;
    piece_step_list[WHITE_BISHOP - 1 + flag] = bishop_steps;
    piece_step_list[WHITE_ROOK - 1 + flag] = rook_steps;
    piece_step_list[WHITE_QUEEN - 1 + flag] = queen_steps;
    piece_step_list[WHITE_KING - 1 + flag] = king_steps;
  }
}

void bits_build_tables() {
  for (int c = 0; c < 16; c++) {
    for (int row = 0; row < 8; row++) coord_bits[row][c] = 0;
    // Border columns keep zero in every row; going on would also shift by a negative count for c
    // below 4.
    if (c < 4 || c > 11) continue;
    int bit = 1 << (c - 4);
    coord_bits[BIT_AT][c] = bit;
    coord_bits[BITS_BELOW][c] = bit - 1;
    coord_bits[BITS_AT_OR_BELOW][c] = (bit << 1) - 1;
    coord_bits[BITS_ABOVE][c] = 0xFF & ~((bit << 1) - 1);
    coord_bits[BITS_AT_OR_ABOVE][c] = 0xFF & ~(bit - 1);
    coord_bits[BIT_NEXT][c] = 0xFF & (bit << 1);
    // The 0xFF mask drops neighbours past the last column: for c = 11 the result is 0.
    coord_bits[BITS_NEXT2][c] = 0xFF & (bit << 1 | bit << 2);
    coord_bits[BITS_NEXT3][c] = 0xFF & (bit << 1 | bit << 2 | bit << 3);
  }
  for (int m = 0; m < 256; m++) {
    // An empty mask keeps these values, so first exceeds last.
    int first = 11, last = 4, count = 0, reverse = 0;
    // Counting down leaves the lowest set bit in first. Mask 0x0A gives first 5, last 7, count 2
    // and reverse 0x50.
    for (int b = 7; b >= 0; b--) {
      if (m & (1 << b)) {
        first = 4 + b;
        count++;
        reverse |= 1 << (7 - b);
      }
    }
    for (int b = 0; b < 8; b++) {
      if (m & (1 << b)) last = 4 + b;
    }
    mask_first[m] = first;
    mask_last[m] = last;
    mask_count[m] = count;
    mask_reverse[m] = reverse;
  }
}

void value_build_table() {
  for (int p = 0; p < 256; p++) piece_value[p] = -1;
  piece_value[EMPTY] = 0;
  piece_value[EDGE] = 0;
  static const int kind_value[6] = {100, 325, 325, 500, 1000, 10000};
  for (int i = 0; i < 12; i++) piece_value[piece_letter_code[i]] = kind_value[i / 2];
}

void distance_build_table() {
  for (int i = 0; i < 239; i++) square_distance[i] = -1;
  for (int dr = -7; dr <= 7; dr++) {
    for (int df = -7; df <= 7; df++) {
      int adr = dr < 0 ? -dr : dr;
      int adf = df < 0 ? -df : df;
      // No two steps share an index, as df stays within 7 either way. Step (1, -7) lands on 128
      // with distance 7, while difference 8 fits no pair and stays -1.
      square_distance[16 * dr + df + 119] = adr > adf ? adr : adf;
    }
  }
}

void castle_build_masks() {
  // Fifteen keeps all four rights; only the king and rook home squares clear some.
  for (int s = 0; s < 256; s++) castle_mask[s] = 15;
  castle_mask[SQ_E1] &= ~(CASTLE_WHITE_KING | CASTLE_WHITE_QUEEN);
  castle_mask[SQ_H1] &= ~CASTLE_WHITE_KING;
  castle_mask[SQ_A1] &= ~CASTLE_WHITE_QUEEN;
  castle_mask[SQ_E8] &= ~(CASTLE_BLACK_KING | CASTLE_BLACK_QUEEN);
  castle_mask[SQ_H8] &= ~CASTLE_BLACK_KING;
  castle_mask[SQ_A8] &= ~CASTLE_BLACK_QUEEN;
}
