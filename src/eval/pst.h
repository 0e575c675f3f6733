// Piece-square tables, built from their option weights at the preparation.
#pragma once

// Indexed by 12-piece index and 64-square index, white's point of view.
extern int pst_opening_table[12][64];
extern int pst_endgame_table[12][64];

int eval_weight(int percent); // percentage option to the 256 scale
void eval_init_pst();
