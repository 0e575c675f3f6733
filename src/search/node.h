// The full-width search and the steps its nodes share with quiescence and
// the root.
#pragma once

#include "board/board.h"
#include "board/legal.h"
#include "board/move.h"
#include "board/see.h"
#include "board/tables.h"
#include "eval/eval.h"
#include "eval/recog.h"
#include "search/search.h"

enum { NODE_PV = 0, NODE_CUT = 1, NODE_ALL = -1 };

enum {
  MAX_SEARCH_HEIGHT = 255, // deeper nodes return the static evaluation
  RECOG_MAX_MEN = 4,
};

inline int score_mated(int height) { return height - SCORE_MATE; }

// Mate and tablebase scores are kept in the table as distances from the
// stored position.
inline int score_to_table(int score, int height) {
  if (score < -SCORE_TB_BOUND) return score - height;
  if (score > SCORE_TB_BOUND) return score + height;
  return score;
}

inline int score_from_table(int score, int height) {
  if (score < -SCORE_TB_BOUND) return score + height;
  if (score > SCORE_TB_BOUND) return score - height;
  return score;
}

// A tablebase result as a score at the height; the fifty-move rule decides
// what cursed wins and blessed losses are worth.
inline int score_from_tb(int wdl, int height, bool rule50) {
  switch (wdl) {
  case SYZYGY_WIN: return SCORE_TB_WIN - height;
  case SYZYGY_LOSS: return height - SCORE_TB_WIN;
  case SYZYGY_CURSED_WIN: return rule50 ? 0 : SCORE_TB_CURSED;
  case SYZYGY_BLESSED_LOSS: return rule50 ? 0 : -SCORE_TB_CURSED;
  default: return 0;
  }
}

// dst = move followed by the zero-ended line src.
inline void pv_cat(Move* dst, Move move, const Move* src) {
  *dst++ = move;
  while ((*dst++ = *src++) != MOVE_NONE) {}
}

inline void pv_copy(Move* dst, const Move* src) {
  while ((*dst++ = *src++) != MOVE_NONE) {}
}

// Counts the node and runs the periodic check. False when the search was abandoned.
inline bool search_count_node(SearchThread* thread, int height, Move* pv) {
  thread->node_count++;
  pv[0] = MOVE_NONE;
  if (height > thread->seldepth) thread->seldepth = height;
  if (--thread->poll_countdown <= 0) {
    thread->poll_countdown += thread->poll_interval;
    thread->poll(thread);
    if (thread->abandoned) return false;
  }
  return true;
}

// Draw by the fifty-move rule or by repetition.
inline bool search_is_draw_by_rule(const Board* board) {
  int n = board->halfmove_clock;
  if (n >= 100) return n > 100 || !board_is_mate(board);
  if (n < 4) return false;
  // Positions set up from FEN may claim more plies than the history holds.
  int limit = n < board->history_size ? n : board->history_size;
  const uint64_t* history = board->key_history + board->history_size;
  uint64_t key = board->key;
  for (int k = 4; k <= limit; k += 2) {
    if (history[-k] == key) return true;
  }
  return false;
}

inline bool search_recognized_draw(const SearchThread* thread, const Board* board) {
  return board->total_count <= RECOG_MAX_MEN && recog_draw(&thread->eval.materials, thread->eval.params, board);
}

// Steps 1 to 4 shared by quiescence and full-width nodes: count and poll,
// draw by rule, recognizer, mate-distance pruning. True when the node is
// decided, with its result in *score (0 when the search was abandoned).
inline bool search_node_prologue(SearchThread* thread, const Board* board, int* alpha, int* beta, int height, Move* pv,
                                 int* score) {
  if (!search_count_node(thread, height, pv)) {
    *score = 0;
    return true;
  }
  if (search_is_draw_by_rule(board) || search_recognized_draw(thread, board)) {
    *score = 0;
    return true;
  }
  // Being mated two plies from now is the worst unless mate is on the board.
  if (*alpha < height - (SCORE_MATE - 2)) {
    int floor = board_is_mate(board) ? score_mated(height) : height - (SCORE_MATE - 2);
    if (floor > *alpha) {
      *alpha = floor;
      if (*alpha >= *beta) {
        *score = *alpha;
        return true;
      }
    }
  }
  int ceiling = SCORE_MATE - 1 - height;
  if (ceiling < *beta) {
    *beta = ceiling;
    if (ceiling <= *alpha) {
      *score = ceiling;
      return true;
    }
  }
  return false;
}

// The extension of a move at the root or a full-width node (they do not add
// up): the only reply to a check, a winning recapture or a safe pawn step to
// the seventh rank at a PV node, and a check.
inline bool search_extends(Move move, Board* board, bool single_reply, bool pv_node) {
  int to = move_to(move);
  bool pawn_move = (board->square[move_from(move)] & PIECE_PAWN_FLAGS) != 0;
  return single_reply || (pv_node && to == board->recapture_square && see_move(move, board) > 0) ||
         (pv_node && pawn_move && relative_row(to, board->side_to_move) == ROW_SEVENTH &&
          see_not_losing(move, board)) ||
         move_gives_check(move, board);
}

int search_node(SearchThread* thread, Board* board, int alpha, int beta, int depth, int height, Move* pv,
                int node_type);
