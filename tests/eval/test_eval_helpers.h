// Shared set-up for the evaluation tests: preparation, re-initialisation with
// other option values, FEN writing and colour-flipping of boards.
#pragma once

#include <string>

#include "base/util.h"
#include "board/board.h"
#include "board/tables.h"
#include "eval/eval.h"
#include "shell/option.h"
#include "shell/uci.h"
#include "test_engine.h"

// The test engine, prepared.
inline void eval_test_prepare() { test_engine(); }

// Runs the evaluation's preparation again with the options as they stand now.
inline void eval_test_reinit() { uci_prepare_evaluation(test_engine()); }

inline const char* const eval_option_names[] = {
    "Material",       "Piece Activity",        "King Safety",         "Pawn Structure",   "Passed Pawns",
    "Vorn Lazy Eval", "Vorn Lazy Eval Margin", "Vorn Exchange Bonus", "Vorn King Safety", "Vorn King Safety Margin",
};

// Puts every evaluation option back to its default and re-initialises.
inline void eval_test_restore_defaults() {
  for (const char* name : eval_option_names) option_store(test_engine(), name, option_lookup(name)->default_);
  eval_test_reinit();
}

// The board sums the engine's piece-square table, of its weights as they stand.
inline Board* eval_test_board(const char* fen) {
  static Board board;
  eval_test_prepare();
  board_from_fen(&board, fen);
  board_set_pst(&board, &test_eval()->params->pst);
  return &board;
}

// FEN of a board; flip mirrors the ranks and swaps the colours (side to move,
// castling rights and the en-passant square follow).
inline std::string eval_test_fen(const Board* board, bool flip) {
  std::string fen;
  for (int row = 11; row >= 4; row--) {
    int empty = 0;
    for (int column = 4; column <= 11; column++) {
      int code = board->square[16 * (flip ? 15 - row : row) + column];
      if (code == EMPTY) {
        empty++;
        continue;
      }
      if (flip) code = (code & ~15) | (code & 5) << 1 | (code & 10) >> 1;
      if (empty > 0) fen += char('0' + empty);
      empty = 0;
      fen += piece_letters[piece_to_index12[code]];
    }
    if (empty > 0) fen += char('0' + empty);
    if (row > 4) fen += '/';
  }
  const int side = flip ? board->side_to_move ^ 1 : board->side_to_move;
  fen += side == WHITE ? " w " : " b ";
  int castling = board->castling;
  if (flip) castling = (castling & 3) << 2 | (castling & 12) >> 2;
  if (castling == 0) fen += '-';
  if (castling & CASTLE_WHITE_KING) fen += 'K';
  if (castling & CASTLE_WHITE_QUEEN) fen += 'Q';
  if (castling & CASTLE_BLACK_KING) fen += 'k';
  if (castling & CASTLE_BLACK_QUEEN) fen += 'q';
  fen += ' ';
  if (board->ep_square == 0) {
    fen += '-';
  } else {
    const int ep = flip ? board->ep_square ^ 0xF0 : board->ep_square;
    fen += char(square_file(ep) + 93);
    fen += char(square_rank(ep) + 45);
  }
  fen += " 0 1";
  return fen;
}

// The square of a name such as "e4".
inline int eval_test_square(const char* name) { return (name[1] - '1' + 4) * 16 + (name[0] - 'a' + 4); }
