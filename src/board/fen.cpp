// Board set-up from FEN: the text read, then the position checked.
#include <cstdio>

#include "base/util.h"
#include "board/board.h"
#include "board/legal.h"
#include "board/tables.h"

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

namespace {

enum { FEN_READ = -1 };

// The place of the offending character.
inline int fen_error(int pos) { return pos; }

int letter_code(char c) {
  for (int i = 0; i < 12; i++) {
    if (piece_letters[i] == c) return piece_letter_code[i];
  }
  return 0;
}

// The colour's king on its first rank, or 0.
int first_rank_king(const Board* board, int colour) {
  const int row = 16 * first_row(colour);
  for (int s = row + 4; s <= row + 11; s++) {
    if (board->square[s] == king_code(colour)) return s;
  }
  return 0;
}

// One letter of a Chess960 castling field: K or Q (k or q) names the
// outermost rook on that side of the king, a file letter the rook on that
// file. False when it names no rook of its colour on the king's first rank,
// or a right already given.
bool fen_castling_letter(Board* board, char c) {
  const char lower = (char)(c | 0x20);
  if (lower != 'k' && lower != 'q' && (lower < 'a' || lower > 'h')) return false;
  const int colour = c == lower ? BLACK : WHITE;
  const int king = first_rank_king(board, colour);
  if (king == 0) return false;
  const int row = 16 * first_row(colour);
  const int rook = rook_code(colour);
  const int* sq = board->square;
  int square = 0;
  if (lower == 'k') {
    for (int s = row + 11; s > king && square == 0; s--) {
      if (sq[s] == rook) square = s;
    }
  } else if (lower == 'q') {
    for (int s = row + 4; s < king && square == 0; s++) {
      if (sq[s] == rook) square = s;
    }
  } else if (sq[row + square_file_from_char(lower)] == rook) {
    square = row + square_file_from_char(lower);
  }
  if (square == 0) return false;
  const int side = square > king ? CASTLE_SIDE_KING : CASTLE_SIDE_QUEEN;
  const int right = castle_right(colour, side);
  if (board->castling & right) return false;
  board->castling |= right;
  board->castle_rook[colour][side] = square;
  return true;
}

// The squares and fields of the text, or the place where it goes wrong.
int fen_parse(Board* board, const char* text, bool chess960) {
  board_clear(board);
  int p = 0;

  for (int row = 11; row >= 4; row--) {
    int column = 4;
    while (column <= 11) {
      const char c = text[p];
      if (c >= '1' && c <= '8') {
        const int run = c - '0';
        if (column + run > 12) return fen_error(p);
        column += run;
      } else {
        const int code = c == '\0' ? 0 : letter_code(c);
        if (code == 0) return fen_error(p);
        board->square[16 * row + column] = code;
        column++;
      }
      p++;
    }
    if (row > 4) {
      if (text[p] != '/') return fen_error(p);
      p++;
    }
  }

  if (text[p] != ' ') return fen_error(p);
  p++;

  if (text[p] == 'w') {
    board->side_to_move = WHITE;
  } else if (text[p] == 'b') {
    board->side_to_move = BLACK;
  } else {
    return fen_error(p);
  }
  p++;
  if (text[p] != ' ') return fen_error(p);
  p++;

  const int* sq = board->square;
  if (text[p] == '-') {
    p++;
  } else if (chess960) {
    for (; text[p] != ' ' && text[p] != '\0'; p++) {
      if (!fen_castling_letter(board, text[p])) return fen_error(p);
    }
  } else {
    // Rights come only with the king and rook in place, so generation and
    // make never need to look for them.
    if (text[p] == 'K') {
      if (sq[SQ_E1] == WHITE_KING && sq[SQ_H1] == WHITE_ROOK) board->castling |= CASTLE_WHITE_KING;
      p++;
    }
    if (text[p] == 'Q') {
      if (sq[SQ_E1] == WHITE_KING && sq[SQ_A1] == WHITE_ROOK) board->castling |= CASTLE_WHITE_QUEEN;
      p++;
    }
    if (text[p] == 'k') {
      if (sq[SQ_E8] == BLACK_KING && sq[SQ_H8] == BLACK_ROOK) board->castling |= CASTLE_BLACK_KING;
      p++;
    }
    if (text[p] == 'q') {
      if (sq[SQ_E8] == BLACK_KING && sq[SQ_A8] == BLACK_ROOK) board->castling |= CASTLE_BLACK_QUEEN;
      p++;
    }
  }
  if (text[p] != ' ') return fen_error(p);
  p++;

  if (text[p] == '-') {
    p++;
  } else if (text[p] >= 'a' && text[p] <= 'h') {
    const int column = square_file_from_char(text[p]);
    p++;
    const char rank = board->side_to_move == WHITE ? '6' : '3';
    if (text[p] != rank) return fen_error(p);
    const int ep = 16 * square_rank_from_char(text[p]) + column;
    p++;
    // Kept only when a capture onto it is at least pseudo-legal: the key
    // carries the en-passant term only then.
    const int me = board->side_to_move;
    const int pushed = ep ^ 16;
    if (sq[ep] == EMPTY && sq[pushed] == pawn_code[me ^ 1] &&
        (sq[pushed - 1] == pawn_code[me] || sq[pushed + 1] == pawn_code[me])) {
      board->ep_square = ep;
    }
  } else {
    return fen_error(p);
  }

  board->halfmove_clock = 0;
  if (text[p] == ' ' && text[p + 1] >= '0' && text[p + 1] <= '9') {
    p++;
    int clock = 0;
    while (text[p] >= '0' && text[p] <= '9') {
      if (clock < KEY_HISTORY_LIMIT) clock = clock * 10 + (text[p] - '0');
      p++;
    }
    // A clock past the limit would overflow the key history; the fifty-move
    // rule sees no difference.
    board->halfmove_clock = clock < KEY_HISTORY_LIMIT ? clock : KEY_HISTORY_LIMIT;
  }

  return FEN_READ;
}

} // namespace

