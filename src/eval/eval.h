// The evaluation driver: score of a position from the side to move.
#pragma once

#include "board/board.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/pst.h"

enum { EVAL_SCORE_LIMIT = 29744 }; // beyond this a score means mate

// The weights as eval_init found them, on the 256 scale. The material and
// pawn tables keep their own weights.
struct EvalConfig {
  int activity_weight;
  int king_weight;
  int passed_weight;
  bool lazy;
  int lazy_margin;        // centipawns, unscaled
  bool king_safety_alt;   // scale the shelter by the attacker's piece value
  int king_safety_margin; // piece value above which that scaling applies
};

extern EvalConfig eval_config;

// By piece code: knight 1, bishop 1, rook 2, queen 4, else 0.
extern int king_attack_weight[256];

// Score pair from white's point of view.
struct EvalScore {
  int opening;
  int endgame;
};

// Every intermediate of one evaluation, for the explaining tool.
struct EvalTrace {
  bool lazy_enabled;  // switched on and both sides have more than three pieces
  int lazy_material;  // material difference from the side to move
  bool lazy_returned; // the lazy test ended the evaluation
  MaterialInfo material;
  PawnInfo pawns;
  EvalScore material_score, pst, pawn, pieces, king, passers, patterns;
  int draw_scale[2];  // after eval_draw and the material minimum
  int final_scale[2]; // after the opposite-bishop rule
  bool scales_zero;   // both scales 0: the evaluation stopped early
  int blended;        // after the phase blend, white's view
  int scaled;         // after the scales, white's view
  int result;         // side to move's view
};

// Full evaluations by position key.
struct EvalCacheEntry {
  uint64_t key;
  int32_t value;
  int32_t used;
};

// One search thread's evaluation caches, handed down from its record rather
// than kept thread-local: MinGW emulates thread-local storage with a call on
// every access. The main thread's are pawn_table, material_table and a
// built-in evaluation cache; a helper's evaluation cache comes from
// eval_cache_new.
struct EvalCaches {
  const PawnTable* pawns;
  const MaterialTable* materials;
  EvalCacheEntry* evaluations;
};
extern const EvalCaches eval_main_caches;

int eval_board_with(const EvalCaches* caches, const Board* board, int alpha, int beta);
// With the main thread's caches.
int eval_board(const Board* board, int alpha, int beta);
// eval_board with its intermediates; lazy is the lazy test's switch.
int eval_explain(const Board* board, int alpha, int beta, bool lazy, EvalTrace* trace);
void eval_init(const EvalWeights* weights);
// Forgets the full evaluations kept by position key (eval_init does too), in
// the main thread's cache.
void eval_cache_clear();
// A zeroed evaluation cache for a helper thread; null when the memory cannot be had.
EvalCacheEntry* eval_cache_new();
// Starts loading what evaluating a position will read first (its cached full
// evaluation and its pawn entry), by its keys, for a caller that evaluates it
// soon: the position need not be set up yet (see board_key_after).
void eval_prefetch(const EvalCaches* caches, uint64_t key, uint64_t pawn_key);
