// The evaluation driver: score of a position from the side to move.
#pragma once

#include "board/board.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/pst.h"

enum { EVAL_SCORE_LIMIT = 29744 }; // beyond this a score means mate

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

// Full evaluations by position key. Quiescence meets one position through
// several capture orders and re-searches meet it again; the result after the
// lazy test does not depend on the window, so it can be reused.
enum { EVAL_CACHE_SIZE = 1 << 15 };

struct EvalCacheEntry {
  uint64_t key;
  int32_t value;
  int32_t used;
};

// One thread's evaluation: its engine's parameters and the thread's own
// caches, handed down from the thread's record rather than kept
// thread-local: MinGW emulates thread-local storage with a call on every
// access. The caches hold what the parameters gave: new parameters want
// cleared caches.
struct EvalContext {
  const EvalParams* params;
  PawnTable pawns;
  MaterialTable materials;
  EvalCacheEntry* evaluations; // full evaluations by position key
};

// The parameters of the weights, piece-square table included.
void eval_params_from_weights(EvalParams* params, const EvalWeights* weights);
// Empty caches for the parameters; false, holding nothing, when the memory
// cannot be had.
bool eval_context_init(EvalContext* context, const EvalParams* params);
void eval_context_free(EvalContext* context);
// Forgets every cached entry.
void eval_context_clear(EvalContext* context);

int eval_board(const EvalContext* context, const Board* board, int alpha, int beta);
// eval_board with its intermediates; lazy is the lazy test's switch.
int eval_explain(const EvalContext* context, const Board* board, int alpha, int beta, bool lazy, EvalTrace* trace);
// Starts loading what evaluating a position will read first (its cached full
// evaluation and its pawn entry), by its keys, for a caller that evaluates it
// soon: the position need not be set up yet (see board_key_after).
void eval_prefetch(const EvalContext* context, uint64_t key, uint64_t pawn_key);
