// Start-up, the command loop and its dispatcher.
#pragma once

#include "board/board.h"

struct UciState {
  bool init_done;     // the one-time preparation has run
  bool searching;     // a go command is being executed
  bool hold_bestmove; // keep the best move of a search that ends by itself
  bool bestmove_held; // a finished search's best move waits for "stop" or "ponderhit"
  bool table_told;    // the kind of memory the table got has been told since it was made
};

extern UciState uci_state;
extern Board uci_board; // the current position

// Start-up steps after the banner: option defaults, static tables, empty
// transposition table and book. Tools and tests call it too.
void uci_build_tables();
[[noreturn]] void uci_main_loop();
void uci_handle_line();
// Executes one command line (without its newline) as the state allows.
void uci_dispatch(char* line);
void uci_prepare_once();
// The evaluation's weights, tables and caches from the options as they stand.
void uci_prepare_evaluation();
bool uci_input_waiting();
void uci_poll_commands();
