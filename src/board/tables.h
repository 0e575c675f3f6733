// Square numbering, piece codes and the constant tables built at start-up.
//
// Squares live on a 16 x 16 array: square = 16 * row + column, the playing
// area is rows and columns 4..11 (a1 = 68, h8 = 187), the four-cell border
// holds the edge code so slides stop without bounds checks. Moves, hash
// numbers and piece-square tables use the 64-square index (a1 = 0, h8 = 63).
#pragma once

#include <cstdint>

enum { WHITE = 0, BLACK = 1 };

// Piece-code bits.
enum {
  PIECE_WHITE_FLAG = 1,
  PIECE_BLACK_FLAG = 2,
  PIECE_WHITE_PAWN_FLAG = 4,
  PIECE_BLACK_PAWN_FLAG = 8,
  PIECE_KNIGHT_FLAG = 16,
  PIECE_BISHOP_FLAG = 32, // diagonal slider
  PIECE_ROOK_FLAG = 64,   // straight slider
  PIECE_KING_FLAG = 128,
  PIECE_PAWN_FLAGS = 12,
  PIECE_SLIDER_FLAGS = 96,
};

enum {
  EMPTY = 0,
  EDGE = 16, // knight bit, no colour: rejected by every colour test, stops walks
  WHITE_PAWN = 5,
  BLACK_PAWN = 10,
  WHITE_KNIGHT = 17,
  BLACK_KNIGHT = 18,
  WHITE_BISHOP = 33,
  BLACK_BISHOP = 34,
  WHITE_ROOK = 65,
  BLACK_ROOK = 66,
  WHITE_QUEEN = 97,
  BLACK_QUEEN = 98,
  WHITE_KING = 129,
  BLACK_KING = 130,
};

// Kinds, as given by piece_to_kind.
enum { KIND_PAWN = 0, KIND_KNIGHT, KIND_BISHOP, KIND_ROOK, KIND_QUEEN, KIND_KING };

enum {
  SQ_A1 = 68,
  SQ_B1,
  SQ_C1,
  SQ_D1,
  SQ_E1,
  SQ_F1,
  SQ_G1,
  SQ_H1,
  SQ_A8 = 180,
  SQ_B8,
  SQ_C8,
  SQ_D8,
  SQ_E8,
  SQ_F8,
  SQ_G8,
  SQ_H8,
};

inline bool square_is_on_board(int s) { return ((s - 68) & 0x88) == 0; }
inline int square_file(int s) { return s & 15; } // column, 4..11
inline int square_rank(int s) { return s >> 4; } // row, 4..11
inline int colour_flag(int colour) { return colour + 1; }
// A colour's king and rook codes, and the row of its first rank.
inline int king_code(int colour) { return PIECE_KING_FLAG | colour_flag(colour); }
inline int rook_code(int colour) { return PIECE_ROOK_FLAG | colour_flag(colour); }
inline int first_row(int colour) { return colour == WHITE ? 4 : 11; }

extern const int rank_flip[2]; // {0, 15}: XOR with a row gives the relative row

// Relative rows: a colour's own ranks counted from its side, 4 (first) to 11 (eighth).
enum { ROW_FIRST = 4, ROW_SECOND = 5, ROW_SEVENTH = 10, ROW_EIGHTH = 11 };
inline int relative_row(int square, int colour) { return (square >> 4) ^ rank_flip[colour]; }
extern const int pawn_step[2];       // {+16, -16}
extern const int pawn_code[2];       // {5, 10}
extern const int promote_code[4];    // kind bits of N, B, R, Q by promotion field
extern const char piece_letters[13]; // "PpNnBbRrQqKk" by 12-piece index
extern const int piece_letter_code[12];

extern const int sq64_to_sq256[64];
extern int sq256_to_sq64[256];
extern uint8_t promotion_square[256];
extern int castle_mask[256];

extern int piece_to_index12[256];
extern int piece_to_kind[256];
extern const int* piece_step_list[256]; // zero-ended; null for pawns, empty, edge
extern int piece_value[256];

extern const int knight_steps[9];
extern const int bishop_steps[5];
extern const int rook_steps[5];
extern const int queen_steps[9];
extern const int king_steps[9];

// King distance by square difference + 119; -1 where no pair of squares differs so.
extern int square_distance[239];
inline int distance_between(int from, int to) { return square_distance[to - from + 119]; }

// Coordinate bit tables: coordinate c (row or column, 4..11) owns bit 1 << (c - 4).
enum {
  BIT_AT = 0,
  BITS_BELOW,
  BITS_AT_OR_BELOW,
  BITS_ABOVE,
  BITS_AT_OR_ABOVE,
  BIT_NEXT,
  BITS_NEXT2,
  BITS_NEXT3,
};
extern int coord_bits[8][16];
inline int* const bit_at = coord_bits[BIT_AT];
inline int* const bits_below = coord_bits[BITS_BELOW];
inline int* const bits_at_or_below = coord_bits[BITS_AT_OR_BELOW];
inline int* const bits_above = coord_bits[BITS_ABOVE];
inline int* const bits_at_or_above = coord_bits[BITS_AT_OR_ABOVE];
inline int* const bit_next = coord_bits[BIT_NEXT];
inline int* const bits_next2 = coord_bits[BITS_NEXT2];
inline int* const bits_next3 = coord_bits[BITS_NEXT3];

extern int mask_first[256]; // 4 + lowest set bit; 11 for 0
extern int mask_last[256];  // 4 + highest set bit; 4 for 0
extern int mask_count[256];
extern int mask_reverse[256];

// Piece-square values a board keeps summed as its men move, by 12-piece
// index and 64-square index, white's point of view.
struct PstTable {
  int opening[12][64];
  int endgame[12][64];
};

// The table of the default weights, built at start-up (eval_build_pst) and
// read-only afterwards: every board set up from FEN sums it. An engine with
// other weights keeps its own and hands it to its boards (board_set_pst).
extern PstTable pst_default;

void square_build_tables();
void piece_build_tables();
void bits_build_tables();
void value_build_table();
void distance_build_table();
void castle_build_masks();

inline int square_file_from_char(int c) { return c - 93; }
inline int square_rank_from_char(int c) { return c - 45; }
