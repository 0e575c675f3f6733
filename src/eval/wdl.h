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

enum {
  WDL_MATERIAL_MAX = 78, // the start position's count
  WDL_TERMS = 4,         // coefficients of each curve: a cubic
};

// P(win) = 1 / (1 + exp(-(v - centre) / scale)), P(loss) the same of -v;
// centre and scale, in centipawns, are polynomials in a share from 0 to 1
// (the material left over WDL_MATERIAL_MAX), lowest power first.
struct WdlModel {
  double centre[WDL_TERMS];
  double scale[WDL_TERMS];
};

// The fitted model that wdl_from_value uses.
extern const WdlModel WDL_MODEL;

// Pawns 1, knights and bishops 3, rooks 5, queens 9, both sides, at most WDL_MATERIAL_MAX.
int wdl_material(const Board* board);
// An evaluation-range value in centipawns; mate and tablebase results are the caller's.
WdlChances wdl_from_value(int value, int material);
// W + D / 2, from 0 to 1.
double wdl_expected_score(WdlChances chances);
// A model's chances from 0 to 1 of a value at a share. A centre or a scale
// below its floor counts as the floor: a centre above zero keeps the draw
// chance positive.
void wdl_model_chances(const WdlModel* model, double value, double share, double* win, double* loss);
// A curve of the model at a share.
double wdl_curve(const double* coefficients, double share);
