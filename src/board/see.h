// Static exchange evaluation on a move's destination.
#pragma once

#include "board/board.h"
#include "board/move.h"

int see_move(Move move, const Board* board);

// see_move(move, board) >= 0, settled without the exchange where the enemy's
// cheapest recapture already does.
bool see_not_losing(Move move, const Board* board);
