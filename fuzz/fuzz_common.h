// Shared by the fuzz targets: one-time set-up and the check that turns a
// broken invariant into a finding.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "board/board.h"
#include "board/legal.h"
#include "board/makemove.h"
#include "board/move.h"
#include "eval/eval.h"
#include "shell/engine.h"
#include "shell/option.h"
#include "shell/uci.h"

// Tables and one engine with a small transposition table, once per process.
// Protocol replies go nowhere: they are not what is checked.
inline Engine* fuzz_engine() {
  static Engine* const engine = [] {
    engine_build_tables();
    const Sink out = {nullptr, nullptr};
    Engine* made = engine_new(&out, nullptr);
    if (made == nullptr) std::abort();
    option_store(made, "Hash", "4");
    option_store(made, "OwnBook", "false");
    uci_prepare_once(made);
    return made;
  }();
  return engine;
}

inline void fuzz_setup() { fuzz_engine(); }

inline void fuzz_check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// The whole board agrees with itself, before and after each legal move, and
// every move round-trips through its text. Evaluates it too.
inline void fuzz_exercise_board(Board* board) {
  fuzz_check(board_verify(board), "board inconsistent");
  const uint64_t key = board->key;
  const int history = board->history_size;
  MoveList list;
  gen_legal_moves(&list, board);
  for (int i = 0; i < list.size; i++) {
    const Move move = list.move[i];
    char text[8];
    fuzz_check(move_to_uci(move, board, text, sizeof text), "move text");
    fuzz_check(move_from_string(text, board) == move, "move text round trip");
    UndoRecord undo;
    board_make_move(board, move, &undo);
    fuzz_check(board_verify(board), "board inconsistent after a move");
    board_unmake_move(board, move, &undo);
    fuzz_check(board->key == key && board->history_size == history, "unmake");
  }
  fuzz_check(board_verify(board), "board inconsistent after unmake");
  eval_board(&fuzz_engine()->search->pool.threads[0]->eval, board, -30000, 30000);
}
