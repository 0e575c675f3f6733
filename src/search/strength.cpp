// The levels below the full engine: settings along an internal scale, and
// the labels' calibration onto it.
#include "search/strength.h"

#include <cmath>

namespace {

// The internal scale: a budget that keeps doubling as the level rises, and a
// choice that strays less. Every level above the bottom keeps max_loss well
// below a queen, so an attacked queen is always answered; from the middle on
// below a minor piece, so none is left to a one-move capture.
struct StrengthAnchor {
  int raw;
  int nodes;
  int lines;
  int temperature;
  int max_loss;
  int think_permille;
};

const StrengthAnchor raw_anchors[] = {
    {400, 20, 6, 180, 500, 150},   {700, 40, 6, 140, 480, 170},   {1000, 80, 5, 110, 450, 190},
    {1300, 200, 5, 80, 380, 220},  {1600, 600, 4, 55, 300, 250},  {1900, 2000, 4, 35, 220, 280},
    {2100, 5000, 3, 22, 160, 300}, {2300, 15000, 3, 12, 90, 330}, {2450, 50000, 2, 5, 40, 350},
    {2500, 500000, 2, 2, 20, 350}, // about the full engine's nodes a move at 5 s + 0.05 s
};
const int raw_anchor_count = sizeof(raw_anchors) / sizeof(raw_anchors[0]);

// Label to internal level, refitted from the ladder's games (tools/strength_ladder.py).
struct EloAnchor {
  int elo;
  int raw;
};

const EloAnchor elo_anchors[] = {
    {1000, 2038}, {1200, 2146}, {1400, 2254}, {1600, 2324}, {1800, 2382},
    {2000, 2455}, {2200, 2468}, {2400, 2491}, {2500, 2500},
};
const int elo_anchor_count = sizeof(elo_anchors) / sizeof(elo_anchors[0]);

uint64_t mix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

} // namespace

void strength_from_raw(int raw, uint64_t seed, SearchStrength* strength) {
  if (raw < STRENGTH_RAW_MIN) raw = STRENGTH_RAW_MIN;
  strength->seed = seed;
  strength->limited = raw < STRENGTH_ELO_MAX;
  int i = 0;
  while (i + 2 < raw_anchor_count && raw > raw_anchors[i + 1].raw) i++;
  const StrengthAnchor* low = &raw_anchors[i];
  const StrengthAnchor* high = &raw_anchors[i + 1];
  double t = static_cast<double>(raw - low->raw) / (high->raw - low->raw);
  if (t > 1.0) t = 1.0;
  // The budget grows geometrically, as a search's strength does with its nodes.
  strength->node_budget = static_cast<uint64_t>(std::exp(lerp(std::log(low->nodes), std::log(high->nodes), t)) + 0.5);
  strength->lines = static_cast<int>(lerp(low->lines, high->lines, t) + 0.5);
  strength->temperature = static_cast<int>(lerp(low->temperature, high->temperature, t) + 0.5);
  strength->max_loss = static_cast<int>(lerp(low->max_loss, high->max_loss, t) + 0.5);
  strength->think_permille = static_cast<int>(lerp(low->think_permille, high->think_permille, t) + 0.5);
}

int strength_raw_of_elo(int elo) {
  if (elo <= elo_anchors[0].elo) return elo_anchors[0].raw;
  for (int i = 1; i < elo_anchor_count; i++) {
    const EloAnchor* low = &elo_anchors[i - 1];
    const EloAnchor* high = &elo_anchors[i];
    if (elo > high->elo) continue;
    return low->raw + ((elo - low->elo) * (high->raw - low->raw) + (high->elo - low->elo) / 2) / (high->elo - low->elo);
  }
  return STRENGTH_ELO_MAX;
}

void strength_from_elo(int elo, uint64_t seed, SearchStrength* strength) {
  if (elo >= STRENGTH_ELO_MAX) {
    strength_from_raw(STRENGTH_ELO_MAX, seed, strength);
    return;
  }
  // Every label below the top is limited, however close to it.
  int raw = strength_raw_of_elo(elo);
  strength_from_raw(raw < STRENGTH_ELO_MAX ? raw : STRENGTH_ELO_MAX - 1, seed, strength);
}

int strength_elo_of_skill(int skill) {
  if (skill < 0) skill = 0;
  if (skill > SKILL_MAX) skill = SKILL_MAX;
  return STRENGTH_ELO_MIN + ((STRENGTH_ELO_MAX - STRENGTH_ELO_MIN) * skill + SKILL_MAX / 2) / SKILL_MAX;
}

int strength_pick(const SearchStrength* strength, const int* values, int count, uint64_t key) {
  if (count <= 1 || strength->temperature <= 0) return 0;
  double weights[STRENGTH_LINES_MAX];
  double total = 0.0;
  int considered = count < STRENGTH_LINES_MAX ? count : STRENGTH_LINES_MAX;
  for (int i = 0; i < considered; i++) {
    int loss = values[0] - values[i];
    // Far worse lines, mated ones among them, are not a player's choice.
    weights[i] = loss <= strength->max_loss ? std::exp(-static_cast<double>(loss) / strength->temperature) : 0.0;
    total += weights[i];
  }
  uint64_t draw = mix64(key ^ mix64(strength->seed));
  double point = static_cast<double>(draw >> 11) * (1.0 / 9007199254740992.0) * total;
  for (int i = 0; i < considered; i++) {
    if (point < weights[i]) return i;
    point -= weights[i];
  }
  return 0;
}

double strength_think_time(const SearchStrength* strength, const int* values, int count, double budget) {
  if (count <= 1 || budget <= 0.0) return 0.0;
  // A position with several moves of about the same value is a hard one.
  enum { CLOSE_MARGIN = 40 };
  int close = 0;
  for (int i = 1; i < count; i++) {
    if (values[0] - values[i] <= CLOSE_MARGIN) close++;
  }
  double hardness = 0.3 + 0.7 * close / (count - 1);
  return budget * strength->think_permille / 1000.0 * hardness;
}
