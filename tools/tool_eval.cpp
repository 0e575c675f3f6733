// Placeholder until the evaluation tool lands.
#include <cstdio>
#include "tools/tools.h"
int tool_eval(int, char**) { std::fprintf(stderr, "eval: not built yet\n"); return 1; }
