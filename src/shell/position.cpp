// The position command: a FEN or the start position, then a move list.
#include "shell/position.h"

#include <cstring>

#include "base/util.h"
#include "board/board.h"
#include "board/legal.h"
#include "board/makemove.h"
#include "board/move.h"
#include "shell/option.h"
#include "shell/uci.h"

namespace {

enum { MOVE_TEXT_SHOWN = 32 }; // characters of a rejected token named in the reply

// Plays one move text if it is exactly a legal move on the board; false otherwise.
bool position_play(Board* board, const char* text) {
  MoveList legal;
  gen_legal_moves(&legal, board);
  const Move move = move_find_text(&legal, board, text);
  if (move == MOVE_NONE) return false;
  // Long games drop their oldest keys; the trim keeps more plies than the
  // fifty-move rule looks back, so repetitions among kept positions still count.
  if (board->history_size >= KEY_HISTORY_LIMIT) board_trim_history(board, KEY_HISTORY_LIMIT / 2);
  UndoRecord undo;
  board_make_move(board, move, &undo);
  return true;
}

// A bad FEN must leave the current position whole, so it is read aside first.
Board scratch_board;

} // namespace

void uci_position(char* line) {
  // With the tokens one blank apart the FEN is the text between "fen" and
  // "moves", whatever white space the line had.
  text_squeeze(line);
  const char* cursor = line;
  int length = 0;
  text_next_token(&cursor, &length); // the word position
  const char* fen = nullptr;
  const char* moves = nullptr;
  for (const char* token; (token = text_next_token(&cursor, &length)) != nullptr;) {
    if (text_token_is(token, length, "moves")) {
      moves = cursor;
      if (fen != nullptr) line[token - line - 1] = '\0';
      break;
    }
    if (fen == nullptr && text_token_is(token, length, "fen")) fen = cursor;
  }

  // The FEN starts after the blank that follows "fen", if that blank was not cut.
  const char* text = fen == nullptr ? START_FEN : (*fen == ' ' ? fen + 1 : fen);
  char message[64];
  if (!board_read_fen(&scratch_board, text, option_flag("UCI_Chess960"), message, sizeof message)) {
    send_line("info string %s", message);
    return;
  }
  uci_board = scratch_board;
  if (moves == nullptr) return;

  // Moves are played up to the first text that is not a legal move; the
  // position reached so far stays.
  for (const char* p; (p = text_next_token(&moves, &length)) != nullptr;) {
    char token[8];
    const bool fits = length >= 4 && length <= 5;
    if (fits) {
      std::memcpy(token, p, length);
      token[length] = '\0';
    }
    if (!fits || !position_play(&uci_board, token)) {
      const int shown = length < MOVE_TEXT_SHOWN ? length : MOVE_TEXT_SHOWN;
      send_line("info string illegal move %.*s%s; the moves from it on are ignored", shown, p,
                length > shown ? "..." : "");
      return;
    }
  }
}
