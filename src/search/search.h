// The search: its request and result, the records of its threads, and the
// driver (book probe, iterative deepening, stop rules, periodic check and
// every line the search prints).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "base/stopwatch.h"
#include "base/util.h"
#include "board/board.h"
#include "board/move.h"
#include "eval/eval.h"
#include "search/history.h"
#include "search/strength.h"
#include "search/trans.h"
#include "syzygy/syzygy.h"

enum {
  SCORE_NONE = -32767, // no move searched yet
  SCORE_INF = 30000,   // window limit
  SCORE_MATE = 30000,
  SCORE_MATE_BOUND = EVAL_SCORE_LIMIT, // beyond this a score is a mate score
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
  THREADS_MAX = 64,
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
  // A root with one legal move is searched within the limits too, not to
  // SINGLE_MOVE_DEPTH: analysis wants the forced line's value, mates included.
  bool search_forced_root;
};

// The pruning and reduction settings a search is given.
struct SearchParams {
  bool null_enabled;
  bool null_fail_high_only; // null move only when the static score reaches beta (deep nodes)
  int null_reduction;       // R
  bool verify_enabled;
  bool verify_endgame_only; // verify only with at most king and two pieces
  int verify_reduction;     // V
  bool history_pruning;
  int history_threshold; // 0..16384 (16384 = 100 %)
  bool ext_history_pruning;
  int ext_history_threshold; // 0..16384
  bool futility_pruning;
  int futility_margin_1;
  int futility_margin_2;
  bool delta_pruning;
  int delta_margin;
  int qsearch_check_floor; // quiescence depths at or above this try quiet checks
};

// A history success share in percent on the scale of history_threshold.
int history_threshold_from_percent(int percent);

struct BookState;

// Everything one search is asked to do. The input function, when given, is
// called by the main thread's periodic check to read the commands that came
// in meanwhile (they may stop the search: search_stop, search_ponderhit).
struct SearchRequest {
  SearchLimits limits;
  SearchParams params;
  SyzygyParams syzygy;
  SearchStrength strength; // a level below the full engine, when limited
  const BookState* book;   // consulted when limits.use_book; null for none
  void (*input)(void* context);
  void* input_context;
  Sink out;      // every line the search prints
  bool show_wdl; // lines with a score give its win, draw and loss chances too
};

// One of the best root moves of an iteration, in MultiPV mode.
struct RootLine {
  int value;           // exact
  Move pv[MAX_HEIGHT]; // zero-ended, begins with the root move
};

// What a search found, with the figures of its last report.
struct SearchResult {
  Move best_move;   // MOVE_NONE without a legal move
  Move ponder_move; // the best line's reply; MOVE_NONE when there is none
  int value;
  int depth;           // of the best line
  Move pv[MAX_HEIGHT]; // zero-ended, begins with best_move
  uint64_t nodes;      // every thread's
  uint64_t tb_hits;    // every thread's
  double seconds;      // since the search began
  double speed;        // nodes per second; 0 under a second
  double cpu_load;     // 0..1
  int line_count;      // lines of the last iteration that finished them, MultiPV only
  RootLine lines[MULTIPV_MAX];
};

// What only the main thread decides and prints: the request it works to,
// the clock, the stop rules and the MultiPV lines.
struct SearchMain {
  SearchLimits limits; // the request's, as "ponderhit" and a forced root leave them
  Sink out;
  bool show_wdl; // the request's
  void (*input)(void* context);
  void* input_context;
  Stopwatch stopwatch;
  bool first_iteration_done;
  bool stop_requested;
  bool aborted; // ends even the first iteration: the engine is going away
  double last_report_time;
  int best_depth; // kept across searches
  int cur_depth;
  Move cur_move;
  int cur_move_index;
  int prev_value;
  bool score_drop;
  bool prev_score_drop;
  bool best_changed;
  bool easy_move;
  bool stop_soon;
  double elapsed; // seconds
  double speed;   // nodes per second
  // The nodes the speed was taken from: helpers go on counting meanwhile, and
  // a line's nodes, time and speed must agree.
  uint64_t clock_nodes;
  double cpu_load; // 0..1
  int multipv;     // lines wanted, 1..MULTIPV_MAX and at most the root moves
  int line_count;  // lines found so far in this iteration, best first
  RootLine lines[MULTIPV_MAX];
  bool tb_root;      // the root moves were ranked by the tables
  int tb_root_value; // the root's tablebase value, shown unless the search finds a mate
  // A limited level: its budget ends even an open-ended search, and it
  // chooses among the lines of the last iteration it finished.
  SearchStrength strength;
  bool budget_spent;
  int done_count;
  RootLine done_lines[STRENGTH_LINES_MAX];
};

