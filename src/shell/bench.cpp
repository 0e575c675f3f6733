// The bench.
#include "shell/bench.h"

#include <cinttypes>

#include "base/platform.h"
#include "base/util.h"
#include "board/board.h"
#include "search/search.h"
#include "search/trans.h"
#include "shell/go.h"
#include "shell/option.h"
#include "shell/uci.h"

// Openings, middle games, tactics and endgames; a change to this list
// changes the signature.
const char* const bench_positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    "rnbqk2r/ppp1ppbp/3p1np1/8/2PPP3/2N5/PP3PPP/R1BQKBNR w KQkq - 1 5",
    "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 9",
    "rnbqkb1r/ppp1pppp/5n2/3p4/2PP4/8/PP2PPPP/RNBQKBNR w KQkq - 1 3",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "2rq1rk1/pp1bppbp/3p1np1/8/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 8 12",
    "r2q1rk1/1b1nbppp/p2ppn2/1p6/3NP3/P1N1BP2/1PPQB1PP/2KR3R w - - 0 12",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2N2B2/PPPQ2PP/R4R1K w - - 0 14",
    "2r3k1/1q1nbppp/r3p3/3pP3/pPpP4/P1Q2N2/2RN1PPP/2R4K b - - 0 23",
    "r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1R w KQkq - 0 7",
    "r3r1k1/pp3pbp/1qp3p1/2B5/2BP2b1/Q1n2N2/P4PPP/3R1K1R b - - 0 18",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1",
    "2kr3r/pp1q1ppp/5n2/1Nb5/2Pp1B2/7Q/P4PPP/1R3RK1 w - - 0 18",
    "r1b2rk1/pp1p1pp1/1b1p2B1/n1qQ2p1/8/5N2/P3RPPP/4R1K1 w - - 0 1",
    "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
    "8/8/1p6/p1p5/P1P1k3/1P6/5K2/8 w - - 0 1",
    "6k1/5p2/6p1/8/7p/8/6PP/6K1 b - - 0 1",
    "8/6k1/8/3q4/8/1Q6/8/5K2 w - - 0 1",
    "r7/5pk1/6p1/8/8/6P1/R4PK1/8 w - - 0 1",
    "8/p7/1p6/8/1P1k4/P7/5K2/8 w - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/4k3/8/8/2B5/4K1N1/8 w - - 0 1",
    "4r1k1/1p3ppp/p7/3n4/8/1P3N2/P4PPP/2R3K1 b - - 0 25",
    "8/5pk1/7p/3R4/5PPK/8/r7/8 b - - 0 40",
};

// The header declares the array without a size, so other files cannot apply sizeof to it and take
// the length from here.
const int bench_position_count = sizeof(bench_positions) / sizeof(bench_positions[0]);

// Borrows the engine's scratch board, request and result, so the result of an earlier search is
// overwritten. OwnBook stays false in the engine's options afterwards.
BenchResult bench_run(Engine* engine, int depth, bool chess960) {
  if (depth < 1) depth = 1;
  // The depth ends up in 1..MAX_DEPTH - 1: 0 or a negative argument searches one iteration.
  if (depth > MAX_DEPTH - 1) depth = MAX_DEPTH - 1;
  // The book would answer the openings without a search.
  option_store(engine, "OwnBook", "false");
  uci_prepare_once(engine);
  Search* search = engine->search;
  // A table that already exists keeps its size. The size sets the index mask, and with it which
  // positions share a cluster, so node totals compare only between runs with equal tables.
  if (!search->table.entries) trans_create(&search->table, option_int(engine, "Hash"));

  // The position being searched is the scratch board; the current position stays.
  Board* board = &engine->scratch;
  SearchRequest* request = &engine->request;
  SearchResult* found = &engine->result;
  BenchResult result = {0, 0.0};
  for (int i = 0; i < bench_position_count; i++) {
    sink_line(&engine->out, "Position %d/%d: %s", i + 1, bench_position_count, bench_positions[i]);
    char message[64];
    if (!board_read_fen(board, bench_positions[i], chess960, message, sizeof message)) {
      fatal_error("%s\n", message);
    }
    // Entries left by the previous position could cut or reorder this search, and the node count
    // would then depend on the order of the list.
    trans_reset(&search->table);
    // Clears every limit and rereads the strength from the options, so it has to come before the
    // overrides below and run again for each position. It also leaves the request without an input
    // to poll.
    go_read_options(engine, request);
    request->strength.limited = false; // the bench measures the full engine
    // Depth is the only limit set: with no time or node limit, the speed of the machine does not
    // decide where the search ends.
    request->limits.has_depth_limit = true;
    request->limits.iteration_limit = depth;
    // The clock covers search_run alone; reading the FEN, emptying the table and printing the best
    // move stay out of the speed.
    double start = now_real();
    search_run(search, board, request, found);
    double seconds = now_real() - start;
    search_report_bestmove(search, found, &engine->out);
    result.nodes += found->nodes;
    // A clock that steps back between the two readings adds nothing, so the total cannot shrink.
    result.seconds += seconds > 0.0 ? seconds : 0.0;
  }
  return result;
}

int bench_main(Engine* engine, int depth, bool chess960) {
  BenchResult result = bench_run(engine, depth, chess960);
  const Sink* out = &engine->out;
  // With no measured time the speed is 0: dividing would give infinity or NaN, which cannot be
  // converted to an integer. For example, 3000000 nodes in 1.5 seconds give 2000000.
  double nps = result.seconds > 0.0 ? static_cast<double>(result.nodes) / result.seconds : 0.0;
  uint64_t nodes = result.nodes;
  uint64_t speed = static_cast<uint64_t>(nps);
  sink_line(out, "===========================");
  sink_line(out, "Total time (ms) : %.0f", result.seconds * 1000);
  sink_line(out, "Nodes searched  : %" PRIu64, nodes);
  sink_line(out, "Nodes/second    : %" PRIu64, speed);
  // Repeats both totals on one line, without the padding and labels used above.
  sink_line(out, "%" PRIu64 " nodes %" PRIu64 " nps", nodes, speed);
  return 0;
}
