// Static exchange evaluation on a move's destination.
#pragma once

#include "board/board.h"
#include "board/move.h"

int see_move(Move move, const Board* board);
