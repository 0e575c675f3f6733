// Placeholder pawn table until the evaluation lands.
#include "eval/pawn.h"
void pawn_init() {}
void pawn_alloc() {}
void pawn_clear() {}
