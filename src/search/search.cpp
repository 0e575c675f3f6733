// Search control: the book probe, iterative deepening, the stop rules, the
// periodic check and every line the search prints.
#include "search/search.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "base/util.h"
#include "board/legal.h"
#include "book/book.h"
#include "eval/eval.h"
#include "search/node.h"
#include "search/root.h"
#include "search/sort.h"
#include "search/threads.h"
#include "search/trans.h"

SearchLimits search_limits;
SearchState search_state;
Board search_board;
MoveList search_root_list;
Stopwatch search_stopwatch;
SearchThread search_main = {0, &search_state, &sort_main_tables, &eval_main_caches, 0, 0};
void (*search_input_hook)() = nullptr;
SyzygyParams search_syzygy = {1, true, 0};
int search_tb_men = 0;

namespace {

enum { PV_TEXT_SIZE = 512, MOVE_TEXT_SIZE = 8, SIMPLE_ENDGAME_PIECES = 3 };

const Board* search_origin; // the board given to search_start

const double REPORT_INTERVAL = 1.0; // seconds between progress reports
const double CURRMOVE_DELAY = 1.0;  // no currmove lines before this
const double EASY_MOVE_SHARE = 0.2; // of the budget, after an easy first iteration
const double STABLE_SHARE = 0.6;    // of the budget, after a stable iteration
// A bullet clock's ceiling is a few milliseconds, about what a whole check
// interval takes on a busy machine, and a late game's clock is near its flag.
const double SHORT_CEILING = 0.1;

// Any board of the game writes its moves: the castling rooks never change.
void move_text(Move move, char* text) {
  if (!move_to_uci(move, &search_board, text, MOVE_TEXT_SIZE)) text[0] = '\0';
}

uint64_t node_count_out() { return search_total_nodes(); }

// Keeps only the listed moves, in generation order.
void search_restrict_root(MoveList* list, const SearchLimits* limits) {
  int kept = 0;
  for (int i = 0; i < list->size; i++) {
    for (int j = 0; j < limits->search_move_count; j++) {
      if (limits->search_moves[j] != list->move[i]) continue;
      list->move[kept++] = list->move[i];
      break;
    }
  }
  if (kept > 0) list->size = kept;
}

// A node limit is met exactly on one thread: the next check comes no later
// than the last node allowed. With helpers it comes after the main thread's
// share of the nodes left. Past the limit (in the first iteration or an
// open-ended search) the checks keep their usual pace. The nodes are those
// the limit was just checked against: a later count may have passed it.
void search_clamp_countdown(uint64_t nodes) {
  const SearchLimits* limits = &search_limits;
  SearchState* state = &search_state;
  if (!limits->has_node_limit) return;
  state->poll_countdown = threads_node_countdown(state->poll_countdown, nodes, limits->node_limit);
}

void pv_text(const Move* pv, char* text) {
  int length = 0;
  text[0] = '\0';
  for (const Move* line = pv; *line != MOVE_NONE; line++) {
    // Separator, up to five characters and the end of text must fit.
    if (PV_TEXT_SIZE - length < 7) break;
    if (length > 0) text[length++] = ' ';
    char move[MOVE_TEXT_SIZE];
    move_text(*line, move);
    for (const char* c = move; *c != '\0'; c++) text[length++] = *c;
    text[length] = '\0';
  }
}

void search_iterate();

// The root moves ranked by the tables: a better result first, then a
// quicker win or a slower loss by the distance to the next capture or pawn
// move. With the fifty-move rule a cursed win ranks below the wins and
// above the draws, a blessed loss above the losses.
int tb_root_rank(int wdl, int dtz, bool rule50) {
  int result = rule50 ? wdl : (wdl > 0 ? SYZYGY_WIN : wdl < 0 ? SYZYGY_LOSS : SYZYGY_DRAW);
  int distance = dtz < 0 ? -dtz : dtz;
  return result * 10000 + (result > 0 ? -distance : result < 0 ? distance : 0);
}

// Keeps only the root moves of the best rank. Returns false, leaving the
// list as it was, when some move has no answer.
bool tb_rank_root(MoveList* list, const Board* board, SearchState* state) {
  static int wdl[MOVE_LIST_CAPACITY], dtz[MOVE_LIST_CAPACITY];
  if (!syzygy_probe_root(board, list, wdl, dtz)) return false;
  state->tb_hits += list->size;
  bool rule50 = search_syzygy.rule50;
  int best = 0;
  int best_rank = tb_root_rank(wdl[0], dtz[0], rule50);
  for (int i = 1; i < list->size; i++) {
    int rank = tb_root_rank(wdl[i], dtz[i], rule50);
    if (rank > best_rank) {
      best = i;
      best_rank = rank;
    }
  }
  int kept = 0;
  for (int i = 0; i < list->size; i++) {
    if (tb_root_rank(wdl[i], dtz[i], rule50) == best_rank) list->move[kept++] = list->move[i];
  }
  list->size = kept;
  // Shown as a win or loss whose distance is the conversion's.
  int result = wdl[best];
  int distance = dtz[best] < 0 ? -dtz[best] : dtz[best];
  if (distance > MAX_HEIGHT - 1) distance = MAX_HEIGHT - 1;
  if (!rule50 && result == SYZYGY_CURSED_WIN) result = SYZYGY_WIN;
  if (!rule50 && result == SYZYGY_BLESSED_LOSS) result = SYZYGY_LOSS;
  state->tb_root_value = score_from_tb(result, distance, rule50);
  state->tb_root = true;
  return true;
}

// " tbhits N" while tables are held; nothing otherwise.
void tb_hits_text(char* text, int size) {
  text[0] = '\0';
  if (syzygy_largest() > 0) std::snprintf(text, size, " tbhits %" PRIu64, search_total_tb_hits());
}

// One best-line report; multipv 0 leaves the field out.
void report_line(int depth, int multipv, int value, const Move* pv) {
  const SearchState* state = &search_state;
  char text[PV_TEXT_SIZE];
  pv_text(pv, text);
  char lines[24] = "";
  if (multipv > 0) std::snprintf(lines, sizeof(lines), " multipv %d", multipv);
  char hits[32];
  tb_hits_text(hits, sizeof hits);
  // A root ranked by the tables shows their result unless the search found more.
  if (state->tb_root && value >= -SCORE_TB_BOUND && value <= SCORE_TB_BOUND) value = state->tb_root_value;
  if (value > SCORE_MATE_BOUND || value < -SCORE_MATE_BOUND) {
    int moves = value > 0 ? (SCORE_MATE + 1 - value) / 2 : -((value + SCORE_MATE) / 2);
    send_line("info depth %d seldepth %d%s score mate %d time %.0f nodes %" PRIu64 "%s pv %s", depth, state->seldepth,
              lines, moves, state->elapsed * 1000, node_count_out(), hits, text);
  } else {
    send_line("info depth %d seldepth %d%s score cp %d time %.0f nodes %" PRIu64 "%s pv %s", depth, state->seldepth,
              lines, value, state->elapsed * 1000, node_count_out(), hits, text);
  }
}

} // namespace

