// The killer and history tables of one search thread: which quiet moves cut
// off, by height and by piece and destination.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/move.h"
#include "board/tables.h"

enum {
  HISTORY_MAX = 16384, // history scores and success counts stay below this
  HISTORY_MAX_HEIGHT = 256,
};

// Valid for one search; reset by history_reset. Piece index is the 12-piece
// index of the man on the move's origin, square the 64-square destination.
struct HistoryTables {
  Move killers[HISTORY_MAX_HEIGHT][2];
  uint16_t history[12][64];
  uint16_t history_hit[12][64]; // quiet cut-offs made by the move, from 1
  uint16_t history_tot[12][64]; // times tried at a node that cut off, from 1
};

void history_reset(HistoryTables* tables);

// Capture or promotion for ordering: promotion or en-passant flag, or an
// occupied destination. Never castling, whose Chess960 destination may hold
// its own rook or king: without bit 15, bit 14 alone marks it.
inline bool move_is_tactical(Move move, const Board* board) {
  return (move & 0x8000) != 0 || (board->square[move_to(move)] != EMPTY && (move & MOVE_CASTLE) == 0);
}

inline int history_piece(const Board* board, Move move) { return piece_to_index12[board->square[move_from(move)]]; }
inline int history_square(Move move) { return move & 63; }

void history_record_best(HistoryTables* tables, const Board* board, Move move, int depth, int height);
void history_record_cutoff(HistoryTables* tables, const Board* board, const Move* searched, int count);
