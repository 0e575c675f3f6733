// Search speed: bench nodes per second, and the time to depth 12 from the
// start position with an emptied table. Single thread; build Release.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "board/board.h"
#include "search/search.h"
#include "search/trans.h"
#include "shell/bench.h"
#include "shell/engine.h"
#include "shell/go.h"
#include "shell/option.h"
#include "shell/uci.h"

namespace {

const uint64_t BENCH_SIGNATURE = 14050318;

// Other benchmarks in this binary may build the tables too; whoever comes
// second must not leave the search without its transposition table.
Engine* prepare() {
  static Engine* const engine = [] {
    engine_build_tables();
    const Sink out = {sink_stdout, nullptr};
    Engine* made = engine_new(&out, nullptr);
    option_store(made, "OwnBook", "false");
    uci_prepare_once(made);
    return made;
  }();
  return engine;
}

// The search's info lines would bury the benchmark report.
struct QuietStdout {
  int saved;
  QuietStdout() {
    std::fflush(stdout);
    saved = dup(1);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    close(null_fd);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
};

void BM_BenchNodes(benchmark::State& state) {
  Engine* engine = prepare();
  int depth = static_cast<int>(state.range(0));
  uint64_t nodes = 0;
  double seconds = 0;
  for (auto _ : state) {
    QuietStdout quiet;
    BenchResult result = bench_run(engine, depth, false);
    nodes += result.nodes;
    seconds += result.seconds;
  }
  state.counters["nodes"] = static_cast<double>(nodes) / state.iterations();
  state.counters["nps"] = seconds > 0 ? static_cast<double>(nodes) / seconds : 0;
}
BENCHMARK(BM_BenchNodes)->Arg(BENCH_DEFAULT_DEPTH)->Unit(benchmark::kMillisecond)->Iterations(1);

// Search speed on the bench positions: every position searched to the depth
// with an emptied table, timed by the framework (table clearing included) and
// reported as nodes per second. At the default depth the node total must be
// the bench signature, so a faster build is known to search the same tree.
void BM_SearchSpeed(benchmark::State& state) {
  Engine* engine = prepare();
  const int depth = static_cast<int>(state.range(0));
  uint64_t nodes = 0;
  for (auto _ : state) {
    QuietStdout quiet;
    const BenchResult result = bench_run(engine, depth, false);
    nodes += result.nodes;
    if (depth == BENCH_DEFAULT_DEPTH && result.nodes != BENCH_SIGNATURE) {
      state.SkipWithError("bench node total differs from the signature");
      return;
    }
  }
  state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SearchSpeed)->Arg(7)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SearchSpeed)->Arg(BENCH_DEFAULT_DEPTH)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StartPositionDepth12(benchmark::State& state) {
  Engine* engine = prepare();
  uint64_t nodes = 0;
  for (auto _ : state) {
    QuietStdout quiet;
    board_from_fen(&engine->board, START_FEN);
    trans_reset(&engine->search->table);
    SearchRequest* request = &engine->request;
    go_read_options(engine, request);
    request->limits.has_depth_limit = true;
    request->limits.iteration_limit = 12;
    search_run(engine->search, &engine->board, request, &engine->result);
    nodes += engine->result.nodes;
  }
  state.counters["nodes"] = static_cast<double>(nodes) / state.iterations();
  state.counters["nps"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StartPositionDepth12)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