void search_reset_state() {
  std::memset(&search_limits, 0, sizeof(search_limits));
  int best_depth = search_state.best_depth;
  std::memset(&search_state, 0, sizeof(search_state));
  search_state.best_depth = best_depth;
  search_state.poll_countdown = POLL_INTERVAL;
  search_state.poll_interval = POLL_INTERVAL;
  threads_clear_nodes();
}

void search_start(const Board* board) {
  SearchState* state = &search_state;
  const SearchLimits* limits = &search_limits;

  // The book lines take their clock figures from a freshly started stopwatch.
  stopwatch_reset(&search_stopwatch);
  stopwatch_start(&search_stopwatch);

  // The book, where the caller allows it (not for an open-ended search nor for
  // analysis). The search's own copy serves the book, the root moves and the
  // preparation; the book and the move generator leave it as they found it.
  search_origin = board;
  search_board = *board;
  if (limits->has_time_limit && limits->time_ceiling < SHORT_CEILING) {
    state->poll_interval = POLL_INTERVAL_SHORT;
    if (state->poll_countdown > POLL_INTERVAL_SHORT) state->poll_countdown = POLL_INTERVAL_SHORT;
  }
  if (limits->use_book) {
    BookShare share;
    Move move = book_pick_move(&search_board, &share);
    if (move != MOVE_NONE) {
      // A GUI may take the book's line for a search of its own: say whose it is.
      char text[MOVE_TEXT_SIZE];
      move_text(move, text);
      send_line("info string book %s: %s has %.1f%% of the position's weight (%" PRIu64 " of %" PRIu64 ")",
                book_state.name, text, 100.0 * static_cast<double>(share.weight) / static_cast<double>(share.total),
                share.weight, share.total);
      state->best_move = move;
      state->best_value = 1;
      state->best_depth = 1;
      state->best_pv[0] = move;
      state->best_pv[1] = MOVE_NONE;
      report_best_line();
      return;
    }
  }

  // Root moves; with one legal move or none a shallow search is enough. A
  // searchmoves restriction to one move is analysis, not a forced reply.
  gen_legal_moves(&search_root_list, &search_board);
  state->root_legal_count = search_root_list.size;
  int tb_men = syzygy_largest() < search_syzygy.probe_limit ? syzygy_largest() : search_syzygy.probe_limit;
  search_tb_men = tb_men;
  if (tb_men > 0 && search_board.total_count <= tb_men && search_board.castling == 0 && search_root_list.size > 0) {
    tb_rank_root(&search_root_list, &search_board, state);
  }
  // Without a legal move the result is known and is the one line: a GUI
  // shows the latest line, and iterations without a score would bury it.
  if (state->root_legal_count == 0) {
    send_line(board_is_check(&search_board) ? "info depth 0 score mate 0" : "info depth 0 score cp 0");
    return;
  }
  if (limits->search_move_count > 0) search_restrict_root(&search_root_list, limits);
  if (state->root_legal_count <= 1) {
    search_limits.has_depth_limit = true;
    search_limits.iteration_limit = SINGLE_MOVE_DEPTH;
  }

  // Clocks, table generation, ordering state and parameters.
  stopwatch_reset(&search_stopwatch);
  stopwatch_start(&search_stopwatch);
  trans_new_search(&trans_table);
  sort_reset(search_main.sort);
  search_setup(&search_root_list, &search_board);

  simple_endgame = search_board.piece_count[WHITE] < SIMPLE_ENDGAME_PIECES &&
                   search_board.piece_count[BLACK] < SIMPLE_ENDGAME_PIECES;

  int lines = limits->multipv < 1 ? 1 : (limits->multipv > MULTIPV_MAX ? MULTIPV_MAX : limits->multipv);
  state->multipv = lines < search_root_list.size ? lines : (search_root_list.size > 0 ? search_root_list.size : 1);
  search_clamp_countdown(search_total_nodes());

  // The helpers search while the main thread iterates; they are stopped and
  // idle again before the best move is printed.
  threads_start_search(&search_board, &search_root_list);
  search_iterate();
  threads_stop_search();
}

