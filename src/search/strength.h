// Weaker play on request: a level's node budget and how far from the best
// root move its choice may stray, from a rating on the scale where the full
// engine is STRENGTH_ELO_MAX.
#pragma once

#include <cstdint>

enum {
  STRENGTH_ELO_MIN = 1000,
  STRENGTH_ELO_MAX = 2500, // the full engine
  STRENGTH_RAW_MIN = 400,  // the internal scale reaches below the labels' bottom
  SKILL_MAX = 20,
  STRENGTH_LINES_MAX = 8,
};

// How a limited search plays. Off, the search is the full engine's.
struct SearchStrength {
  bool limited;
  uint64_t node_budget; // per move, every thread's nodes together
  int lines;            // root lines searched to choose from
  int temperature;      // centipawns: a move this much worse is e times less likely than the best
  int max_loss;         // centipawns: no move further below the best is chosen
  int think_permille;   // of the move's time budget, the most spent before answering
  uint64_t seed;
};

// The level of a label between STRENGTH_ELO_MIN and STRENGTH_ELO_MAX, as
// calibrated by the ladder; STRENGTH_ELO_MAX and above is the full engine.
void strength_from_elo(int elo, uint64_t seed, SearchStrength* strength);
// The same settings by the internal scale, before the calibration: what the
// ladder measures to refit the labels.
void strength_from_raw(int raw, uint64_t seed, SearchStrength* strength);
// The label of a skill level: 0 is the bottom of the scale, SKILL_MAX the
// full engine, the steps between even in rating.
int strength_elo_of_skill(int skill);
// The internal level a label is played at.
int strength_raw_of_elo(int elo);

// Which of the lines, best first by value, the level plays; the choice is a
// function of the seed and the position's key alone, so a game replays.
int strength_pick(const SearchStrength* strength, const int* values, int count, uint64_t key);
// Seconds to wait before answering when the search ends early: a share of
// the budget that grows with the number of lines close to the best.
double strength_think_time(const SearchStrength* strength, const int* values, int count, double budget);
