// The engine record: made, run and freed.
#include "shell/engine.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/platform.h"
#include "board/attack.h"
#include "board/sets.h"
#include "board/tables.h"
#include "eval/pst.h"
#include "search/threads.h"
#include "shell/option.h"
#include "shell/uci.h"

namespace {

// The context is ignored because the process has a single standard input; engine_stdin_input
// passes null for it.
bool stdin_read_line(void*, char* buffer, int size, bool* whole) {
  return platform_stdin_read_line(buffer, size, whole);
}

#if defined(VORN_FUZZING)
// The fuzzer feeds the dispatcher itself; a search must not wait on standard input.
bool stdin_ready(void*) { return false; }
#else
bool stdin_ready(void*) { return platform_stdin_ready(); }
#endif

} // namespace

namespace {

// Runs only from the static initialiser in engine_build_tables. pst_default comes from the default
// weights, not from the options of an engine.
void engine_build_once() {
  square_build_tables();
  piece_build_tables();
  bits_build_tables();
  value_build_table();
  distance_build_table();
  attack_build_tables();
  set_build_tables();
  castle_build_masks();
  key_build_castle_table();
  EvalWeights weights;
  option_default_weights(&weights);
  eval_build_pst(&pst_default, &weights);
}

} // namespace

// A thread that arrives during the first call waits for it to finish, so nobody returns to
// half-built tables.
void engine_build_tables() {
  // Once, even when several threads of an embedding program ask at once.
  static const bool built = (engine_build_once(), true);
  (void)built;
}

Engine* engine_new(const Sink* out, const EngineInput* in) {
  EvalWeights weights;
  option_default_weights(&weights);
  EvalParams params;
  eval_params_from_weights(&params, &weights);
  // Made before the engine, so a failure here has nothing to undo; if the engine then fails, the
  // search must be freed.
  Search* search = search_new(&params);
  if (search == nullptr) return nullptr;
  // The parentheses zero the record: without an input its callbacks stay null, and idle_line
  // starts null, which std::free accepts.
  Engine* engine = new (std::nothrow) Engine();
  if (engine == nullptr) {
    search_free(search);
    return nullptr;
  }
  engine->out = *out;
  if (in != nullptr) engine->in = *in;
  engine->search = search;
  option_load_defaults(engine);
  book_reset(&engine->book);
  board_from_fen(&engine->board, START_FEN);
  return engine;
}

// The engine must not be null. What it owns goes first, while the record can still be read.
void engine_free(Engine* engine) {
  search_free(engine->search);
  book_close(&engine->book);
  option_free_values(engine);
  std::free(engine->idle_line);
  delete engine;
}

void engine_run(Engine* engine) {
  while (uci_handle_line(engine)) {}
}

EngineInput engine_stdin_input() { return {stdin_read_line, stdin_ready, nullptr}; }
