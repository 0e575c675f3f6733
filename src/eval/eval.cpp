// The evaluation driver: lazy test, material and pawn tables, draw scales,
// piece terms, phase blend, scaling and clamping.
#include "eval/eval.h"

#include <cstring>

#include "base/util.h"
#include "board/tables.h"
#include "eval/passer.h"
#include "eval/pawn.h"
#include "eval/pieces.h"
#include "eval/pst.h"
#include "eval/recog.h"

namespace {

// Scores a position from the side to move's view, either straight from the material difference or
// through a chain of terms summed as opening and endgame pairs from white's view. eval_board and
// eval_explain share eval_run, which tries the lazy test, then the cache of full results, and only
// then eval_full. A trace both records the intermediates and bypasses that cache. The context's
// tables must be allocated by eval_context_init before a full evaluation, and cleared when the
// parameters change, because cached results carry the old weights.
int eval_full(const EvalContext* context, const Board* board, int me, EvalTrace* trace);

// The driver's steps; with trace null the compiler drops the bookkeeping.
inline int eval_run(const EvalContext* context, const Board* board, int alpha, int beta, bool lazy, EvalTrace* trace) {
  const EvalParams* params = context->params;
  const int me = board->side_to_move;

  // 1. Lazy test: the bare material difference when it is far outside the window.
  if (lazy && board->piece_count[WHITE] > 3 && board->piece_count[BLACK] > 3) {
    int material = board->piece_material[WHITE] - board->piece_material[BLACK];
    if (me == BLACK) material = -material;
    if (trace) {
      trace->lazy_enabled = true;
      trace->lazy_material = material;
    }
    // The window is widened by the margin on both sides. With a margin of 300 and a window of 100
    // to 101, a material lead of 500 returns at once, since 500 - 300 = 200 is still at or above
    // beta. This result depends on the window, so it leaves before the cache store below.
    if (material - params->lazy_margin >= beta || material + params->lazy_margin <= alpha) {
      if (trace) {
        trace->lazy_returned = true;
        trace->result = material;
      }
      return material;
    }
  }

  EvalCacheEntry* cached = &context->evaluations[board->key & (EVAL_CACHE_SIZE - 1)];
  // The whole key is compared because the index uses only its low 15 bits. The used field tells a
  // zeroed entry from a stored position whose key is 0. A trace skips the lookup, as a hit would
  // leave its intermediates unfilled.
  if (!trace && cached->used && cached->key == board->key) return cached->value;
  const int value = eval_full(context, board, me, trace);
  // The value is stored already turned to the mover, so a hit returns it unchanged. Whatever
  // shared this slot is overwritten.
  if (!trace) *cached = {board->key, value, 1};
  return value;
}

// Steps 2 to 11, which do not depend on the window.
int eval_full(const EvalContext* context, const Board* board, int me, EvalTrace* trace) {
  const EvalParams* params = context->params;
  // 2-3. Material, piece-square sums, pawn structure.
  MaterialInfo material;
  material_probe(&context->materials, params, &material, board);
  PawnInfo pawns;
  pawn_probe(&context->pawns, params, &pawns, board);
  EvalScore score;
  score.opening = material.opening_score + board->pst_opening + pawns.opening_score;
  score.endgame = material.endgame_score + board->pst_endgame + pawns.endgame_score;
  if (trace) {
    trace->material = material;
    trace->pawns = pawns;
    trace->material_score = {material.opening_score, material.endgame_score};
    trace->pst = {board->pst_opening, board->pst_endgame};
    trace->pawn = {pawns.opening_score, pawns.endgame_score};
  }

  // 4. Draw rules may only lower the material scales.
  int scale[2] = {material.scale[WHITE], material.scale[BLACK]};
  eval_draw(board, &material, &pawns, scale);
  // eval_draw may have written a higher scale than material allows. If material gave 4 and the
  // draw rules left 16, 4 is restored.
  for (int c = 0; c < 2; c++) {
    if (scale[c] > material.scale[c]) scale[c] = material.scale[c];
  }
  if (trace) {
    trace->draw_scale[WHITE] = scale[WHITE];
    trace->draw_scale[BLACK] = scale[BLACK];
  }
  // With both scales 0 the scaling at the end would give 0 whatever the score, so the remaining
  // terms can be skipped without changing the result.
  if (scale[WHITE] == 0 && scale[BLACK] == 0) {
    if (trace) {
      trace->scales_zero = true;
      trace->result = 0;
    }
    return 0;
  }

  // 5-7. Piece activity, king safety, passed pawns, patterns.
  EvalScore before = score;
  // From here each term adds to the running score. The trace gets a term's share as the difference
  // from the copy taken just before it, so before must be refreshed after each step.
  eval_pieces(params, board, &material, &pawns, &score);
  if (trace) trace->pieces = {score.opening - before.opening, score.endgame - before.endgame};
  before = score;
  eval_king(params, board, &material, &pawns, &score);
  if (trace) trace->king = {score.opening - before.opening, score.endgame - before.endgame};
  before = score;
  eval_passers(params, board, &pawns, &score);
  if (trace) trace->passers = {score.opening - before.opening, score.endgame - before.endgame};
  before = score;
  eval_patterns(board, &score);
  if (trace) trace->patterns = {score.opening - before.opening, score.endgame - before.endgame};

  // 8. Opposite-coloured bishops halve a full scale.
  if (material.info_flags & MATERIAL_OPPOSITE_BISHOPS) {
    // The material flag is set only when each side has one bishop and no other piece beside the
    // king, which is why entry 1 of each list can be read as the bishop.
    const int w = board->piece_list[WHITE][1];
    const int b = board->piece_list[BLACK][1];
    // Rank plus file has the same parity on all squares of one colour. Sums of 5 and 8 mean
    // opposite colours, 5 and 7 the same.
    if (((square_rank(w) + square_file(w)) & 1) != ((square_rank(b) + square_file(b)) & 1)) {
      for (int c = 0; c < 2; c++) {
        // Only a full 16 is halved; a scale already reduced, such as 4, stays as it is.
        if (scale[c] == 16) scale[c] = 8;
      }
    }
  }
  if (trace) {
    trace->final_scale[WHITE] = scale[WHITE];
    trace->final_scale[BLACK] = scale[BLACK];
  }

  // 9-11. Blend by phase, scale toward the draw, clamp, turn to the mover.
  const int phase = material.phase;
  // Phase runs from 0, pure opening, to 256, pure endgame. Opening 100, endgame 40 and phase 64
  // give (2560 + 19200) / 256 = 85. Division truncates toward zero, so swapping the colours
  // negates the value exactly.
  int value = (score.endgame * phase + score.opening * (256 - phase)) / 256;
  if (trace) trace->blended = value;
  // The scale used is that of the side that is ahead: +80 with a white scale of 8 becomes 40,
  // whatever black's scale is.
  if (value > 0) {
    value = value * scale[WHITE] / 16;
  } else if (value < 0) {
    value = value * scale[BLACK] / 16;
  }
  // Clamping keeps a static score out of the range reserved for mate scores.
  if (value > EVAL_SCORE_LIMIT) value = EVAL_SCORE_LIMIT;
  if (value < -EVAL_SCORE_LIMIT) value = -EVAL_SCORE_LIMIT;
  if (trace) trace->scaled = value;
  if (me == BLACK) value = -value;
  if (trace) trace->result = value;
  return value;
}

} // namespace

