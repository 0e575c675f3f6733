// The go command and time allocation.
#pragma once

void parse_go(char* line);

// Time limits from the own clock (seconds), increment (seconds, negative if
// absent), moves to go (0 or below if absent) and the Ponder option.
struct TimeAllocation {
  double budget;
  double ceiling;
};
TimeAllocation go_allocate_time(double time, double increment, int moves_to_go, bool ponder);
