#include "shell/uci.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/platform.h"
#include "base/util.h"
#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "search/search.h"
#include "search/trans.h"
#include "shell/go.h"
#include "shell/option.h"
#include "shell/position.h"

namespace {

// Input is read in pieces of this size, the longest line a search takes.
enum { LINE_PIECE_SIZE = 65536 };

// Reads the rest of a line whose start was read, into piece after piece of
// the buffer; false at the end of input.
bool skip_rest_of_line(EngineInput* in, char* piece) {
  bool whole = false;
  while (in->read_line(in->context, piece, LINE_PIECE_SIZE, &whole)) {
    if (whole) return true;
  }
  return false;
}

bool idle_line_grow(Engine* engine, size_t size) {
  const size_t capacity = engine->idle_line_capacity * 2 > size ? engine->idle_line_capacity * 2 : size;
  char* grown = static_cast<char*>(std::realloc(engine->idle_line, capacity));
  if (grown == nullptr) return false;
  engine->idle_line = grown;
  engine->idle_line_capacity = capacity;
  return true;
}

// A whole line, in the engine's idle line; null at the end of input. A line
// that memory cannot hold is skipped, saying so, and read as an empty one.
char* read_idle_line(Engine* engine) {
  EngineInput* in = &engine->in;
  char scratch[LINE_PIECE_SIZE]; // takes what is skipped
  size_t length = 0;
  bool whole = false;
  for (;;) {
    if (engine->idle_line_capacity - length < LINE_PIECE_SIZE && !idle_line_grow(engine, length + LINE_PIECE_SIZE)) {
      if (!skip_rest_of_line(in, scratch) && length == 0) return nullptr;
      sink_line(&engine->out, "info string a line too long to hold in memory is ignored");
      engine->empty_line[0] = '\0';
      return engine->empty_line;
    }
    char* piece = engine->idle_line + length;
    if (!in->read_line(in->context, piece, LINE_PIECE_SIZE, &whole)) return length > 0 ? engine->idle_line : nullptr;
    const size_t piece_length = std::strlen(piece);
    length += piece_length;
    if (whole) return engine->idle_line;
    // A NUL ends the text the dispatcher sees; the rest is skipped.
    if (piece_length < LINE_PIECE_SIZE - 1) {
      skip_rest_of_line(in, scratch);
      return engine->idle_line;
    }
  }
}

bool idle(const Engine* engine) { return !engine->state.searching && !engine->state.bestmove_held; }

enum { BOOK_PATH_SIZE = 4096 };

// Opens the book file at path; shown is the name the user is told.
bool book_try(Engine* engine, const char* path, const char* shown) {
  if (!book_open_stream(&engine->book, platform_open_read(path), shown)) return false;
  sink_line(&engine->out, "info string book %s opened, %" PRId64 " entries", shown, engine->book.record_count);
  return true;
}

// A relative name that the working directory lacks is looked for beside the
// executable: GUIs start engines from many working directories. One line
// tells the user which book is played, or where none was found.
void uci_open_book(Engine* engine, const char* name) {
  const Sink* out = &engine->out;
  if (platform_path_is_absolute(name)) {
    if (!book_try(engine, name, name)) sink_line(out, "info string no book found: looked for %s", name);
    return;
  }
  char here[BOOK_PATH_SIZE], beside[BOOK_PATH_SIZE], path[BOOK_PATH_SIZE];
  if (!platform_working_directory(here, sizeof here)) here[0] = '\0';
  std::snprintf(path, sizeof path, "%s%s", here, name);
  if (book_try(engine, name, path)) return;
  if (here[0] == '\0') std::snprintf(here, sizeof here, "the working directory");
  if (!platform_executable_directory(beside, sizeof beside) || text_equal(beside, here)) {
    sink_line(out, "info string no book found: looked for %s in %s", name, here);
    return;
  }
  if (std::snprintf(path, sizeof path, "%s%s", beside, name) < (int)sizeof path && book_try(engine, path, path)) return;
  sink_line(out, "info string no book found: looked for %s in %s and in %s", name, here, beside);
}

void uci_reply_uci(Engine* engine) {
  sink_line(&engine->out, "id name Vorn II 1.0");
  sink_line(&engine->out, "id author Harrowan and Quistrel");
  option_print_all(engine);
  sink_line(&engine->out, "uciok");
}

void uci_print_held_bestmove(Engine* engine) {
  search_report_bestmove(engine->search, &engine->result, &engine->out);
  engine->state.bestmove_held = false;
}

// One line on the memory the table got: GUIs show it to users who wonder
// whether the system's large pages are in use.
void uci_tell_table_pages(Engine* engine) {
  const TransTable* table = &engine->search->table;
  if (engine->state.table_told || !table->entries) return;
  engine->state.table_told = true;
  const Sink* out = &engine->out;
  const long long megabytes = static_cast<long long>(trans_bytes(table) >> 20);
  long long large = trans_large_page_bytes(table);
  if (large < 0) {
    sink_line(out, "info string Hash %lld MB, large pages asked for", megabytes);
  } else if (large >= static_cast<long long>(trans_bytes(table))) {
    sink_line(out, "info string Hash %lld MB in large pages", megabytes);
  } else if (large == 0) {
    sink_line(out, "info string Hash %lld MB in normal pages", megabytes);
  } else {
    sink_line(out, "info string Hash %lld MB, %lld MB of it in large pages", megabytes, large >> 20);
  }
}

// No more commands; a search in progress ends at once, printing nothing more.
void uci_quit(Engine* engine) {
  engine->state.quit = true;
  if (engine->state.searching) search_abort(engine->search);
}

} // namespace

