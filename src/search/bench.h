// The bench: a fixed position list searched to a fixed depth; its node total
// is the search's signature.
#pragma once

enum { BENCH_DEFAULT_DEPTH = 10 };

// Prints the per-position lines and the totals; returns the exit code.
int search_bench(int depth);
