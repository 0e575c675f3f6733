// Vorn II: a UCI chess engine. A GUI starts it and drives it over standard
// input and output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/platform.h"
#include "base/util.h"
#include "shell/bench.h"
#include "shell/engine.h"
#include "shell/uci.h"

int main(int argc, char** argv) {
  platform_unbuffer_stdio();
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  std::printf("Vorn II 1.0 UCI based on Zelto 2.1 by Harrowan and Quistrel\n");
  engine_build_tables();
  const Sink out = {sink_stdout, nullptr};
  const EngineInput in = engine_stdin_input();
  Engine* engine = engine_new(&out, &in);
  if (engine == nullptr) fatal_error("main(): no memory for the engine\n");
  // The one argument "bench" runs the fixed search benchmark, for testing
  // frameworks; anything else is ignored, as GUIs may pass their own.
  int status = 0;
  if (argc == 2 && std::strcmp(argv[1], "bench") == 0) {
    uci_prepare_once(engine);
    status = bench_main(engine, BENCH_DEFAULT_DEPTH, false);
  } else {
    engine_run(engine);
  }
  engine_free(engine);
  return status;
}
