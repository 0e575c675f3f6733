// vorn-tool bench [--chess960] [--syzygy PATH] [depth [threads]]: the search bench.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "search/threads.h"
#include "shell/bench.h"
#include "shell/option.h"
#include "tools/tools.h"

namespace {

// A whole number within the range, or false.
bool read_number(const char* text, long min, long max, int* out) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < min || value > max) return false;
  *out = static_cast<int>(value);
  return true;
}

} // namespace

int tool_bench(Engine* engine, int argc, char** argv) {
  // The positions read as Chess960 ones: the same tree, the same total.
  const bool chess960 = tool_take_flag(&argc, argv, "--chess960");
  // With tablebases: what probing costs and changes.
  for (int i = 1; i + 1 < argc; i++) {
    if (std::strcmp(argv[i], "--syzygy") != 0) continue;
    option_store(engine, "SyzygyPath", argv[i + 1]);
    option_load_tables(engine, argv[i + 1]);
    for (int j = i; j + 2 < argc; j++) argv[j] = argv[j + 2];
    argc -= 2;
    break;
  }
  int depth = BENCH_DEFAULT_DEPTH;
  int threads = 1;
  if (argc >= 2 && !read_number(argv[1], 1, 63, &depth)) {
    std::fprintf(stderr, "bench: depth must be a number from 1 to 63\n");
    return 2;
  }
  if (argc >= 3 && !read_number(argv[2], 1, THREADS_MAX, &threads)) {
    std::fprintf(stderr, "bench: threads must be a number from 1 to %d\n", THREADS_MAX);
    return 2;
  }
  // With more than one thread the node total is no signature: the threads race.
  option_set_threads(engine, threads);
  int status = bench_main(engine, depth, chess960);
  threads_set(engine->search, 1);
  return status;
}
