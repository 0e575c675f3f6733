// The go command and time allocation.
#pragma once

#include "shell/engine.h"

// Runs the go command's search and prints its best move, unless held.
void go_parse(Engine* engine, char* line);
// A request as every search takes it from the options: the search and
// tablebase parameters, the number of lines, the engine's sink, no input,
// no limits. The book stays off; go_parse allows it where it may answer.
void go_read_options(Engine* engine, SearchRequest* request);

// Time limits from the own clock (seconds), increment (seconds, negative if
// absent), moves to go (0 or below if absent) and the Ponder option.
struct TimeAllocation {
  double budget;
  double ceiling;
};
TimeAllocation go_allocate_time(double time, double increment, int moves_to_go, bool ponder);

// "movetime": the search may use the whole time, and no more.
void go_limit_move_time(SearchLimits* limits, double seconds);
