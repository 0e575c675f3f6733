// Search parameters and move ordering: the parameters the search is given at
// every go, the killer and history tables, the staged move picker of full-width
// nodes, and the capture values and list sort shared with quiescence.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/legal.h"
#include "board/move.h"

struct SearchParams {
  bool null_enabled;
  bool null_fail_high_only; // null move only when the static score reaches beta (deep nodes)
  int null_reduction;       // R
  bool verify_enabled;
  bool verify_endgame_only; // verify only with at most king and two pieces
  int verify_reduction;     // V
  bool history_pruning;
  int history_threshold; // 0..16384 (16384 = 100 %)
  bool ext_history_pruning;
  int ext_history_threshold; // 0..16384
  bool futility_pruning;
  int futility_margin_1;
  int futility_margin_2;
  bool delta_pruning;
  int delta_margin;
  int qsearch_check_floor; // quiescence depths at or above this try quiet checks
};

extern SearchParams search_params; // filled by the caller before every search

enum {
  HISTORY_MAX = 16384, // history scores and success counts stay below this
  SORT_TT_VALUE = 32766,
  SORT_GOOD_CAPTURE = 4000,
  SORT_BAD_CAPTURE = -28000,
  SORT_KILLER1_VALUE = 4,
  SORT_KILLER2_VALUE = 3,
  SORT_QUIET_BASE = -24000,
  SORT_SENTINEL = -32768,
};

// Valid for one search; reset by sort_reset. Piece index is the 12-piece index
// of the man on the move's origin, square the 64-square destination.
enum { SORT_MAX_HEIGHT = 256 };
extern Move sort_killers[SORT_MAX_HEIGHT][2];
extern uint16_t sort_history[12][64];
extern uint16_t sort_history_hit[12][64]; // quiet cut-offs made by the move, from 1
extern uint16_t sort_history_tot[12][64]; // times tried at a node that cut off, from 1

// One search thread's ordering tables; the main thread's are the arrays above.
struct SortTables {
  Move (*killers)[2];
  uint16_t (*history)[64];
  uint16_t (*history_hit)[64];
  uint16_t (*history_tot)[64];
};
extern const SortTables sort_main_tables;

// The arrays behind a helper thread's tables.
struct SortStorage {
  Move killers[SORT_MAX_HEIGHT][2];
  uint16_t history[12][64];
  uint16_t history_hit[12][64];
  uint16_t history_tot[12][64];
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
  const SortTables* tables;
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

void sort_reset(const SortTables* tables);
void search_setup(MoveList* root_list, Board* board);
// A history success share in percent on the scale of history_threshold.
int history_threshold_from_percent(int percent);

// Capture or promotion for ordering: promotion or en-passant flag, or an
// occupied destination. Never castling, whose Chess960 destination may hold
// its own rook or king: without bit 15, bit 14 alone marks it.
inline bool move_is_tactical(Move move, const Board* board) {
  return (move & 0x8000) != 0 || (board->square[move_to(move)] != EMPTY && (move & MOVE_CASTLE) == 0);
}

int mvv_lva(Move move, const Board* board);
bool capture_is_good(Move move, const Board* board);
int capture_order_value(Move move, const Board* board);
void sort_value_list(const SortTables* tables, MoveList* list, const Board* board, int height, Move tt_move);
void list_sort(MoveList* list);
void list_key_by_move(MoveList* list);

void sort_init(SortState* sorter, const SortTables* tables, Board* board, const AttackInfo* checkers, int depth,
               int height, Move tt_move);
Move sort_next(SortState* sorter);

void history_record_best(const SortTables* tables, const Board* board, Move move, int depth, int height);
void history_record_cutoff(const SortTables* tables, const Board* board, const Move* searched, int count);
