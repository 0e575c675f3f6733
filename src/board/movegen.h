// Pseudo-legal move generation, in a fixed order that move ordering relies on.
#pragma once

#include "board/board.h"
#include "board/move.h"

void gen_all_moves(MoveList* list, const Board* board);
void gen_captures(MoveList* list, const Board* board);
void gen_quiet_moves(MoveList* list, const Board* board);
void gen_quiet_checks(MoveList* list, Board* board);

void gen_add_moves(MoveList* list, const Board* board);
void gen_add_captures(MoveList* list, const Board* board);
void gen_add_quiet_moves(MoveList* list, const Board* board);
void gen_add_quiet_checks(MoveList* list, const Board* board);
void gen_add_pawn_move(MoveList* list, int from, int to);
void gen_add_en_passant(MoveList* list, const Board* board, int ep);
void gen_add_castling(MoveList* list, const Board* board);
void gen_add_if_check(MoveList* list, Move move, Board* board);
// The castling moves of the side to move by the Chess960 rule, king side
// first, each fully legal; the side must not be in check. Returns the count.
int gen_castles_chess960(const Board* board, Move* out);
