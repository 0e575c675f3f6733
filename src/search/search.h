// Search control: iterative deepening, stop rules, the periodic check and all search output.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/move.h"
#include "shell/stopwatch.h"

enum {
  SCORE_NONE = -32767,   // no move searched yet
  SCORE_INF = 30000,     // window limit
  SCORE_MATE = 30000,
  SCORE_MATE_BOUND = 29744, // beyond this a score is a mate score
  MAX_HEIGHT = 256,
  MAX_DEPTH = 64,
  POLL_INTERVAL = 10000,
};

struct SearchLimits {
  bool open_ended;      // "infinite" or "ponder": stop rules fire but do not end the search
  bool has_depth_limit;
  int iteration_limit;
  bool has_time_limit;
  double time_budget;   // seconds: normal time for the move
  double time_ceiling;  // seconds: hard limit
};

struct SearchState {
  bool first_iteration_done;
  bool stop_requested;
  int poll_countdown;
  int poll_interval;
  double last_report_time;
  Move best_move;
  int best_value;
  int best_depth;
  Move best_pv[MAX_HEIGHT];
  int cur_depth;
  Move cur_move;
  int cur_move_index;
  int prev_value;
  bool score_drop;
  bool prev_score_drop;
  bool best_changed;
  bool easy_move;
  bool stop_soon;
  uint64_t node_count;
  int seldepth;
  double elapsed;
  double speed;
  double cpu_load;
};

extern SearchLimits search_limits;
extern SearchState search_state;

void search_reset_state();
void search_start();
void search_poll();
void search_clock_update();
void report_best_line();
void report_current_move();
void report_progress();
void report_bestmove();