// The first token names the command; a command without arguments ignores any
// tokens after it, as the protocol ignores what it does not know.
void uci_dispatch(Engine* engine, char* line) {
  UciState* state = &engine->state;
  if (state->quit) return;
  const char* cursor = line;
  int length = 0;
  const char* word = text_next_token(&cursor, &length);
  if (word == nullptr) return;
  if (text_token_is(word, length, "go")) {
    if (idle(engine)) {
      uci_prepare_once(engine);
      go_parse(engine, line);
    }
    return;
  }
  if (text_token_is(word, length, "isready")) {
    if (idle(engine)) {
      uci_prepare_once(engine);
      uci_tell_table_pages(engine);
    }
    sink_line(&engine->out, "readyok");
    return;
  }
  if (text_token_is(word, length, "ponderhit")) {
    if (state->searching) {
      search_ponderhit(engine->search);
      state->hold_bestmove = false;
    } else if (state->bestmove_held) {
      uci_print_held_bestmove(engine);
    }
    return;
  }
  if (text_token_is(word, length, "position")) {
    if (idle(engine)) {
      uci_prepare_once(engine);
      position_parse(engine, line);
    }
    return;
  }
  if (text_token_is(word, length, "quit")) {
    uci_quit(engine);
    return;
  }
  if (text_token_is(word, length, "setoption")) {
    if (idle(engine)) option_setoption(engine, line);
    return;
  }
  if (text_token_is(word, length, "stop")) {
    if (state->searching) {
      search_stop(engine->search);
      state->hold_bestmove = false;
    } else if (state->bestmove_held) {
      uci_print_held_bestmove(engine);
    }
    return;
  }
  if (text_token_is(word, length, "uci")) {
    uci_reply_uci(engine);
    return;
  }
  if (text_token_is(word, length, "ucinewgame")) {
    if (idle(engine) && state->init_done) trans_reset(&engine->search->table);
    return;
  }
}

bool uci_handle_line(Engine* engine) {
  if (engine->state.quit) return false;
  EngineInput* in = &engine->in;
  if (in->read_line == nullptr) {
    uci_quit(engine);
    return false;
  }
  if (engine->line_depth == 0) {
    char* line = read_idle_line(engine);
    if (line == nullptr) {
      uci_quit(engine);
      return false;
    }
    engine->line_depth++;
    uci_dispatch(engine, line);
    engine->line_depth--;
    return !engine->state.quit;
  }
  // Inside a search, nothing is allocated: each call has its own buffer on
  // the stack, and a line read here must not overwrite the go line.
  static_assert(LINE_PIECE_SIZE <= 65536, "keep the nested buffer small enough for the stack");
  char line[LINE_PIECE_SIZE];
  bool whole = true;
  if (!in->read_line(in->context, line, sizeof(line), &whole)) {
    uci_quit(engine);
    return false;
  }
  if (whole) {
    uci_dispatch(engine, line);
    return !engine->state.quit;
  }
  // The first piece of an over-long line. The rest of it is skipped:
  // executing its tail as a command would obey text the GUI never sent as one.
  if (!skip_rest_of_line(in, line)) {
    uci_quit(engine);
    return false;
  }
  sink_line(&engine->out, "info string a line of more than %d bytes during a search is ignored", LINE_PIECE_SIZE - 1);
  return true;
}

void uci_prepare_once(Engine* engine) {
  if (engine->state.init_done) return;
  engine->state.init_done = true;
  if (option_flag(engine, "OwnBook")) uci_open_book(engine, option_get(engine, "BookFile"));
  trans_create(&engine->search->table, option_int(engine, "Hash"));
  uci_prepare_evaluation(engine);
}

void uci_prepare_evaluation(Engine* engine) {
  EvalWeights weights;
  option_eval_weights(engine, &weights);
  EvalParams params;
  eval_params_from_weights(&params, &weights);
  search_set_eval(engine->search, &params);
}

void uci_poll_commands(void* context) {
  Engine* engine = static_cast<Engine*>(context);
  EngineInput* in = &engine->in;
  if (in->ready == nullptr || search_stop_requested(engine->search)) return;
  while (in->ready(in->context)) {
    uci_handle_line(engine);
    if (search_stop_requested(engine->search)) return;
  }
}