struct Search;

// One search thread: all it changes while it searches is its own, but for
// the shared transposition table and node counts. Thread 0 is the caller
// of search_run and holds the main record; the others are helpers.
struct SearchThread {
  int id;
  Search* search;
  SearchMain* main; // null in a helper
  // The periodic check: the main thread's reads input, keeps time and
  // decides; a helper's publishes its nodes and notices the end.
  void (*poll)(SearchThread* thread);
  TransTable* table;
  const SearchParams* params;
  const SyzygyParams* syzygy;
  int tb_men; // men of the largest position probed this search; 0 for none
  uint64_t node_count;
  uint64_t tb_hits; // tablebase probes that answered
  int seldepth;
  int poll_countdown; // nodes left before the next periodic check
  int poll_interval;
  // Set by the periodic check when the search must end: every level returns
  // at once on seeing it, without storing, recording or unmaking anything.
  bool abandoned;
  uint64_t published;         // of the node count, what the shared count holds
  uint64_t published_tb_hits; // and of the tablebase hits
  Move best_move;             // of the iteration in progress
  int best_value;
  Move best_pv[MAX_HEIGHT]; // zero-ended, begins with best_move
  int root_legal_count;     // legal moves at the root, before any searchmoves restriction
  Board root;               // the position searched, copied before every iteration
  Board board;
  MoveList root_list;
  HistoryTables history;
  EvalContext eval;
  std::thread handle; // a helper's
};

// The threads and what they share. Helpers start and end only when the
// thread count changes and wait idle between searches.
struct ThreadPool {
  SearchThread* threads[THREADS_MAX]; // threads[0] is the main thread
  int size;
  std::mutex mutex;
  std::condition_variable wake; // helpers: a new search, or the end
  std::condition_variable idle; // main thread: every helper is idle again
  uint64_t search_id;           // counts searches, so a helper sees each once
  int busy;                     // helpers still searching
  bool exit;
  std::atomic<bool> stop;
  // The nodes every thread of the search has published, the main one
  // included. Each adds its own since its last check, so a thread that adds
  // reads every addition made before its own.
  std::atomic<uint64_t> nodes;
  std::atomic<uint64_t> tb_hits; // likewise the tablebase hits
  bool has_node_limit;           // the search's node limit, for the helpers
  uint64_t node_limit;
};

// One engine's search: its table, its evaluation parameters, its threads and
// the main thread's record. The request's parameters are copied in for the
// threads to read.
struct Search {
  TransTable table;
  EvalParams eval;
  SearchParams params;
  SyzygyParams syzygy;
  SearchMain main;
  ThreadPool pool;
};

// A search with one thread, no table yet (trans_create makes one) and the
// evaluation parameters; null when the memory cannot be had. The record is
// large: it lives on the heap.
Search* search_new(const EvalParams* eval);
void search_free(Search* search);
// New evaluation parameters, outside a search: every thread's caches are emptied.
void search_set_eval(Search* search, const EvalParams* eval);
// Empties the table and the ordering tables, outside a search.
void search_clear(Search* search);

// What search_run does first: the main thread's record as new (its best
// depth stays) for the request, every count at 0. Tests that
// call the node searches directly call it before.
void search_reset(Search* search, const SearchRequest* request);
// Searches the board within the request and fills the result. The board must
// stay unchanged until the search returns.
void search_run(Search* search, const Board* board, const SearchRequest* request, SearchResult* result);
// From the request's input function, during a search: end it as soon as it
// has a move; treat it as no longer open-ended; end it at once without
// a move worth playing (the caller is going away).
void search_stop(Search* search);
void search_ponderhit(Search* search);
void search_abort(Search* search);
bool search_stop_requested(const Search* search);

// The lines that end a search: the totals, the table's use and "bestmove".
void search_report_bestmove(const Search* search, const SearchResult* result, const Sink* out);

// The root list ordered for the first iteration: by move, then by the
// table's move and the thread's ordering values.
void search_order_root(SearchThread* thread, MoveList* root_list, Board* board);
// The main thread's periodic check.
void search_poll(SearchThread* thread);
// Nodes of every thread of the current search.
uint64_t search_total_nodes(Search* search);
// Called by the root search of the main thread.
void report_best_line(SearchThread* thread);
void report_current_move(SearchThread* thread);
// Every line of the finished iteration, with its "multipv" number.
void report_lines(SearchThread* thread);
