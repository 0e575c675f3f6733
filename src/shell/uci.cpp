#include "shell/uci.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/platform.h"
#include "base/util.h"
#include "board/attack.h"
#include "board/board.h"
#include "board/sets.h"
#include "board/tables.h"
#include "book/book.h"
#include "eval/eval.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/pst.h"
#include "search/search.h"
#include "search/trans.h"
#include "shell/go.h"
#include "shell/option.h"
#include "shell/position.h"

UciState uci_state;
Board uci_board;

namespace {

// Input is read in pieces of this size, the longest line a search takes.
enum { LINE_PIECE_SIZE = 65536 };

// The lines read between searches take any length: a game of thousands of
// plies is one "position" line. Their buffer grows to the longest and stays.
char* idle_line = nullptr;
size_t idle_line_capacity = 0;
int line_depth = 0; // lines being executed: one, the go line, while its search reads

// Reads the rest of a line whose start was read, into piece after piece of
// the buffer; false at the end of input.
bool skip_rest_of_line(char* piece) {
  bool whole = false;
  while (platform_stdin_read_line(piece, LINE_PIECE_SIZE, &whole)) {
    if (whole) return true;
  }
  return false;
}

bool idle_line_grow(size_t size) {
  const size_t capacity = idle_line_capacity * 2 > size ? idle_line_capacity * 2 : size;
  char* grown = static_cast<char*>(std::realloc(idle_line, capacity));
  if (grown == nullptr) return false;
  idle_line = grown;
  idle_line_capacity = capacity;
  return true;
}

// A whole line, in idle_line; null at the end of input. A line that memory
// cannot hold is skipped, saying so, and read as an empty one.
char* read_idle_line() {
  static char empty_line[1];
  char scratch[LINE_PIECE_SIZE]; // takes what is skipped
  size_t length = 0;
  bool whole = false;
  for (;;) {
    if (idle_line_capacity - length < LINE_PIECE_SIZE && !idle_line_grow(length + LINE_PIECE_SIZE)) {
      if (!skip_rest_of_line(scratch) && length == 0) return nullptr;
      send_line("info string a line too long to hold in memory is ignored");
      return empty_line;
    }
    char* piece = idle_line + length;
    if (!platform_stdin_read_line(piece, LINE_PIECE_SIZE, &whole)) return length > 0 ? idle_line : nullptr;
    const size_t piece_length = std::strlen(piece);
    length += piece_length;
    if (whole) return idle_line;
    // A NUL ends the text the dispatcher sees; the rest is skipped.
    if (piece_length < LINE_PIECE_SIZE - 1) {
      skip_rest_of_line(scratch);
      return idle_line;
    }
  }
}

bool idle() { return !uci_state.searching && !uci_state.bestmove_held; }

enum { BOOK_PATH_SIZE = 4096 };

// Opens the book file at path; shown is the name the user is told.
bool book_try(const char* path, const char* shown) {
  if (!book_open_stream(platform_open_read(path), shown)) return false;
  send_line("info string book %s opened, %" PRId64 " entries", shown, book_state.record_count);
  return true;
}

// A relative name that the working directory lacks is looked for beside the
// executable: GUIs start engines from many working directories. One line
// tells the user which book is played, or where none was found.
void uci_open_book(const char* name) {
  if (platform_path_is_absolute(name)) {
    if (!book_try(name, name)) send_line("info string no book found: looked for %s", name);
    return;
  }
  char here[BOOK_PATH_SIZE], beside[BOOK_PATH_SIZE], path[BOOK_PATH_SIZE];
  if (!platform_working_directory(here, sizeof here)) here[0] = '\0';
  std::snprintf(path, sizeof path, "%s%s", here, name);
  if (book_try(name, path)) return;
  if (here[0] == '\0') std::snprintf(here, sizeof here, "the working directory");
  if (!platform_executable_directory(beside, sizeof beside) || text_equal(beside, here)) {
    send_line("info string no book found: looked for %s in %s", name, here);
    return;
  }
  if (std::snprintf(path, sizeof path, "%s%s", beside, name) < (int)sizeof path && book_try(path, path)) return;
  send_line("info string no book found: looked for %s in %s and in %s", name, here, beside);
}

void uci_reply_uci() {
  send_line("id name Vorn II 1.0");
  send_line("id author Harrowan and Quistrel");
  option_print_all();
  send_line("uciok");
}

void uci_print_held_bestmove() {
  report_bestmove();
  uci_state.bestmove_held = false;
}

} // namespace

