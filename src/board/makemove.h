// Making and unmaking moves and the null move, incrementally.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/move.h"

struct UndoRecord {
  bool capture;
  int capture_square; // destination, or the square behind it for en passant
  int capture_piece;
  int capture_index; // list index of the captured man before the move
  int pawn_index;    // promotion: pawn-list index of the promoting pawn
  int side_to_move;
  int castling;
  int ep_square;
  int halfmove_clock;
  int recapture_square;
  int pst_opening;
  int pst_endgame;
  uint64_t key;
  uint64_t pawn_key;
  uint64_t material_key;
};

void board_make_move(Board* board, Move move, UndoRecord* undo);
// The position key the move leads to, with its pawn key, without making it:
// the search starts loading the child's table entries before the move is made.
uint64_t board_key_after(const Board* board, Move move, uint64_t* pawn_key);
uint64_t board_key_after_null(const Board* board);
void board_unmake_move(Board* board, Move move, const UndoRecord* undo);
void board_make_null(Board* board, UndoRecord* undo);
void board_unmake_null(Board* board, const UndoRecord* undo);
