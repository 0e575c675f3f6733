// The go command and time allocation.
#pragma once

struct SearchLimits;

void parse_go(char* line);
// What every search takes from the options: the search parameters and the
// number of lines. The book stays off; parse_go allows it where it may answer.
void go_read_options(SearchLimits* limits);

// Time limits from the own clock (seconds), increment (seconds, negative if
// absent), moves to go (0 or below if absent) and the Ponder option.
struct TimeAllocation {
  double budget;
  double ceiling;
};
TimeAllocation go_allocate_time(double time, double increment, int moves_to_go, bool ponder);

// "movetime": the search may use the whole time, and no more.
void go_limit_move_time(SearchLimits* limits, double seconds);
