// vorn-tool bench [depth]: the search bench.
#include <cstdio>
#include <cstdlib>

#include "search/bench.h"
#include "tools/tools.h"

int tool_bench(int argc, char** argv) {
  int depth = BENCH_DEFAULT_DEPTH;
  if (argc >= 2) {
    char* end = nullptr;
    long value = std::strtol(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || value < 1 || value > 63) {
      std::fprintf(stderr, "bench: depth must be a number from 1 to 63\n");
      return 2;
    }
    depth = static_cast<int>(value);
  }
  return search_bench(depth);
}
