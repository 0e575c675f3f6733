// Placeholder bench until the search lands.
#include "search/bench.h"

#include <cstdio>

int search_bench(int) {
  std::fprintf(stderr, "bench: not built yet\n");
  return 1;
}
