// The go command: the search request, its time allocation, and the
// Searching state around the search.
#include "shell/go.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/util.h"
#include "board/legal.h"
#include "board/move.h"
#include "board/tables.h"
#include "search/search.h"
#include "shell/option.h"
#include "shell/uci.h"

namespace {

enum { MOVES_TO_GO_DEFAULT = 30, MOVE_OVERHEAD_MAX = 5000, MOVE_TEXT_SIZE = 8 };

const double SAFETY_SHARE = 0.95; // of the own clock
const double SAFETY_SECONDS = 1.0;
const double SAFE_FLOOR_SHARE = 0.5; // of the own clock: the reserve never takes more
const double PONDER_FACTOR = 1.25;
const double MOVETIME_BUDGET_FACTOR = 5.0;
const double CEILING_SHARE = 0.5;       // of the time for the next moves to go
const double CEILING_CLOCK_SHARE = 0.4; // of the own clock, with one increment on top: by play-outs
const double CEILING_BUDGET_FACTOR = 5.0;

// A go request as read from the line; -1 marks an absent value.
struct GoRequest {
  int white_time, black_time, white_inc, black_inc; // milliseconds
  int moves_to_go;
  int move_time;
  int depth;
  int mate;
  long long nodes;
  bool infinite;
  bool ponder;
  bool search_moves_given;
  int search_move_count; // legal ones, without repeats
  Move search_moves[MOVE_LIST_CAPACITY];
  // Which clocks the line carried: a negative clock has run out, it is not absent.
  bool white_time_given, black_time_given, move_time_given;
};

// atoi without its undefined behaviour on overflow.
int read_int(const char* text) {
  long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// A move text after "searchmoves": kept when it is exactly a legal move in
// the position, as "position" reads its moves.
void add_search_move(Engine* engine, GoRequest* request, const char* token, int length, const Board* board,
                     const MoveList* legal) {
  char text[MOVE_TEXT_SIZE];
  Move move = MOVE_NONE;
  if (length < MOVE_TEXT_SIZE) {
    std::memcpy(text, token, length);
    text[length] = '\0';
    move = move_find_text(legal, board, text);
  }
  if (move == MOVE_NONE) {
    sink_line(&engine->out, "info string searchmoves: %.*s is not a legal move here", length < 16 ? length : 16, token);
    return;
  }
  for (int i = 0; i < request->search_move_count; i++) {
    if (request->search_moves[i] == move) return;
  }
  request->search_moves[request->search_move_count++] = move;
}

// The board is only read; the generator leaves it as it found it.
void parse_go_tokens(Engine* engine, const char* line, GoRequest* request, Board* board) {
  const char* cursor = line;
  int length = 0;
  text_next_token(&cursor, &length); // the word go
  const char* token;
  bool in_search_moves = false;
  MoveList legal;
  legal.size = 0;
  while ((token = text_next_token(&cursor, &length)) != nullptr) {
    int* target = nullptr;
    if (text_token_is(token, length, "infinite")) {
      request->infinite = true;
      in_search_moves = false;
      continue;
    }
    if (text_token_is(token, length, "ponder")) {
      request->ponder = true;
      in_search_moves = false;
      continue;
    }
    if (text_token_is(token, length, "searchmoves")) {
      if (!request->search_moves_given) gen_legal_moves(&legal, board);
      request->search_moves_given = true;
      in_search_moves = true;
      continue;
    }
    if (text_token_is(token, length, "nodes")) {
      in_search_moves = false;
      int argument_length = 0;
      const char* argument = text_next_token(&cursor, &argument_length);
      if (argument == nullptr) break; // a keyword cut off at the end of the line counts as absent
      long long nodes = std::strtoll(argument, nullptr, 10);
      request->nodes = nodes < 0 ? 0 : nodes;
      continue;
    }
    if (text_token_is(token, length, "binc")) target = &request->black_inc;
    else if (text_token_is(token, length, "btime")) target = &request->black_time;
    else if (text_token_is(token, length, "depth")) target = &request->depth;
    else if (text_token_is(token, length, "mate")) target = &request->mate;
    else if (text_token_is(token, length, "movestogo")) target = &request->moves_to_go;
    else if (text_token_is(token, length, "movetime")) target = &request->move_time;
    else if (text_token_is(token, length, "winc")) target = &request->white_inc;
    else if (text_token_is(token, length, "wtime")) target = &request->white_time;
    if (target == nullptr) {
      if (in_search_moves) add_search_move(engine, request, token, length, board, &legal);
      continue; // anything unknown
    }
    in_search_moves = false;
    int argument_length = 0;
    const char* argument = text_next_token(&cursor, &argument_length);
    if (argument == nullptr) break; // a keyword cut off at the end of the line counts as absent
    *target = read_int(argument);
    if (target == &request->white_time) request->white_time_given = true;
    if (target == &request->black_time) request->black_time_given = true;
    if (target == &request->move_time) request->move_time_given = true;
  }
}

} // namespace

TimeAllocation go_allocate_time(double time, double increment, int moves_to_go, bool ponder) {
  int n = moves_to_go <= 0 || moves_to_go > MOVES_TO_GO_DEFAULT ? MOVES_TO_GO_DEFAULT : moves_to_go;
  if (increment < 0.0) increment = 0.0;
  // A fixed second of reserve would leave a bullet clock nothing to think with.
  double safe = SAFETY_SHARE * time - SAFETY_SECONDS;
  if (safe < SAFE_FLOOR_SHARE * time) safe = SAFE_FLOOR_SHARE * time;
  if (safe < 0.0) safe = 0.0;
  double available = safe + increment * (n - 1);
  double share = available / n * (ponder ? PONDER_FACTOR : 1.0);
  TimeAllocation allocation;
  allocation.budget = share < safe ? share : safe;
  double floor = allocation.budget > CEILING_SHARE * available ? allocation.budget : CEILING_SHARE * available;
  allocation.ceiling = safe < floor ? safe : floor;
  // The time for the next moves counts increments that have not come yet: with
  // a large increment half of it is more than the clock, and one move that
  // fails low would take nearly all of it, leaving the rest of the game to the
  // increment. The budget is the move's own share of the clock, so the ceiling
  // never goes below it: with one or two moves to go the clock is all there is.
  double bound = CEILING_CLOCK_SHARE * time + increment;
  if (bound > CEILING_BUDGET_FACTOR * allocation.budget) bound = CEILING_BUDGET_FACTOR * allocation.budget;
  if (bound < allocation.budget) bound = allocation.budget;
  if (allocation.ceiling > bound) allocation.ceiling = bound;
  return allocation;
}

void go_limit_move_time(SearchLimits* limits, double seconds) {
  limits->has_time_limit = true;
  limits->time_budget = MOVETIME_BUDGET_FACTOR * seconds;
  limits->time_ceiling = seconds;
}

void go_read_options(Engine* engine, SearchRequest* request) {
  std::memset(&request->limits, 0, sizeof(request->limits));
  option_search_params(engine, &request->params);
  option_syzygy_params(engine, &request->syzygy);
  option_strength(engine, &request->strength);
  request->limits.multipv = option_int_clamped(engine, "MultiPV", 1, MULTIPV_MAX);
  request->limits.use_book = false;
  request->book = &engine->book;
  request->input = nullptr;
  request->input_context = nullptr;
  request->out = engine->out;
  request->show_wdl = option_flag(engine, "UCI_ShowWDL");
}

void go_parse(Engine* engine, char* line) {
  GoRequest request;
  request.white_time = request.black_time = request.white_inc = request.black_inc = -1;
  request.moves_to_go = request.move_time = request.depth = request.mate = -1;
  request.nodes = -1;
  request.infinite = request.ponder = false;
  request.search_moves_given = false;
  request.search_move_count = 0;
  request.white_time_given = request.black_time_given = request.move_time_given = false;
  parse_go_tokens(engine, line, &request, &engine->board);

  SearchRequest* search = &engine->request;
  go_read_options(engine, search);
  SearchLimits* limits = &search->limits;

  // Iteration limit: depth wins over mate.
  if (request.depth >= 0) {
    limits->has_depth_limit = true;
    limits->iteration_limit = request.depth;
  } else if (request.mate >= 0) {
    limits->has_depth_limit = true;
    long long plies = 2LL * request.mate - 1; // a huge distance must not wrap
    limits->iteration_limit = plies > INT_MAX ? INT_MAX : static_cast<int>(plies);
  }

  // Time limits from the move time or the own clock.
  bool black = engine->board.side_to_move == BLACK;
  double own_time = (black ? request.black_time : request.white_time) / 1000.0;
  double own_inc = (black ? request.black_inc : request.white_inc) / 1000.0;
  double move_time = request.move_time / 1000.0;
  if (request.move_time_given && move_time < 0.0) move_time = 0.0;
  if ((black ? request.black_time_given : request.white_time_given) && own_time < 0.0) own_time = 0.0;
  if (own_time > 0.0) {
    // The reserve for the lag between the engine and the clock.
    own_time -= option_int_clamped(engine, "Move Overhead", 0, MOVE_OVERHEAD_MAX) / 1000.0;
    if (own_time < 0.0) own_time = 0.0;
  }
  if (move_time >= 0.0) {
    go_limit_move_time(limits, move_time);
  } else if (own_time >= 0.0) {
    TimeAllocation allocation = go_allocate_time(own_time, own_inc, request.moves_to_go, option_flag(engine, "Ponder"));
    limits->has_time_limit = true;
    limits->time_budget = allocation.budget;
    limits->time_ceiling = allocation.ceiling;
  }

  if (request.nodes >= 0) {
    limits->has_node_limit = true;
    limits->node_limit = static_cast<uint64_t>(request.nodes);
  }
  if (request.search_moves_given && request.search_move_count == 0) {
    sink_line(&engine->out, "info string searchmoves: no legal move listed, searching every move");
  }
  limits->search_move_count = request.search_move_count;
  for (int i = 0; i < request.search_move_count; i++) limits->search_moves[i] = request.search_moves[i];

  limits->open_ended = request.infinite || request.ponder;
  // A single book line answers neither a request for several lines nor a
  // client that analyses; nor does the book know Chess960 positions, which
  // its keys do not describe.
  limits->use_book = !limits->open_ended && !request.search_moves_given && option_flag(engine, "OwnBook") &&
                     !option_flag(engine, "UCI_AnalyseMode") && limits->multipv == 1 && !engine->board.chess960;
  search->input = uci_poll_commands;
  search->input_context = engine;
  UciState* state = &engine->state;
  state->searching = true;
  state->bestmove_held = false;
  state->hold_bestmove = limits->open_ended;

  // "stop" and "ponderhit" may clear hold_bestmove and open_ended meanwhile.
  search_run(engine->search, &engine->board, search, &engine->result);

  state->searching = false;
  if (state->quit) return;
  state->bestmove_held = state->hold_bestmove;
  if (!state->hold_bestmove) search_report_bestmove(engine->search, &engine->result, &engine->out);
}
