// Placeholder until the book tools land.
#include <cstdio>
#include "tools/tools.h"
int tool_book(int, char**) { std::fprintf(stderr, "book: not built yet\n"); return 1; }