// The const context protects only its own fields; the table entries it points to are still written
// during the call.
int eval_board(const EvalContext* context, const Board* board, int alpha, int beta) {
  return eval_run(context, board, alpha, beta, context->params->lazy, nullptr);
}

int eval_explain(const EvalContext* context, const Board* board, int alpha, int beta, bool lazy, EvalTrace* trace) {
  // Steps that an early return skips stay zero in the trace, instead of holding values from an
  // earlier call.
  std::memset(trace, 0, sizeof(*trace));
  return eval_run(context, board, alpha, beta, lazy, trace);
}

void eval_prefetch(const EvalContext* context, uint64_t key, uint64_t pawn_key) {
  // The index expressions here must match those of eval_run and of the pawn table's probe;
  // otherwise the wrong entry is loaded ahead.
  mem_prefetch(&context->evaluations[key & (EVAL_CACHE_SIZE - 1)]);
  const PawnTable* pawns = &context->pawns;
  mem_prefetch(&pawns->entries[(uint32_t)pawn_key & pawns->mask]);
}

void eval_params_from_weights(EvalParams* params, const EvalWeights* weights) {
  params->material_weight = eval_weight(weights->material);
  // The exchange bonus is copied unconverted and used for both phases; material_compute applies
  // the material weight to it later, together with the balance.
  params->exchange_opening = weights->exchange_bonus;
  params->exchange_endgame = weights->exchange_bonus;
  params->pawn_weight = eval_weight(weights->pawn_structure);
  params->activity_weight = eval_weight(weights->piece_activity);
  params->king_weight = eval_weight(weights->king_safety);
  params->passed_weight = eval_weight(weights->passed_pawns);
  params->lazy = weights->lazy;
  params->lazy_margin = weights->lazy_margin;
  params->king_safety_alt = weights->king_safety_alt;
  params->king_safety_margin = weights->king_safety_margin;
  eval_build_pst(&params->pst, weights);
}

namespace {

// The entries of one cache, zeroed; false when the memory cannot be had.
template <typename Entry>
bool eval_table_alloc(Entry** entries, int count) {
  *entries = static_cast<Entry*>(mem_try_alloc(sizeof(Entry) * count));
  if (*entries == nullptr) return false;
  std::memset(*entries, 0, sizeof(Entry) * count);
  return true;
}

} // namespace

// Stores the pointer to the parameters, not a copy, so they must outlive the context. The masks
// are size minus one, which indexes correctly only while the table sizes are powers of two.
bool eval_context_init(EvalContext* context, const EvalParams* params) {
  context->params = params;
  context->pawns = {nullptr, PAWN_TABLE_SIZE, PAWN_TABLE_SIZE - 1};
  context->materials = {nullptr, MATERIAL_TABLE_SIZE, MATERIAL_TABLE_SIZE - 1};
  context->evaluations = nullptr;
  // Allocation stops at the first failure. All three pointers were set to null beforehand, so the
  // cleanup meets only null or memory obtained here.
  if (eval_table_alloc(&context->pawns.entries, PAWN_TABLE_SIZE) &&
      eval_table_alloc(&context->materials.entries, MATERIAL_TABLE_SIZE) &&
      eval_table_alloc(&context->evaluations, EVAL_CACHE_SIZE)) {
    return true;
  }
  eval_context_free(context);
  return false;
}

void eval_context_free(EvalContext* context) {
  mem_free(context->pawns.entries);
  mem_free(context->materials.entries);
  mem_free(context->evaluations);
  // Nulling the pointers keeps a repeated call from releasing the same memory twice.
  context->pawns.entries = nullptr;
  context->materials.entries = nullptr;
  context->evaluations = nullptr;
}

// Needs a context whose tables are allocated, since it writes through all three pointers.
void eval_context_clear(EvalContext* context) {
  std::memset(context->pawns.entries, 0, sizeof(PawnInfo) * context->pawns.size);
  std::memset(context->materials.entries, 0, sizeof(MaterialInfo) * context->materials.size);
  std::memset(context->evaluations, 0, sizeof(EvalCacheEntry) * EVAL_CACHE_SIZE);
}
