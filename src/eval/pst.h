// Piece-square tables (kept with the board, which sums them as men move),
// built from their weights at the preparation.
#pragma once

#include "board/tables.h"
#include "eval/weights.h"

int eval_weight(int percent); // percentage weight to the 256 scale
void eval_build_pst(PstTable* pst, const EvalWeights* weights);
