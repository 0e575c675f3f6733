// Placeholder until the board tools land.
#include <cstdio>
#include "tools/tools.h"
int tool_key(int, char**) { std::fprintf(stderr, "key: not built yet\n"); return 1; }
int tool_perft(int, char**) { std::fprintf(stderr, "perft: not built yet\n"); return 1; }
int tool_divide(int, char**) { std::fprintf(stderr, "divide: not built yet\n"); return 1; }