namespace {

void search_iterate() {
  SearchState* state = &search_state;
  const SearchLimits* limits = &search_limits;
  for (int depth = 1; depth < MAX_DEPTH; depth++) {
    send_line("info depth %d", depth);
    state->score_drop = false;
    state->best_changed = false;
    search_board = *search_origin;
    search_root(&search_main, &search_root_list, &search_board, depth,
                depth == 1 ? SEARCH_TYPE_FULL_WINDOW : SEARCH_TYPE_NORMAL);
    // The return point of an abandoned search.
    if (state->abandoned) {
      search_clock_update();
      return;
    }
    if (state->multipv > 1) report_lines();
    search_clock_update();
    char hits[32];
    tb_hits_text(hits, sizeof hits);
    send_line("info depth %d seldepth %d time %.0f nodes %" PRIu64 " nps %.0f%s", depth, state->seldepth,
              state->elapsed * 1000, node_count_out(), state->speed, hits);
    state->first_iteration_done = true;

    if (depth == 1) {
      if (search_root_list.size >= 2 && search_root_list.value[0] >= search_root_list.value[1] + EASY_MOVE_MARGIN) {
        state->easy_move = true;
      }
    } else {
      state->prev_score_drop = state->score_drop;
      state->score_drop = false;
    }
    state->prev_value = state->best_value;

    // Stop rules.
    double elapsed = state->elapsed;
    if (limits->has_depth_limit && depth >= limits->iteration_limit) state->stop_soon = true;
    if (limits->has_node_limit && search_total_nodes() >= limits->node_limit) state->stop_soon = true;
    if (limits->has_time_limit) {
      double budget = limits->time_budget;
      if (elapsed >= budget && !state->prev_score_drop) state->stop_soon = true;
      if (elapsed >= EASY_MOVE_SHARE * budget && state->easy_move) state->stop_soon = true;
      if (elapsed >= STABLE_SHARE * budget && !state->prev_score_drop && !state->best_changed) {
        state->stop_soon = true;
      }
    }
    if (state->stop_requested) return;
    if (state->stop_soon && !limits->open_ended) return;
  }
}

} // namespace

