// Placeholder until the search bench lands.
#include <cstdio>
#include "tools/tools.h"
int tool_bench(int, char**) { std::fprintf(stderr, "bench: not built yet\n"); return 1; }
