// The pawn-structure table.
#pragma once

void pawn_init();
void pawn_alloc();
void pawn_clear();