void search_poll() {
  SearchState* state = &search_state;
  const SearchLimits* limits = &search_limits;
  report_progress();
  if (search_input_hook != nullptr) search_input_hook();
  if (limits->has_depth_limit && state->cur_depth > limits->iteration_limit) state->stop_soon = true;
  if (limits->has_time_limit) {
    if (state->elapsed >= limits->time_ceiling) state->stop_soon = true;
    // Past the budget, only the first root move may be cut short.
    if (state->elapsed >= limits->time_budget && !state->score_drop && !state->prev_score_drop &&
        state->cur_move_index == 0) {
      state->stop_soon = true;
    }
  }
  // At every check: a new best line may have cleared stop_soon since the last one.
  uint64_t nodes = limits->has_node_limit ? search_total_nodes() : 0;
  if (limits->has_node_limit && nodes >= limits->node_limit) state->stop_soon = true;
  if (state->first_iteration_done) {
    if (state->stop_requested || (state->stop_soon && !limits->open_ended)) state->abandoned = true;
  }
  search_clamp_countdown(nodes);
}

uint64_t search_total_nodes() {
  return threads_count() == 1 ? search_state.node_count : threads_publish_nodes(&search_main);
}

uint64_t search_total_tb_hits() {
  if (threads_count() == 1) return search_state.tb_hits;
  threads_publish_nodes(&search_main);
  return threads_tb_hits();
}

void search_clock_update() {
  SearchState* state = &search_state;
  double elapsed = stopwatch_real(&search_stopwatch);
  state->elapsed = elapsed > 0.0 ? elapsed : 0.0;
  // Only printed: a search shorter than a second has a speed too.
  state->speed = state->elapsed > 0.0 ? static_cast<double>(search_total_nodes()) / state->elapsed : 0.0;
  state->cpu_load = stopwatch_cpu_load(&search_stopwatch);
}

void report_best_line() {
  SearchState* state = &search_state;
  search_clock_update();
  int value = state->best_value;
  report_line(state->best_depth, state->multipv > 1 ? 1 : 0, value, state->best_pv);

  if (state->best_depth > 1) {
    if (value <= state->prev_value - SCORE_DROP_MARGIN) {
      state->score_drop = true;
      state->easy_move = false;
      state->stop_soon = false;
    } else {
      state->score_drop = false;
    }
  }
}

void report_lines() {
  const SearchState* state = &search_state;
  search_clock_update();
  for (int i = 0; i < state->line_count; i++) {
    report_line(state->cur_depth, i + 1, state->lines[i].value, state->lines[i].pv);
  }
}

void report_current_move() {
  SearchState* state = &search_state;
  search_clock_update();
  if (state->elapsed < CURRMOVE_DELAY) return;
  char text[MOVE_TEXT_SIZE];
  move_text(state->cur_move, text);
  send_line("info currmove %s currmovenumber %d", text, state->cur_move_index + 1);
}

void report_progress() {
  SearchState* state = &search_state;
  search_clock_update();
  if (state->elapsed < state->last_report_time + REPORT_INTERVAL) return;
  state->last_report_time = state->elapsed;
  char hits[32];
  tb_hits_text(hits, sizeof hits);
  send_line("info time %.0f nodes %" PRIu64 " nps %.0f%s cpuload %.0f", state->elapsed * 1000, node_count_out(),
            state->speed, hits, state->cpu_load * 1000);
  send_line("info hashfull %.0f", trans_usage(&trans_table));
}

void report_bestmove() {
  SearchState* state = &search_state;
  // No legal move, no search: the result line said all there is, and the
  // protocol's null move ends it.
  if (state->best_move == MOVE_NONE) {
    send_line("bestmove 0000");
    return;
  }
  char hits[32];
  tb_hits_text(hits, sizeof hits);
  send_line("info time %.0f nodes %" PRIu64 " nps %.0f%s cpuload %.0f", state->elapsed * 1000, node_count_out(),
            state->speed, hits, state->cpu_load * 1000);
  send_line("info hashfull %.0f", trans_usage(&trans_table));
  char best[MOVE_TEXT_SIZE];
  move_text(state->best_move, best);
  Move ponder = state->best_pv[1];
  if (state->best_pv[0] == state->best_move && ponder != MOVE_NONE && ponder != MOVE_NULL) {
    char text[MOVE_TEXT_SIZE];
    move_text(ponder, text);
    send_line("bestmove %s ponder %s", best, text);
  } else {
    send_line("bestmove %s", best);
  }
}
