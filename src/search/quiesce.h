// The quiescence search: stand pat or go on with captures, promotions and,
// for the first plies, quiet checks; a side in check answers the check.
#pragma once

#include "board/board.h"
#include "board/move.h"

struct SearchThread;

int search_quiesce(SearchThread* thread, Board* board, int alpha, int beta, int depth, int height, Move* pv);

// For a colour with a bare king that is not in check: true when the king is
// cornered with no safe square, so the position is a stalemate.
bool quiesce_lone_king_stalemate(const Board* board, int colour);
