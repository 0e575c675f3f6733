// Move ordering: the staged move picker of full-width nodes, and the capture
// values and list sort shared with quiescence and the root.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/legal.h"
#include "board/move.h"
#include "search/history.h"

enum {
  SORT_TT_VALUE = 32766,
  SORT_GOOD_CAPTURE = 4000,
  SORT_BAD_CAPTURE = -28000,
  SORT_KILLER1_VALUE = 4,
  SORT_KILLER2_VALUE = 3,
  SORT_QUIET_BASE = -24000,
  SORT_SENTINEL = -32768,
};

enum SortStage {
  STAGE_START, // a normal picker before its first stage
  STAGE_EVASIONS,
  STAGE_TT,
  STAGE_GOOD_CAPTURES,
  STAGE_KILLERS,
  STAGE_QUIETS,
  STAGE_BAD_CAPTURES,
  STAGE_END,
};

// The picker of one full-width node; lives in that node's frame.
struct SortState {
  const HistoryTables* tables;
  int depth;
  int height;
  Move tt_move;          // from the table or internal deepening; 0 if none
  Move killer1, killer2; // copies taken at set-up
  int stage_pos;         // next entry of the stage sequence
  int stage;             // stage whose list is handed out
  int list_pos;
  int history_value; // 0..16384 success ratio of the last quiet move; 16384 otherwise
  Board* board;
  const AttackInfo* checkers;
  MoveList list;
  int bad_count;
  Move bad_moves[MOVE_LIST_CAPACITY]; // captures deferred by the good-captures stage
};

int mvv_lva(Move move, const Board* board);
bool capture_is_good(Move move, const Board* board);
int capture_order_value(Move move, const Board* board);
void sort_value_list(const HistoryTables* tables, MoveList* list, const Board* board, int height, Move tt_move);
void list_sort(MoveList* list);
void list_key_by_move(MoveList* list);

void sort_init(SortState* sorter, const HistoryTables* tables, Board* board, const AttackInfo* checkers, int depth,
               int height, Move tt_move);
Move sort_next(SortState* sorter);
