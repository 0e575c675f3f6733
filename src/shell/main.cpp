// Vorn II: a UCI chess engine. A GUI starts it and drives it over standard
// input and output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/platform.h"
#include "shell/bench.h"
#include "shell/uci.h"

int main(int argc, char** argv) {
  platform_unbuffer_stdio();
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  std::printf("Vorn II 1.0 UCI based on Zelto 2.1 by Harrowan and Quistrel\n");
  uci_build_tables();
  // The one argument "bench" runs the fixed search benchmark, for testing
  // frameworks; anything else is ignored, as GUIs may pass their own.
  if (argc == 2 && std::strcmp(argv[1], "bench") == 0) {
    uci_prepare_once();
    return bench_main(BENCH_DEFAULT_DEPTH, false);
  }
  uci_main_loop();
}
