// The go command and time allocation.
#pragma once

struct SearchLimits;

void parse_go(char* line);

// Time limits from the own clock (seconds), increment (seconds, negative if
// absent), moves to go (0 or below if absent) and the Ponder option.
struct TimeAllocation {
  double budget;
  double ceiling;
};
TimeAllocation go_allocate_time(double time, double increment, int moves_to_go, bool ponder);

// "movetime": the search may use the whole time, and no more.
void go_limit_move_time(SearchLimits* limits, double seconds);
