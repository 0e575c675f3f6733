// Search control: the book probe, iterative deepening, the stop rules, the
// periodic check and every line the search prints.
#include "search/search.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "base/util.h"
#include "board/legal.h"
#include "book/book.h"
#include "eval/eval.h"
#include "eval/wdl.h"
#include "search/node.h"
#include "search/root.h"
#include "search/sort.h"
#include "search/threads.h"
#include "search/trans.h"

namespace {

enum { PV_TEXT_SIZE = 512, MOVE_TEXT_SIZE = 8, SIMPLE_ENDGAME_PIECES = 3 };

const double REPORT_INTERVAL = 1.0; // seconds between progress reports
const double CURRMOVE_DELAY = 1.0;  // no currmove lines before this
const double EASY_MOVE_SHARE = 0.2; // of the budget, after an easy first iteration
const double STABLE_SHARE = 0.6;    // of the budget, after a stable iteration
// A bullet clock's ceiling is a few milliseconds, about what a whole check
// interval takes on a busy machine, and a late game's clock is near its flag.
const double SHORT_CEILING = 0.1;

// Any board of the game writes its moves: the castling rooks never change.
void move_text(Move move, const Board* board, char* text) {
  if (!move_to_uci(move, board, text, MOVE_TEXT_SIZE)) text[0] = '\0';
}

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
void search_clamp_countdown(SearchThread* thread, uint64_t nodes) {
  const SearchLimits* limits = &thread->main->limits;
  if (!limits->has_node_limit) return;
  thread->poll_countdown =
      threads_node_countdown(&thread->search->pool, thread->poll_countdown, nodes, limits->node_limit);
}

void pv_text(const Move* pv, const Board* board, char* text) {
  int length = 0;
  text[0] = '\0';
  for (const Move* line = pv; *line != MOVE_NONE; line++) {
    // Separator, up to five characters and the end of text must fit.
    if (PV_TEXT_SIZE - length < 7) break;
    if (length > 0) text[length++] = ' ';
    char move[MOVE_TEXT_SIZE];
    move_text(*line, board, move);
    for (const char* c = move; *c != '\0'; c++) text[length++] = *c;
    text[length] = '\0';
  }
}

void search_iterate(SearchThread* thread);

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
bool tb_rank_root(SearchThread* thread, MoveList* list, const Board* board) {
  SearchMain* state = thread->main;
  int wdl[MOVE_LIST_CAPACITY], dtz[MOVE_LIST_CAPACITY];
  if (!syzygy_probe_root(board, list, wdl, dtz)) return false;
  thread->tb_hits += list->size;
  bool rule50 = thread->syzygy->rule50;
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

// Tablebase hits of every thread, as last published.
uint64_t search_total_tb_hits(Search* search) {
  threads_publish_nodes(search->pool.threads[0]);
  return search->pool.tb_hits.load(std::memory_order_relaxed);
}

// " tbhits N" while tables are held; nothing otherwise.
void tb_hits_text(uint64_t hits, char* text, int size) {
  text[0] = '\0';
  if (syzygy_largest() > 0) std::snprintf(text, size, " tbhits %" PRIu64, hits);
}

void search_clock_update(SearchThread* thread) {
  SearchMain* state = thread->main;
  double elapsed = stopwatch_real(&state->stopwatch);
  state->elapsed = elapsed > 0.0 ? elapsed : 0.0;
  // Only printed: a search shorter than a second has a speed too.
  state->clock_nodes = search_total_nodes(thread->search);
  state->speed = state->elapsed > 0.0 ? static_cast<double>(state->clock_nodes) / state->elapsed : 0.0;
  state->cpu_load = stopwatch_cpu_load(&state->stopwatch);
}

// " wdl W D L" after a shown value when the request asks for it, else "".
// Mates and tablebase results are certain; a root the tables call drawn is
// drawn whatever the search's value.
void chances_text(const SearchMain* state, const Board* root, int value, char* text, int size) {
  text[0] = '\0';
  if (!state->show_wdl) return;
  WdlChances chances;
  if (value > SCORE_TB_BOUND) {
    chances = {1000, 0, 0};
  } else if (value < -SCORE_TB_BOUND) {
    chances = {0, 0, 1000};
  } else if (state->tb_root) {
    chances = {0, 1000, 0};
  } else {
    chances = wdl_from_value(value, wdl_material(root));
  }
  std::snprintf(text, size, " wdl %d %d %d", chances.win, chances.draw, chances.loss);
}

// One best-line report; multipv 0 leaves the field out.
void report_line(SearchThread* thread, int depth, int multipv, int value, const Move* pv) {
  const SearchMain* state = thread->main;
  char text[PV_TEXT_SIZE];
  pv_text(pv, &thread->board, text);
  char lines[24] = "";
  if (multipv > 0) std::snprintf(lines, sizeof(lines), " multipv %d", multipv);
  char hits[32];
  tb_hits_text(search_total_tb_hits(thread->search), hits, sizeof hits);
  // A root ranked by the tables shows their result unless the search found more.
  if (state->tb_root && value >= -SCORE_TB_BOUND && value <= SCORE_TB_BOUND) value = state->tb_root_value;
  char chances[40];
  chances_text(state, &thread->root, value, chances, sizeof chances);
  if (value > SCORE_MATE_BOUND || value < -SCORE_MATE_BOUND) {
    int moves = value > 0 ? (SCORE_MATE + 1 - value) / 2 : -((value + SCORE_MATE) / 2);
    sink_line(&state->out, "info depth %d seldepth %d%s score mate %d%s time %.0f nodes %" PRIu64 "%s pv %s", depth,
              thread->seldepth, lines, moves, chances, state->elapsed * 1000, search_total_nodes(thread->search), hits,
              text);
  } else {
    sink_line(&state->out, "info depth %d seldepth %d%s score cp %d%s time %.0f nodes %" PRIu64 "%s pv %s", depth,
              thread->seldepth, lines, value, chances, state->elapsed * 1000, search_total_nodes(thread->search), hits,
              text);
  }
}

void report_progress(SearchThread* thread) {
  SearchMain* state = thread->main;
  search_clock_update(thread);
  if (state->elapsed < state->last_report_time + REPORT_INTERVAL) return;
  state->last_report_time = state->elapsed;
  char hits[32];
  tb_hits_text(search_total_tb_hits(thread->search), hits, sizeof hits);
  sink_line(&state->out, "info time %.0f nodes %" PRIu64 " nps %.0f%s cpuload %.0f", state->elapsed * 1000,
            state->clock_nodes, state->speed, hits, state->cpu_load * 1000);
  sink_line(&state->out, "info hashfull %.0f", trans_usage(thread->table));
}

} // namespace

void search_reset(Search* search, const SearchRequest* request) {
  SearchMain* main = &search->main;
  int best_depth = main->best_depth;
  std::memset(static_cast<void*>(main), 0, sizeof(*main));
  main->best_depth = best_depth;
  main->limits = request->limits;
  main->out = request->out;
  main->show_wdl = request->show_wdl;
  main->input = request->input;
  main->input_context = request->input_context;
  main->strength = request->strength;
  search->params = request->params;
  search->syzygy = request->syzygy;
  SearchThread* thread = search->pool.threads[0];
  threads_reset_counts(thread);
  thread->root_legal_count = 0;
  thread->tb_men = 0;
  thread->poll_countdown = POLL_INTERVAL;
  thread->poll_interval = POLL_INTERVAL;
  threads_clear_nodes(search);
}

void search_order_root(SearchThread* thread, MoveList* root_list, Board* board) {
  list_key_by_move(root_list);
  list_sort(root_list);
  TransProbe probe;
  Move tt_move = MOVE_NONE;
  if (trans_get(thread->table, board->key, &probe)) tt_move = probe.move;
  if (root_list->size >= 2) sort_value_list(&thread->history, root_list, board, 0, tt_move);
  list_sort(root_list);
}

namespace {

// The result as the search leaves it, once every thread is idle.
void search_fill_result(SearchThread* thread, SearchResult* result) {
  const SearchMain* main = thread->main;
  search_clock_update(thread);
  result->best_move = thread->best_move;
  result->value = thread->best_value;
  result->depth = main->best_depth;
  pv_copy(result->pv, thread->best_pv);
  Move ponder = MOVE_NONE;
  if (thread->best_move != MOVE_NONE && thread->best_pv[0] == thread->best_move && thread->best_pv[1] != MOVE_NULL) {
    ponder = thread->best_pv[1];
  }
  result->ponder_move = ponder;
  result->nodes = search_total_nodes(thread->search);
  result->tb_hits = search_total_tb_hits(thread->search);
  result->seconds = main->elapsed;
  result->speed = main->speed;
  result->cpu_load = main->cpu_load;
  result->line_count = main->multipv > 1 ? main->line_count : 0;
  for (int i = 0; i < result->line_count; i++) result->lines[i] = main->lines[i];
}

// A level's budget holds whatever the request allows beyond it, and its
// lines to choose from are searched as MultiPV lines.
void strength_limit(SearchMain* state, int* lines) {
  const SearchStrength* strength = &state->strength;
  SearchLimits* limits = &state->limits;
  if (!limits->has_node_limit || limits->node_limit > strength->node_budget) {
    limits->has_node_limit = true;
    limits->node_limit = strength->node_budget;
  }
  int wanted = strength->lines < STRENGTH_LINES_MAX ? strength->lines : STRENGTH_LINES_MAX;
  if (*lines < wanted) *lines = wanted;
}

void strength_keep_lines(SearchMain* state) {
  int count = state->line_count < state->strength.lines ? state->line_count : state->strength.lines;
  if (count > STRENGTH_LINES_MAX) count = STRENGTH_LINES_MAX;
  for (int i = 0; i < count; i++) state->done_lines[i] = state->lines[i];
  state->done_count = count;
}

// The level's move among the lines of its last finished iteration, then a
// pause: a weak move played at once looks like no thought at all, one played
// after the whole budget like a broken clock.
void strength_choose(SearchThread* thread, SearchResult* result) {
  SearchMain* state = thread->main;
  int values[STRENGTH_LINES_MAX];
  for (int i = 0; i < state->done_count; i++) values[i] = state->done_lines[i].value;
  // A mate is always taken, the quickest one.
  int pick = 0;
  if (state->done_count > 1 && values[0] <= SCORE_MATE_BOUND) {
    pick = strength_pick(&state->strength, values, state->done_count, thread->root.key);
  }
  if (pick > 0) {
    const RootLine* line = &state->done_lines[pick];
    result->best_move = line->pv[0];
    result->value = line->value;
    pv_copy(result->pv, line->pv);
    result->ponder_move = MOVE_NONE;
    if (line->pv[1] != MOVE_NULL) result->ponder_move = line->pv[1];
  }
  const SearchLimits* limits = &state->limits;
  if (!limits->has_time_limit || limits->open_ended) return;
  // A "movetime" budget is five times its ceiling: the share is of the smaller.
  double base = limits->time_budget < limits->time_ceiling ? limits->time_budget : limits->time_ceiling;
  double wait = strength_think_time(&state->strength, values, state->done_count, base);
  while (!state->stop_requested && !state->aborted && stopwatch_real(&state->stopwatch) < wait) {
    if (state->input != nullptr) state->input(state->input_context);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The wait is the move's: the totals the best move's lines print include it.
  search_clock_update(thread);
  result->seconds = state->elapsed;
  result->speed = state->speed;
  result->cpu_load = state->cpu_load;
}

} // namespace

int history_threshold_from_percent(int percent) { return (percent * HISTORY_MAX + 50) / 100; }

void search_run(Search* search, const Board* board, const SearchRequest* request, SearchResult* result) {
  search_reset(search, request);
  SearchMain* state = &search->main;
  const SearchLimits* limits = &state->limits;
  SearchThread* thread = search->pool.threads[0];

  // The book lines take their clock figures from a freshly started stopwatch.
  stopwatch_reset(&state->stopwatch);
  stopwatch_start(&state->stopwatch);

  // The book, where the caller allows it (not for an open-ended search nor for
  // analysis). The search's own copy serves the book, the root moves and the
  // preparation; the book and the move generator leave it as they found it.
  // It sums the engine's piece-square table: the caller's board may sum another.
  thread->root = *board;
  if (thread->root.pst != &search->eval.pst) board_set_pst(&thread->root, &search->eval.pst);
  thread->board = thread->root;
  if (limits->has_time_limit && limits->time_ceiling < SHORT_CEILING) {
    thread->poll_interval = POLL_INTERVAL_SHORT;
    if (thread->poll_countdown > POLL_INTERVAL_SHORT) thread->poll_countdown = POLL_INTERVAL_SHORT;
  }
  if (limits->use_book && request->book != nullptr) {
    BookShare share;
    Move move = book_pick_move(request->book, &thread->board, &state->out, &share);
    if (move != MOVE_NONE) {
      // A GUI may take the book's line for a search of its own: say whose it is.
      char text[MOVE_TEXT_SIZE];
      move_text(move, &thread->board, text);
      sink_line(&state->out, "info string book %s: %s has %.1f%% of the position's weight (%" PRIu64 " of %" PRIu64 ")",
                request->book->name, text, 100.0 * static_cast<double>(share.weight) / static_cast<double>(share.total),
                share.weight, share.total);
      thread->best_move = move;
      thread->best_value = 1;
      state->best_depth = 1;
      thread->best_pv[0] = move;
      thread->best_pv[1] = MOVE_NONE;
      report_best_line(thread);
      search_fill_result(thread, result);
      return;
    }
  }

  // Root moves; with one legal move or none a shallow search is enough. A
  // searchmoves restriction to one move is analysis, not a forced reply.
  MoveList* root_list = &thread->root_list;
  gen_legal_moves(root_list, &thread->board);
  thread->root_legal_count = root_list->size;
  int tb_men = syzygy_largest() < search->syzygy.probe_limit ? syzygy_largest() : search->syzygy.probe_limit;
  thread->tb_men = tb_men;
  if (tb_men > 0 && thread->board.total_count <= tb_men && thread->board.castling == 0 && root_list->size > 0) {
    tb_rank_root(thread, root_list, &thread->board);
  }
  // Without a legal move the result is known and is the one line: a GUI
  // shows the latest line, and iterations without a score would bury it.
  if (thread->root_legal_count == 0) {
    // Mated or stalemated: the result itself, whatever a model would say of its value.
    const bool mated = board_is_check(&thread->board);
    const char* chances = !state->show_wdl ? "" : mated ? " wdl 0 0 1000" : " wdl 0 1000 0";
    sink_line(&state->out, mated ? "info depth 0 score mate 0%s" : "info depth 0 score cp 0%s", chances);
    search_fill_result(thread, result);
    return;
  }
  if (limits->search_move_count > 0) search_restrict_root(root_list, limits);
  if (thread->root_legal_count <= 1 && !limits->search_forced_root) {
    state->limits.has_depth_limit = true;
    state->limits.iteration_limit = SINGLE_MOVE_DEPTH;
  }

  // Clocks, table generation, ordering state and parameters.
  stopwatch_reset(&state->stopwatch);
  stopwatch_start(&state->stopwatch);
  trans_new_search(thread->table);
  history_reset(&thread->history);
  search_order_root(thread, &thread->root_list, &thread->board);

  thread->table->simple_endgame = thread->board.piece_count[WHITE] < SIMPLE_ENDGAME_PIECES &&
                                  thread->board.piece_count[BLACK] < SIMPLE_ENDGAME_PIECES;

  int lines = limits->multipv < 1 ? 1 : (limits->multipv > MULTIPV_MAX ? MULTIPV_MAX : limits->multipv);
  if (state->strength.limited) strength_limit(state, &lines);
  state->multipv = lines < root_list->size ? lines : (root_list->size > 0 ? root_list->size : 1);
  search_clamp_countdown(thread, search_total_nodes(search));

  // The helpers search while the main thread iterates; they are stopped and
  // idle again before the best move is printed.
  threads_start_search(search);
  search_iterate(thread);
  threads_stop_search(search);
  search_fill_result(thread, result);
  if (state->strength.limited && !state->aborted) strength_choose(thread, result);
}

namespace {

void search_iterate(SearchThread* thread) {
  SearchMain* state = thread->main;
  const SearchLimits* limits = &state->limits;
  MoveList* root_list = &thread->root_list;
  for (int depth = 1; depth < MAX_DEPTH; depth++) {
    sink_line(&state->out, "info depth %d", depth);
    state->score_drop = false;
    state->best_changed = false;
    thread->board = thread->root;
    search_root(thread, root_list, &thread->board, depth, depth == 1 ? SEARCH_TYPE_FULL_WINDOW : SEARCH_TYPE_NORMAL);
    // The return point of an abandoned search.
    if (thread->abandoned) {
      search_clock_update(thread);
      return;
    }
    if (state->multipv > 1) report_lines(thread);
    if (state->strength.limited) strength_keep_lines(state);
    search_clock_update(thread);
    char hits[32];
    tb_hits_text(search_total_tb_hits(thread->search), hits, sizeof hits);
    sink_line(&state->out, "info depth %d seldepth %d time %.0f nodes %" PRIu64 " nps %.0f%s", depth, thread->seldepth,
              state->elapsed * 1000, state->clock_nodes, state->speed, hits);
    state->first_iteration_done = true;

    if (depth == 1) {
      if (root_list->size >= 2 && root_list->value[0] >= root_list->value[1] + EASY_MOVE_MARGIN) {
        state->easy_move = true;
      }
    } else {
      state->prev_score_drop = state->score_drop;
      state->score_drop = false;
    }
    state->prev_value = thread->best_value;

    // Stop rules.
    double elapsed = state->elapsed;
    if (limits->has_depth_limit && depth >= limits->iteration_limit) state->stop_soon = true;
    if (limits->has_node_limit && search_total_nodes(thread->search) >= limits->node_limit) {
      state->stop_soon = true;
      state->budget_spent = state->strength.limited;
    }
    if (limits->has_time_limit) {
      double budget = limits->time_budget;
      if (elapsed >= budget && !state->prev_score_drop) state->stop_soon = true;
      if (elapsed >= EASY_MOVE_SHARE * budget && state->easy_move) state->stop_soon = true;
      if (elapsed >= STABLE_SHARE * budget && !state->prev_score_drop && !state->best_changed) {
        state->stop_soon = true;
      }
    }
    if (state->stop_requested || state->budget_spent) return;
    if (state->stop_soon && !limits->open_ended) return;
  }
}

} // namespace

void search_poll(SearchThread* thread) {
  SearchMain* state = thread->main;
  const SearchLimits* limits = &state->limits;
  report_progress(thread);
  if (state->input != nullptr) state->input(state->input_context);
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
  uint64_t nodes = limits->has_node_limit ? search_total_nodes(thread->search) : 0;
  if (limits->has_node_limit && nodes >= limits->node_limit) {
    state->stop_soon = true;
    state->budget_spent = state->strength.limited;
  }
  if (state->first_iteration_done) {
    if (state->stop_requested || state->budget_spent || (state->stop_soon && !limits->open_ended)) {
      thread->abandoned = true;
    }
  }
  if (state->aborted) thread->abandoned = true;
  search_clamp_countdown(thread, nodes);
}

// With one thread the shared count is the thread's own.
uint64_t search_total_nodes(Search* search) { return threads_publish_nodes(search->pool.threads[0]); }

void search_stop(Search* search) { search->main.stop_requested = true; }

void search_ponderhit(Search* search) { search->main.limits.open_ended = false; }

void search_abort(Search* search) {
  search->main.stop_requested = true;
  search->main.aborted = true;
}

bool search_stop_requested(const Search* search) { return search->main.stop_requested; }

void report_best_line(SearchThread* thread) {
  SearchMain* state = thread->main;
  search_clock_update(thread);
  int value = thread->best_value;
  report_line(thread, state->best_depth, state->multipv > 1 ? 1 : 0, value, thread->best_pv);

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

void report_lines(SearchThread* thread) {
  const SearchMain* state = thread->main;
  search_clock_update(thread);
  for (int i = 0; i < state->line_count; i++) {
    report_line(thread, state->cur_depth, i + 1, state->lines[i].value, state->lines[i].pv);
  }
}

void report_current_move(SearchThread* thread) {
  SearchMain* state = thread->main;
  search_clock_update(thread);
  if (state->elapsed < CURRMOVE_DELAY) return;
  char text[MOVE_TEXT_SIZE];
  move_text(state->cur_move, &thread->board, text);
  sink_line(&state->out, "info currmove %s currmovenumber %d", text, state->cur_move_index + 1);
}

void search_report_bestmove(const Search* search, const SearchResult* result, const Sink* out) {
  char hits[32];
  // No legal move, no search: the result line said all there is, and the
  // protocol's null move ends it.
  if (result->best_move == MOVE_NONE) {
    sink_line(out, "bestmove 0000");
    return;
  }
  tb_hits_text(result->tb_hits, hits, sizeof hits);
  sink_line(out, "info time %.0f nodes %" PRIu64 " nps %.0f%s cpuload %.0f", result->seconds * 1000, result->nodes,
            result->speed, hits, result->cpu_load * 1000);
  sink_line(out, "info hashfull %.0f", trans_usage(&search->table));
  const Board* board = &search->pool.threads[0]->root;
  char best[MOVE_TEXT_SIZE];
  move_text(result->best_move, board, best);
  if (result->ponder_move != MOVE_NONE) {
    char text[MOVE_TEXT_SIZE];
    move_text(result->ponder_move, board, text);
    sink_line(out, "bestmove %s ponder %s", best, text);
  } else {
    sink_line(out, "bestmove %s", best);
  }
}

Search* search_new(const EvalParams* eval) {
  Search* search = new (std::nothrow) Search();
  if (search == nullptr) return nullptr;
  search->eval = *eval;
  trans_init(&search->table);
  SearchThread* main = threads_new_record(search, 0);
  if (main == nullptr) {
    delete search;
    return nullptr;
  }
  // The caller's thread: it reads input, keeps time and decides.
  main->main = &search->main;
  main->poll = search_poll;
  search->pool.threads[0] = main;
  search->pool.size = 1;
  return search;
}

void search_free(Search* search) {
  threads_end_all(search);
  threads_free_record(search->pool.threads[0]);
  trans_destroy(&search->table);
  delete search;
}

void search_set_eval(Search* search, const EvalParams* eval) {
  search->eval = *eval;
  for (int i = 0; i < search->pool.size; i++) eval_context_clear(&search->pool.threads[i]->eval);
}

void search_clear(Search* search) {
  trans_reset(&search->table);
  history_reset(&search->pool.threads[0]->history);
}