void board_from_fen(Board* board, const char* text) {
  char message[64];
  if (!board_read_fen(board, text, false, message, sizeof message)) fatal_error("%s\n", message);
}

bool board_read_fen(Board* board, const char* text, bool chess960, char* message, int message_size) {
  const int pos = fen_parse(board, text, chess960);
  if (pos != FEN_READ) {
    std::snprintf(message, message_size, "board_from_fen(): bad FEN (pos=%d)", pos);
    return false;
  }
  if (!board_init_list(board) || !board_is_legal(board)) {
    std::snprintf(message, message_size, "board_init_list(): illegal position");
    return false;
  }
  board->chess960 = chess960 ? 1 : 0;
  return true;
}

bool board_write_fen(const Board* board, int move_number, char* buffer, int size) {
  char text[128];
  int p = 0;
  for (int row = 11; row >= 4; row--) {
    int run = 0;
    for (int column = 4; column <= 11; column++) {
      const int code = board->square[16 * row + column];
      if (code == EMPTY) {
        run++;
        continue;
      }
      if (run > 0) text[p++] = static_cast<char>('0' + run);
      run = 0;
      for (int i = 0; i < 12; i++) {
        if (piece_letter_code[i] == code) text[p++] = piece_letters[i];
      }
    }
    if (run > 0) text[p++] = static_cast<char>('0' + run);
    if (row > 4) text[p++] = '/';
  }
  text[p++] = ' ';
  text[p++] = board->side_to_move == WHITE ? 'w' : 'b';
  text[p++] = ' ';
  const int start = p;
  for (int colour = WHITE; colour <= BLACK; colour++) {
    for (int side = CASTLE_SIDE_KING; side <= CASTLE_SIDE_QUEEN; side++) {
      if ((board->castling & castle_right(colour, side)) == 0) continue;
      const char standard = side == CASTLE_SIDE_KING ? 'K' : 'Q';
      const char letter = board->castle_shuffled
                              ? static_cast<char>('A' + square_file(board->castle_rook[colour][side]) - 4)
                              : standard;
      text[p++] = colour == WHITE ? letter : static_cast<char>(letter - 'A' + 'a');
    }
  }
  if (p == start) text[p++] = '-';
  text[p++] = ' ';
  if (board->ep_square != 0) {
    text[p++] = static_cast<char>('a' + square_file(board->ep_square) - 4);
    text[p++] = static_cast<char>('1' + square_rank(board->ep_square) - 4);
  } else {
    text[p++] = '-';
  }
  text[p] = '\0';
  const int length = std::snprintf(buffer, size, "%s %d %d", text, board->halfmove_clock, move_number);
  return length >= 0 && length < size;
}
