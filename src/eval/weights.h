// The evaluation's weights, filled by whoever prepares the engine and read
// once by the init function of each part.
#pragma once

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
