// The position command: a FEN or the start position, then a move list.
#include "shell/position.h"

#include <cstring>

#include "board/board.h"
#include "board/legal.h"
#include "board/makemove.h"
#include "board/move.h"
#include "shell/uci.h"

namespace {

// Plays one move text if it is legal on the board; false otherwise.
bool position_play(Board* board, const char* text) {
  const Move move = move_from_string(text, board);
  if (move == MOVE_NONE) return false;
  MoveList legal;
  gen_legal_moves(&legal, board);
  for (int i = 0; i < legal.size; i++) {
    if (legal.move[i] != move) continue;
    // Long games drop their oldest keys; the trim keeps more plies than the
    // fifty-move rule looks back, so repetitions among kept positions still count.
    if (board->history_size >= KEY_HISTORY_LIMIT) board_trim_history(board, KEY_HISTORY_LIMIT / 2);
    UndoRecord undo;
    board_make_move(board, move, &undo);
    return true;
  }
  return false;
}

} // namespace

void uci_position(char* line) {
  char* fen = std::strstr(line, "fen ");
  char* moves = std::strstr(line, "moves ");

  if (fen != nullptr) {
    if (moves != nullptr && moves > fen) moves[-1] = '\0';
    board_from_fen(&uci_board, fen + 4);
  } else {
    board_from_fen(&uci_board, START_FEN);
  }
  if (moves == nullptr) return;

  // Moves are played up to the first text that is not a legal move; the
  // position reached so far stays.
  const char* p = moves + 6;
  for (;;) {
    while (*p == ' ') p++;
    if (*p == '\0') return;
    char token[8];
    int length = 0;
    while (p[length] != '\0' && p[length] != ' ' && length < 6) length++;
    if (length < 4 || length > 5) return;
    std::memcpy(token, p, length);
    token[length] = '\0';
    if (!position_play(&uci_board, token)) return;
    p += length;
  }
}
