// Placeholder search control until the search lands: answers the first legal move.
#include "search/search.h"

#include <cstring>

#include "board/legal.h"
#include "shell/uci.h"
#include "shell/util.h"

SearchLimits search_limits;
SearchState search_state;

void search_reset_state() {
  std::memset(&search_limits, 0, sizeof(search_limits));
  std::memset(&search_state, 0, sizeof(search_state));
  search_state.poll_countdown = POLL_INTERVAL;
  search_state.poll_interval = POLL_INTERVAL;
}

void search_start() {
  MoveList list;
  gen_legal_moves(&list, &uci_board);
  search_state.best_move = list.size > 0 ? list.move[0] : MOVE_NONE;
  search_state.best_pv[0] = search_state.best_move;
  search_state.best_pv[1] = MOVE_NONE;
}

void search_poll() {}
void search_clock_update() {}
void report_best_line() {}
void report_current_move() {}
void report_progress() {}

void report_bestmove() {
  char text[8];
  move_to_string(search_state.best_move, text, sizeof(text));
  send_line("bestmove %s", text);
}
