// Evaluation speed: evaluations per second over a fixed mixed set of
// positions, with warm material and pawn tables and the lazy test off.
//
// A Board carries its 32 KB key history, so a vector of stored boards spreads
// the positions over many pages and mostly measures cache and TLB misses. The
// replay benchmarks therefore walk seeded random playouts on one board, the
// way a search meets positions: BM_EvalReplay makes each move and evaluates,
// BM_MakeReplay only makes the moves; the difference is the evaluation.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "board/board.h"
#include "board/legal.h"
#include "board/makemove.h"
#include "eval/eval.h"
#include "shell/engine.h"
#include "shell/option.h"
#include "shell/uci.h"

namespace {

enum { GAMES = 32, PLIES = 120 };

struct Playouts {
  Board start;
  std::vector<std::vector<Move>> games;
  int plies;
};

const Playouts& bench_playouts() {
  static Playouts* playouts = nullptr;
  if (playouts != nullptr) return *playouts;
  engine_build_tables();
  playouts = new Playouts();
  board_from_fen(&playouts->start, START_FEN);
  playouts->plies = 0;
  static Board board;
  uint32_t state = 2024;
  MoveList list;
  for (int game = 0; game < GAMES; game++) {
    board = playouts->start;
    std::vector<Move> moves;
    for (int ply = 0; ply < PLIES; ply++) {
      gen_legal_moves(&list, &board);
      if (list.size == 0) break;
      state = state * 1664525u + 1013904223u;
      const Move move = list.move[(state >> 8) % list.size];
      UndoRecord undo;
      board_make_move(&board, move, &undo);
      moves.push_back(move);
    }
    playouts->plies += (int)moves.size();
    playouts->games.push_back(moves);
  }
  return *playouts;
}

// An evaluation of the default weights without the lazy test, with caches of its own.
EvalContext* full_evaluation() {
  static EvalParams params;
  static EvalContext context;
  static const bool made = [] {
    EvalWeights weights;
    option_default_weights(&weights);
    eval_params_from_weights(&params, &weights);
    params.lazy = false;
    return eval_context_init(&context, &params);
  }();
  (void)made;
  return &context;
}

// Only the full evaluations are forgotten: the pawn and material entries stay, as in a search.
void forget_evaluations() { std::memset(full_evaluation()->evaluations, 0, sizeof(EvalCacheEntry) * EVAL_CACHE_SIZE); }

// Each pass evaluates every position afresh: the cache of full evaluations
// would otherwise answer the whole replay after the first pass.
template <bool evaluate>
int replay(const Playouts& playouts, Board* board) {
  if (evaluate) forget_evaluations();
  int sum = 0;
  for (const std::vector<Move>& game : playouts.games) {
    std::memcpy(board, &playouts.start, offsetof(Board, key_history));
    for (Move move : game) {
      UndoRecord undo;
      board_make_move(board, move, &undo);
      if (evaluate) sum += eval_board(full_evaluation(), board, -30000, 30000);
    }
  }
  return sum;
}

void BM_EvalReplay(benchmark::State& state) {
  const Playouts& playouts = bench_playouts();
  static Board board;
  int sum = replay<true>(playouts, &board); // warm the tables
  for (auto _ : state) {
    sum += replay<true>(playouts, &board);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * playouts.plies);
}
BENCHMARK(BM_EvalReplay);

void BM_MakeReplay(benchmark::State& state) {
  const Playouts& playouts = bench_playouts();
  static Board board;
  int sum = 0;
  for (auto _ : state) {
    sum += replay<false>(playouts, &board);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(board.key);
  }
  state.SetItemsProcessed(state.iterations() * playouts.plies);
}
BENCHMARK(BM_MakeReplay);

// The same positions stored one board each: memory-bound, for comparison.
void BM_EvalStoredBoards(benchmark::State& state) {
  const Playouts& playouts = bench_playouts();
  static std::vector<Board>* boards = nullptr;
  if (boards == nullptr) {
    boards = new std::vector<Board>();
    Board board;
    for (const std::vector<Move>& game : playouts.games) {
      board = playouts.start;
      for (Move move : game) {
        UndoRecord undo;
        board_make_move(&board, move, &undo);
        boards->push_back(board);
      }
    }
  }
  int sum = 0;
  for (const Board& board : *boards) sum += eval_board(full_evaluation(), &board, -30000, 30000);
  for (auto _ : state) {
    forget_evaluations();
    for (const Board& board : *boards) sum += eval_board(full_evaluation(), &board, -30000, 30000);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)boards->size());
}
BENCHMARK(BM_EvalStoredBoards);

} // namespace
