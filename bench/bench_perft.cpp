// Perft speed, with make/unmake at every leaf and in bulk mode, on the start
// position and the middle-game position; each run checks its published count.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "board/board.h"
#include "board/perft.h"
#include "shell/engine.h"
#include "shell/option.h"

namespace {

const char* const MIDDLE_GAME = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

struct PerftCase {
  const char* fen;
  int depth;
  uint64_t leaves;
};

// The make/unmake runs take cases one ply shallower than the bulk runs: from the start position
// 4865609 leaves against 119060324, about 24 times fewer.
const PerftCase START_5 = {START_FEN, 5, 4865609};
const PerftCase START_6 = {START_FEN, 6, 119060324};
const PerftCase MIDDLE_4 = {MIDDLE_GAME, 4, 4085603};
const PerftCase MIDDLE_5 = {MIDDLE_GAME, 5, 193690690};

Board bench_board;

void tables_once() {
  // The static's initializer runs on the first call only, so every benchmark can call this first,
  // whichever of them a filter selects.
  static const bool done = [] {
    engine_build_tables();
    return true;
  }();
  (void)done;
}

void run_perft(benchmark::State& state, const PerftCase* c, bool bulk) {
  tables_once();
  // Set once, outside the timed loop: each pass counts from the same board, so perft_count has to
  // leave it as it found it or the next pass would miscount.
  board_from_fen(&bench_board, c->fen);
  uint64_t total = 0;
  for (auto _ : state) {
    const uint64_t leaves = perft_count(&bench_board, c->depth, bulk);
    if (leaves != c->leaves) {
      // Google Benchmark allows leaving the loop early only after SkipWithError; the run is then
      // reported as an error, without a leaves/s figure.
      state.SkipWithError("perft count differs from the published count");
      return;
    }
    total += leaves;
    benchmark::DoNotOptimize(leaves);
  }
  // The sum over all passes is divided by the measured time: two passes of START_6 give 238120648
  // leaves.
  state.counters["leaves/s"] = benchmark::Counter((double)total, benchmark::Counter::kIsRate);
}

void BM_PerftMakeStart(benchmark::State& state) { run_perft(state, &START_5, false); }
void BM_PerftMakeMiddle(benchmark::State& state) { run_perft(state, &MIDDLE_4, false); }
void BM_PerftBulkStart(benchmark::State& state) { run_perft(state, &START_6, true); }
void BM_PerftBulkMiddle(benchmark::State& state) { run_perft(state, &MIDDLE_5, true); }

// Every classic position at depth 5 or more, against the published counts.
const PerftCase CLASSIC[] = {
    {START_FEN, 6, 119060324},
    {MIDDLE_GAME, 5, 193690690},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 6, 11030083},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 5, 15833292},
    {"r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 5, 15833292},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 5, 89941194},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 5, 164075551},
};

void BM_PerftClassicSuite(benchmark::State& state) {
  tables_once();
  uint64_t total = 0;
  for (auto _ : state) {
    for (const PerftCase& c : CLASSIC) {
      board_from_fen(&bench_board, c.fen);
      const uint64_t leaves = perft_count(&bench_board, c.depth, true);
      if (leaves != c.leaves) {
        // The FEN as the message names the position that failed.
        state.SkipWithError(c.fen);
        return;
      }
      total += leaves;
    }
  }
  state.counters["leaves/s"] = benchmark::Counter((double)total, benchmark::Counter::kIsRate);
}

} // namespace

// A fixed iteration count keeps the library from repeating a long run to fill its minimum time;
// the make runs instead repeat for at least a second.
BENCHMARK(BM_PerftClassicSuite)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PerftMakeStart)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PerftMakeMiddle)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PerftBulkStart)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PerftBulkMiddle)->Unit(benchmark::kMillisecond)->Iterations(1);
