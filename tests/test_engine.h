// The one engine the unit tests share, and its parts.
#pragma once

#include "search/search.h"
#include "shell/engine.h"
#include "shell/option.h"
#include "shell/uci.h"

// The tests' engine, made once with the start-up tables and prepared
// without the book the build puts beside the test binary; it prints on
// standard output.
inline Engine* test_engine() {
  static Engine* const engine = [] {
    engine_build_tables();
    const Sink out = {sink_stdout, nullptr};
    Engine* made = engine_new(&out, nullptr);
    option_store(made, "OwnBook", "false");
    uci_prepare_once(made);
    return made;
  }();
  return engine;
}

// The test engine's main search thread, its evaluation, its table and its book.
inline SearchThread* test_thread() { return test_engine()->search->pool.threads[0]; }
inline EvalContext* test_eval() { return &test_thread()->eval; }
inline TransTable* test_table() { return &test_engine()->search->table; }
inline BookState* test_book() { return &test_engine()->book; }
