// The bench: a fixed position list searched to a fixed depth; its node total
// is the search's signature.
#pragma once

#include <cstdint>

#include "shell/engine.h"

// Depth of the engine's "bench" argument and of a bare "vorn-tool bench".
enum { BENCH_DEFAULT_DEPTH = 9 };

extern const char* const bench_positions[];
extern const int bench_position_count;

struct BenchResult {
  uint64_t nodes;
  double seconds;
};

// Searches every bench position to the depth, each with an emptied table and
// the default search options, without reading standard input; with chess960
// the positions are read and searched as Chess960 ones. Prints the search
// output of each position; returns the totals.
BenchResult bench_run(Engine* engine, int depth, bool chess960);

// Runs the bench and prints the totals, ending with the lines that testing
// frameworks read. Returns the exit code.
int bench_main(Engine* engine, int depth, bool chess960);
