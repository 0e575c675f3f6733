// Win, draw and loss chances of a value, from a model fitted to the engine's
// own games: logistic in the value, with a centre and a scale that depend on
// the material left.
#pragma once

#include "board/board.h"

// Per mille, from the side to move's point of view; they add up to 1000.
struct WdlChances {
  int win;
  int draw;
  int loss;
};

enum { WDL_MATERIAL_MAX = 78 }; // the start position's count

// Pawns 1, knights and bishops 3, rooks 5, queens 9, both sides, at most WDL_MATERIAL_MAX.
int wdl_material(const Board* board);
// An evaluation-range value in centipawns; mate and tablebase results are the caller's.
WdlChances wdl_from_value(int value, int material);
// W + D / 2, from 0 to 1.
double wdl_expected_score(WdlChances chances);
