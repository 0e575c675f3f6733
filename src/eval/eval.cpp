// The evaluation driver: lazy test, material and pawn tables, draw scales,
// piece terms, phase blend, scaling and clamping.
#include "eval/eval.h"

#include <cstring>

#include "base/util.h"
#include "board/tables.h"
#include "eval/passer.h"
#include "eval/pawn.h"
#include "eval/pieces.h"
#include "eval/recog.h"

EvalConfig eval_config;
int king_attack_weight[256];

namespace {

// Full evaluations by position key. Quiescence meets one position through
// several capture orders and re-searches meet it again; the result after the
// lazy test does not depend on the window, so it can be reused. Emptied by
// eval_init, since it depends on the weights.
enum { EVAL_CACHE_SIZE = 1 << 15 };

EvalCacheEntry eval_main_cache[EVAL_CACHE_SIZE];

int eval_full(const EvalCaches* caches, const Board* board, int me, EvalTrace* trace);

// The driver's steps; with trace null the compiler drops the bookkeeping.
inline int eval_run(const EvalCaches* caches, const Board* board, int alpha, int beta, bool lazy, EvalTrace* trace) {
  const int me = board->side_to_move;

  // 1. Lazy test: the bare material difference when it is far outside the window.
  if (lazy && board->piece_count[WHITE] > 3 && board->piece_count[BLACK] > 3) {
    int material = board->piece_material[WHITE] - board->piece_material[BLACK];
    if (me == BLACK) material = -material;
    if (trace) {
      trace->lazy_enabled = true;
      trace->lazy_material = material;
    }
    if (material - eval_config.lazy_margin >= beta || material + eval_config.lazy_margin <= alpha) {
      if (trace) {
        trace->lazy_returned = true;
        trace->result = material;
      }
      return material;
    }
  }

  EvalCacheEntry* cached = &caches->evaluations[board->key & (EVAL_CACHE_SIZE - 1)];
  if (!trace && cached->used && cached->key == board->key) return cached->value;
  const int value = eval_full(caches, board, me, trace);
  if (!trace) *cached = {board->key, value, 1};
  return value;
}

// Steps 2 to 11, which do not depend on the window.
int eval_full(const EvalCaches* caches, const Board* board, int me, EvalTrace* trace) {
  // 2-3. Material, piece-square sums, pawn structure.
  MaterialInfo material;
  material_probe(caches->materials, &material, board);
  PawnInfo pawns;
  pawn_probe(caches->pawns, &pawns, board);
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
  for (int c = 0; c < 2; c++) {
    if (scale[c] > material.scale[c]) scale[c] = material.scale[c];
  }
  if (trace) {
    trace->draw_scale[WHITE] = scale[WHITE];
    trace->draw_scale[BLACK] = scale[BLACK];
  }
  if (scale[WHITE] == 0 && scale[BLACK] == 0) {
    if (trace) {
      trace->scales_zero = true;
      trace->result = 0;
    }
    return 0;
  }

  // 5-7. Piece activity, king safety, passed pawns, patterns.
  EvalScore before = score;
  eval_pieces(board, &material, &pawns, &score);
  if (trace) trace->pieces = {score.opening - before.opening, score.endgame - before.endgame};
  before = score;
  eval_king(board, &material, &pawns, &score);
  if (trace) trace->king = {score.opening - before.opening, score.endgame - before.endgame};
  before = score;
  eval_passers(board, &pawns, &score);
  if (trace) trace->passers = {score.opening - before.opening, score.endgame - before.endgame};
  before = score;
  eval_patterns(board, &score);
  if (trace) trace->patterns = {score.opening - before.opening, score.endgame - before.endgame};

  // 8. Opposite-coloured bishops halve a full scale.
  if (material.info_flags & MATERIAL_OPPOSITE_BISHOPS) {
    const int w = board->piece_list[WHITE][1];
    const int b = board->piece_list[BLACK][1];
    if (((square_rank(w) + square_file(w)) & 1) != ((square_rank(b) + square_file(b)) & 1)) {
      for (int c = 0; c < 2; c++) {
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
  int value = (score.endgame * phase + score.opening * (256 - phase)) / 256;
  if (trace) trace->blended = value;
  if (value > 0) {
    value = value * scale[WHITE] / 16;
  } else if (value < 0) {
    value = value * scale[BLACK] / 16;
  }
  if (value > EVAL_SCORE_LIMIT) value = EVAL_SCORE_LIMIT;
  if (value < -EVAL_SCORE_LIMIT) value = -EVAL_SCORE_LIMIT;
  if (trace) trace->scaled = value;
  if (me == BLACK) value = -value;
  if (trace) trace->result = value;
  return value;
}

} // namespace

const EvalCaches eval_main_caches = {&pawn_table, &material_table, eval_main_cache};

int eval_board_with(const EvalCaches* caches, const Board* board, int alpha, int beta) {
  return eval_run(caches, board, alpha, beta, eval_config.lazy, nullptr);
}

int eval_board(const Board* board, int alpha, int beta) {
  return eval_board_with(&eval_main_caches, board, alpha, beta);
}

int eval_explain(const Board* board, int alpha, int beta, bool lazy, EvalTrace* trace) {
  std::memset(trace, 0, sizeof(*trace));
  return eval_run(&eval_main_caches, board, alpha, beta, lazy, trace);
}

void eval_prefetch(const EvalCaches* caches, uint64_t key, uint64_t pawn_key) {
  mem_prefetch(&caches->evaluations[key & (EVAL_CACHE_SIZE - 1)]);
  const PawnTable* pawns = caches->pawns;
  if (pawns->entries) mem_prefetch(&pawns->entries[(uint32_t)pawn_key & pawns->mask]);
}

void eval_cache_clear() { std::memset(eval_main_cache, 0, sizeof(eval_main_cache)); }

EvalCacheEntry* eval_cache_new() {
  EvalCacheEntry* cache = static_cast<EvalCacheEntry*>(mem_try_alloc(sizeof(EvalCacheEntry) * EVAL_CACHE_SIZE));
  if (cache != nullptr) std::memset(cache, 0, sizeof(EvalCacheEntry) * EVAL_CACHE_SIZE);
  return cache;
}

void eval_init(const EvalWeights* weights) {
  eval_cache_clear();
  eval_config.activity_weight = eval_weight(weights->piece_activity);
  eval_config.king_weight = eval_weight(weights->king_safety);
  eval_config.passed_weight = eval_weight(weights->passed_pawns);
  eval_config.lazy = weights->lazy;
  eval_config.lazy_margin = weights->lazy_margin;
  eval_config.king_safety_alt = weights->king_safety_alt;
  eval_config.king_safety_margin = weights->king_safety_margin;

  for (int code = 0; code < 256; code++) king_attack_weight[code] = 0;
  king_attack_weight[WHITE_KNIGHT] = king_attack_weight[BLACK_KNIGHT] = 1;
  king_attack_weight[WHITE_BISHOP] = king_attack_weight[BLACK_BISHOP] = 1;
  king_attack_weight[WHITE_ROOK] = king_attack_weight[BLACK_ROOK] = 2;
  king_attack_weight[WHITE_QUEEN] = king_attack_weight[BLACK_QUEEN] = 4;
  eval_pieces_init();
}
