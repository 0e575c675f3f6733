// Null-move pruning with its verification search.
#pragma once

#include "board/board.h"
#include "board/move.h"

// The null-move step of a full-width node. True when it ends the node, with
// the node's result in *score (0 when the search was abandoned).
struct SearchThread;

bool search_null_step(SearchThread* thread, Board* board, int alpha, int beta, int depth, int height, Move* pv,
                      int node_type, bool in_check, Move tt_move, int entry_alpha, int* score);

// Plain alpha-beta over the real moves at reduced depth, the same position
// and height as the node; stores nothing. best_move_out gets the move that
// raised alpha last, or 0.
int search_verify(SearchThread* thread, Board* board, int alpha, int beta, int depth, int height, Move* pv,
                  Move tt_move, Move* best_move_out);
