// The evaluation driver: score of a position from the side to move.
#pragma once

#include "board/board.h"

int eval_board(const Board* board, int alpha, int beta);
void eval_init();
