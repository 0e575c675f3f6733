// The evaluation's weights as the options give them, and the parameters an
// engine evaluates with, made from them once (eval_params_from_weights).
#pragma once

#include "board/tables.h"

// Percentages are 100 for the normal weight; the filler keeps every field to
// the range given, which the parts' arithmetic assumes.
struct EvalWeights {
  int material;           // percent, 0..400
  int piece_activity;     // percent, 0..400
  int king_safety;        // percent, 0..400
  int pawn_structure;     // percent, 0..400
  int passed_pawns;       // percent, 0..400
  int exchange_bonus;     // centipawns, 0..100
  bool lazy;              // the lazy test may end an evaluation
  int lazy_margin;        // centipawns, 0..900
  bool king_safety_alt;   // scale the shelter by the attacker's piece value
  int king_safety_margin; // piece value, 500..2500
};

// One engine's evaluation parameters, on the 256 scale where weighted; every
// thread of the engine reads them, none writes them during a search.
struct EvalParams {
  int material_weight;
  int exchange_opening; // the exchange bonus, unscaled
  int exchange_endgame;
  int pawn_weight;
  int activity_weight;
  int king_weight;
  int passed_weight;
  bool lazy;
  int lazy_margin;        // centipawns, unscaled
  bool king_safety_alt;   // scale the shelter by the attacker's piece value
  int king_safety_margin; // piece value above which that scaling applies
  PstTable pst;
};