// The first token names the command; a command without arguments ignores any
// tokens after it, as the protocol ignores what it does not know.
void uci_dispatch(char* line) {
  const char* cursor = line;
  int length = 0;
  const char* word = text_next_token(&cursor, &length);
  if (word == nullptr) return;
  if (text_token_is(word, length, "go")) {
    if (idle()) {
      uci_prepare_once();
      parse_go(line);
    }
    return;
  }
  if (text_token_is(word, length, "isready")) {
    if (idle()) uci_prepare_once();
    send_line("readyok");
    return;
  }
  if (text_token_is(word, length, "ponderhit")) {
    if (uci_state.searching) {
      search_limits.open_ended = false;
      uci_state.hold_bestmove = false;
    } else if (uci_state.bestmove_held) {
      uci_print_held_bestmove();
    }
    return;
  }
  if (text_token_is(word, length, "position")) {
    if (idle()) {
      uci_prepare_once();
      uci_position(line);
    }
    return;
  }
  if (text_token_is(word, length, "quit")) std::exit(0);
  if (text_token_is(word, length, "setoption")) {
    if (idle()) uci_setoption(line);
    return;
  }
  if (text_token_is(word, length, "stop")) {
    if (uci_state.searching) {
      search_state.stop_requested = true;
      uci_state.hold_bestmove = false;
    } else if (uci_state.bestmove_held) {
      uci_print_held_bestmove();
    }
    return;
  }
  if (text_token_is(word, length, "uci")) {
    uci_reply_uci();
    return;
  }
  if (text_token_is(word, length, "ucinewgame")) {
    if (idle() && uci_state.init_done) trans_reset(&trans_table);
    return;
  }
}

void uci_build_tables() {
  option_load_defaults();
  square_build_tables();
  piece_build_tables();
  bits_build_tables();
  value_build_table();
  distance_build_table();
  attack_build_tables();
  set_build_tables();
  castle_build_masks();
  key_build_castle_table();
  trans_init(&trans_table);
  book_reset();
}

void uci_main_loop() {
  std::memset(&uci_state, 0, sizeof(uci_state));
  search_reset_state();
  board_from_fen(&uci_board, START_FEN);
  search_input_hook = uci_poll_commands;
  for (;;) uci_handle_line();
}

void uci_handle_line() {
  if (line_depth == 0) {
    char* line = read_idle_line();
    if (line == nullptr) std::exit(0);
    line_depth++;
    uci_dispatch(line);
    line_depth--;
    return;
  }
  // Inside a search, nothing is allocated: each call has its own buffer on
  // the stack, and a line read here must not overwrite the go line.
  static_assert(LINE_PIECE_SIZE <= 65536, "keep the nested buffer small enough for the stack");
  char line[LINE_PIECE_SIZE];
  bool whole = true;
  if (!platform_stdin_read_line(line, sizeof(line), &whole)) std::exit(0);
  if (whole) {
    uci_dispatch(line);
    return;
  }
  // The first piece of an over-long line. The rest of it is skipped:
  // executing its tail as a command would obey text the GUI never sent as one.
  if (!skip_rest_of_line(line)) std::exit(0);
  send_line("info string a line of more than %d bytes during a search is ignored", LINE_PIECE_SIZE - 1);
}

void uci_prepare_once() {
  if (uci_state.init_done) return;
  uci_state.init_done = true;
  if (option_flag("OwnBook")) uci_open_book(option_get("BookFile"));
  trans_create(&trans_table, option_int("Hash"));
  uci_prepare_evaluation();
}

void uci_prepare_evaluation() {
  EvalWeights weights;
  option_eval_weights(&weights);
  pawn_init(&weights);
  pawn_alloc();
  material_init(&weights);
  material_alloc();
  eval_init_pst(&weights);
  eval_init(&weights);
}

#if defined(VORN_FUZZING)
// The fuzzer feeds the dispatcher itself; a search must not wait on standard input.
bool uci_input_waiting() { return false; }
#else
bool uci_input_waiting() { return platform_stdin_ready(); }
#endif

void uci_poll_commands() {
  if (search_state.stop_requested) return;
  while (uci_input_waiting()) {
    uci_handle_line();
    if (search_state.stop_requested) return;
  }
}
