// Search control: iterative deepening, stop rules, the periodic check and all search output.
#pragma once

#include <cstdint>

#include "base/stopwatch.h"
#include "board/board.h"
#include "board/move.h"
#include "syzygy/syzygy.h"

enum {
  SCORE_NONE = -32767, // no move searched yet
  SCORE_INF = 30000,   // window limit
  SCORE_MATE = 30000,
  SCORE_MATE_BOUND = 29744, // beyond this a score is a mate score
  // Tablebase wins, less the plies from the root to the probed position,
  // lie between the two: below every mate, above every evaluation.
  SCORE_TB_WIN = 29488,
  SCORE_TB_BOUND = 29232, // beyond this a score is a tablebase or mate score
  SCORE_TB_CURSED = 2,    // a cursed win when the fifty-move rule is ignored
  MAX_HEIGHT = 256,
  MAX_DEPTH = 64,
  POLL_INTERVAL = 10000,
  POLL_INTERVAL_SHORT = 1000, // under a ceiling of SHORT_CEILING seconds
  SCORE_DROP_MARGIN = 50,     // a best value this far below the last iteration's is a drop
  EASY_MOVE_MARGIN = 150,     // first root move this far ahead of the second after depth 1
  SINGLE_MOVE_DEPTH = 4,      // iterations for a root with at most one legal move
  MULTIPV_MAX = 64,
};

struct SearchLimits {
  bool open_ended; // "infinite" or "ponder": stop rules fire but do not end the search
  bool has_depth_limit;
  int iteration_limit;
  bool has_time_limit;
  double time_budget;  // seconds: normal time for the move
  double time_ceiling; // seconds: hard limit
  bool has_node_limit;
  uint64_t node_limit;   // nodes; checked exactly once the first iteration is done
  bool use_book;         // the book may answer instead of a search
  int multipv;           // lines wanted; below 1 counts as 1, above MULTIPV_MAX as MULTIPV_MAX
  int search_move_count; // legal moves the root is restricted to; 0: all
  Move search_moves[MOVE_LIST_CAPACITY];
};

// One of the best root moves of the iteration in progress, in MultiPV mode.
struct RootLine {
  int value;           // exact
  Move pv[MAX_HEIGHT]; // zero-ended, begins with the root move
};

struct SearchState {
  bool first_iteration_done;
  bool stop_requested;
  int poll_countdown; // nodes left before the next periodic check
  int poll_interval;
  double last_report_time;
  Move best_move;
  int best_value;
  int best_depth;           // kept across resets
  Move best_pv[MAX_HEIGHT]; // zero-ended, begins with best_move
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
  double elapsed;  // seconds
  double speed;    // nodes per second
  double cpu_load; // 0..1
  // Set by the periodic check when the search must end: every level returns
  // at once on seeing it, without storing, recording or unmaking anything.
  bool abandoned;
  int root_legal_count; // legal moves at the root, before any searchmoves restriction
  int multipv;          // lines wanted, 1..MULTIPV_MAX and at most the root moves
  int line_count;       // lines found so far in this iteration, best first
  RootLine lines[MULTIPV_MAX];
  uint64_t tb_hits;  // tablebase probes that answered
  bool tb_root;      // the root moves were ranked by the tables
  int tb_root_value; // the root's tablebase value, shown unless the search finds a mate
};

struct SortTables;
struct EvalCaches;

// One search thread's own state, handed to every search function. The main
// thread (id 0) alone reads input, prints, keeps time and decides; its record
// points at search_state and the process-wide ordering tables. Helpers share
// only the transposition table and the node count (src/search/threads.cpp).
struct SearchThread {
  int id;
  SearchState* state;
  const SortTables* sort;
  const EvalCaches* caches;   // the thread's pawn, material and evaluation caches
  uint64_t published;         // of the state's node count, what the shared count holds
  uint64_t published_tb_hits; // and of its tablebase hits
};

extern SearchLimits search_limits;
extern SearchState search_state;
extern SearchThread search_main;
extern SyzygyParams search_syzygy; // filled by the caller before every search
// Men of the largest position the search probes this search; 0 for none.
extern int search_tb_men;

// The search's own copies; the position given to search_start is never touched.
extern Board search_board;
extern MoveList search_root_list;
extern Stopwatch search_stopwatch;

// Called by the main thread's periodic check to read the commands that came
// in meanwhile; null reads none (tools, the bench, tests).
extern void (*search_input_hook)();

void search_reset_state();
// Searches the board within search_limits and search_params; it must stay
// unchanged until the search returns.
void search_start(const Board* board);
void search_poll();
// A helper's periodic check (src/search/threads.cpp): publish the nodes,
// notice the end of the search or the node limit.
void search_helper_poll(SearchThread* thread);
// Nodes of every thread of the current search.
uint64_t search_total_nodes();
// Tablebase hits of every thread, as last published.
uint64_t search_total_tb_hits();
void search_clock_update();
void report_best_line();
// Every line of the finished iteration, with its "multipv" number.
void report_lines();
void report_current_move();
void report_progress();
void report_bestmove();
