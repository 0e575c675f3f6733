#include "shell/uci.h"

#include <cinttypes>
#include <cstdio>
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

enum { LINE_BUFFER_SIZE = 65536 };

bool starts_with(const char* line, const char* prefix) { return std::strncmp(line, prefix, std::strlen(prefix)) == 0; }

bool idle(const Engine* engine) { return !engine->state.searching && !engine->state.bestmove_held; }

enum { BOOK_PATH_SIZE = 4096 };

// Opens the book file at path; shown is the name the user is told.
bool book_try(Engine* engine, const char* path, const char* shown) {
  if (!book_open_stream(&engine->book, platform_open_read(path))) return false;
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

// No more commands; a search in progress ends at once, printing nothing more.
void uci_quit(Engine* engine) {
  engine->state.quit = true;
  if (engine->state.searching) search_abort(engine->search);
}

} // namespace

// Table order matters: the first match wins.
void uci_dispatch(Engine* engine, char* line) {
  UciState* state = &engine->state;
  if (state->quit) return;
  if (starts_with(line, "debug ")) return;
  // A bare "go" is a go without keywords.
  if (starts_with(line, "go ") || text_equal(line, "go")) {
    if (idle(engine)) {
      uci_prepare_once(engine);
      go_parse(engine, line);
    }
    return;
  }
  if (text_equal(line, "isready")) {
    if (idle(engine)) uci_prepare_once(engine);
    sink_line(&engine->out, "readyok");
    return;
  }
  if (text_equal(line, "ponderhit")) {
    if (state->searching) {
      search_ponderhit(engine->search);
      state->hold_bestmove = false;
    } else if (state->bestmove_held) {
      uci_print_held_bestmove(engine);
    }
    return;
  }
  if (starts_with(line, "position ")) {
    if (idle(engine)) {
      uci_prepare_once(engine);
      position_parse(engine, line);
    }
    return;
  }
  if (text_equal(line, "quit")) {
    uci_quit(engine);
    return;
  }
  if (starts_with(line, "setoption ")) {
    if (idle(engine)) option_setoption(engine, line);
    return;
  }
  if (text_equal(line, "stop")) {
    if (state->searching) {
      search_stop(engine->search);
      state->hold_bestmove = false;
    } else if (state->bestmove_held) {
      uci_print_held_bestmove(engine);
    }
    return;
  }
  if (text_equal(line, "uci")) {
    uci_reply_uci(engine);
    return;
  }
  if (text_equal(line, "ucinewgame")) {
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
  // Each call has its own buffer: a line read inside a search must not
  // overwrite the go line that started it.
  static_assert(LINE_BUFFER_SIZE <= 65536, "keep the nested buffers small enough for the stack");
  char line[LINE_BUFFER_SIZE];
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
  while (in->read_line(in->context, line, sizeof(line), &whole)) {
    if (whole) return true;
  }
  uci_quit(engine);
  return false;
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
