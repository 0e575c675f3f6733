// Passed pawns: advance, free path, king distances and unstoppable runners.
#pragma once

#include "board/board.h"
#include "eval/eval.h"

// Adds the passed-pawn terms of both colours to the driver's pair (white's view).
void eval_passers(const EvalParams* params, const Board* board, const PawnInfo* pawns, EvalScore* score);
