// Piece-square tables, built from their weights at the preparation.
#pragma once

#include "eval/weights.h"

// Indexed by 12-piece index and 64-square index, white's point of view.
extern int pst_opening_table[12][64];
extern int pst_endgame_table[12][64];

int eval_weight(int percent); // percentage weight to the 256 scale
void eval_init_pst(const EvalWeights* weights);
