// Move encoding, move text and move lists.
//
// A Move is 16 bits: destination (bits 0-5) and origin (bits 6-11) as
// 64-square indexes, promotion piece (bits 12-13: knight, bishop, rook,
// queen) and kind (bits 14-15: normal, castling, promotion, en passant).
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/tables.h"

typedef uint16_t Move;

enum : Move {
  MOVE_NONE = 0,
  MOVE_NULL = 11, // a1 to d2: a pair no piece can play
};

enum {
  MOVE_FLAGS = 0xF000,
  MOVE_KIND = 0xC000,
  MOVE_CASTLE = 0x4000,
  MOVE_PROMOTE = 0x8000,
  MOVE_PROMOTE_KNIGHT = 0x8000,
  MOVE_PROMOTE_BISHOP = 0x9000,
  MOVE_PROMOTE_ROOK = 0xA000,
  MOVE_PROMOTE_QUEEN = 0xB000,
  MOVE_EN_PASSANT = 0xC000,
};

// Room for every pseudo-legal move of any position set-up accepts: a king and
// fifteen queens make at most 8 + 15 x 27 = 413 moves, so generators need no
// bound check. Positions of real games stay below 220.
enum { MOVE_LIST_CAPACITY = 512 };

struct MoveList {
  int size;
  Move move[MOVE_LIST_CAPACITY];
  int16_t value[MOVE_LIST_CAPACITY]; // ordering value, parallel to move
};

inline int move_kind(Move move) { return move & MOVE_KIND; }
inline bool move_is_castle(Move move) { return move_kind(move) == MOVE_CASTLE; }
inline bool move_is_promotion(Move move) { return move_kind(move) == MOVE_PROMOTE; }
inline bool move_is_en_passant(Move move) { return move_kind(move) == MOVE_EN_PASSANT; }
inline bool move_is_special(Move move) { return move_kind(move) != 0; }

int move_promotion_piece(Move move);
// The coordinates of the move as encoded: castling as the king's own move.
bool move_to_string(Move move, char* buffer, int size);
// The move as the protocol writes it on this board: on a Chess960 board
// castling is the king moving onto its own rook's square.
bool move_to_uci(Move move, const Board* board, char* buffer, int size);
// Reads either form as the board's mode writes it; the result still has to be
// found among the legal moves.
Move move_from_string(const char* text, const Board* board);
// The move of the list that the protocol writes exactly as text on this
// board, or MOVE_NONE. Comparing texts rejects a stray promotion letter that
// move_from_string would fold into a castling or en-passant move.
Move move_find_text(const MoveList* list, const Board* board, const char* text);
int square_from_string(const char* text);

// Squares of a move on the 16 x 16 board, and moves built from them.
inline int move_from(Move move) { return sq64_to_sq256[(move >> 6) & 63]; }
inline int move_to(Move move) { return sq64_to_sq256[move & 63]; }
inline Move move_make(int from, int to) { return (Move)((sq256_to_sq64[from] << 6) | sq256_to_sq64[to]); }
inline Move move_make_flags(int from, int to, int flags) { return (Move)(move_make(from, to) | flags); }

// Where castling puts the king and the rook, whatever their start files, and
// the side a castling's king destination belongs to.
inline int castle_king_to(int colour, int side) {
  return (side == CASTLE_SIDE_KING ? SQ_G1 : SQ_C1) + (SQ_A8 - SQ_A1) * colour;
}
inline int castle_rook_to(int colour, int side) {
  return (side == CASTLE_SIDE_KING ? SQ_F1 : SQ_D1) + (SQ_A8 - SQ_A1) * colour;
}
inline int castle_side_of(int king_to) {
  return square_file(king_to) == square_file(SQ_G1) ? CASTLE_SIDE_KING : CASTLE_SIDE_QUEEN;
}
