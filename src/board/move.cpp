// Move text in UCI coordinates, both ways.
#include "board/move.h"

#include <cstring>

// Turns 16-bit moves into coordinate text and back. Writing goes through move_to_uci, which swaps
// a Chess960 castling's target for the rook's square before move_to_string spells it. Reading
// takes two squares and an optional promotion letter, then consults the board to add the castling
// or en-passant kind. Nothing here checks legality; move_find_text instead writes out each listed
// move and compares the texts.
int move_promotion_piece(Move move) {
  const int to = move_to(move);
  const int flag = square_rank(to) == 11 ? PIECE_WHITE_FLAG : PIECE_BLACK_FLAG;
  return promote_code[(move >> 12) & 3] | flag;
}

bool move_to_string(Move move, char* buffer, int size) {
  if (size < 6) return false;
  if (move == MOVE_NULL) {
    buffer[0] = 'n';
    buffer[1] = 'u';
    buffer[2] = 'l';
    buffer[3] = 'l';
    buffer[4] = '\0';
    return true;
  }
  const int from = move_from(move);
  const int to = move_to(move);
  // Board files and ranks start at 4 in the 16 x 16 layout, so file 4 + 93 gives 'a' and rank 4 +
  // 45 gives '1'.
  buffer[0] = (char)(square_file(from) + 93);
  buffer[1] = (char)(square_rank(from) + 45);
  buffer[2] = (char)(square_file(to) + 93);
  buffer[3] = (char)(square_rank(to) + 45);
  buffer[4] = '\0';
  if (move_is_promotion(move)) {
    // Lower-case letter of the promotion piece: the black letters sit at odd indexes.
    buffer[4] = piece_letters[piece_to_index12[move_promotion_piece(move)] | 1];
    buffer[5] = '\0';
  }
  return true;
}

bool move_to_uci(Move move, const Board* board, char* buffer, int size) {
  if (!board->chess960 || !move_is_castle(move)) return move_to_string(move, buffer, size);
  const int to = move_to(move);
  const int colour = square_rank(to) == square_rank(SQ_A1) ? WHITE : BLACK;
  // With the rook on h1, a king castling from f1 to g1 is written f1h1.
  return move_to_string(move_make(move_from(move), board->castle_rook[colour][castle_side_of(to)]), buffer, size);
}

int square_from_string(const char* text) {
  // 0 can signal failure because a1 is already 4 | (4 << 4) = 68. Testing in order also keeps an
  // empty string from being read past its end.
  if (text[0] < 'a' || text[0] > 'h') return 0;
  if (text[1] < '1' || text[1] > '8') return 0;
  if (text[2] != '\0') return 0;
  return square_file_from_char(text[0]) | (square_rank_from_char(text[1]) << 4);
}

namespace {

// A king moving onto its own castling rook is that castling, while the right
// lasts; any other king move stays as it is.
Move castle_onto_rook(const Board* board, int king, int from, int to, Move move) {
  const int colour = (king & PIECE_WHITE_FLAG) ? WHITE : BLACK;
  if (board->square[to] != (PIECE_ROOK_FLAG | colour_flag(colour))) return move;
  for (int side = CASTLE_SIDE_KING; side <= CASTLE_SIDE_QUEEN; side++) {
    // Both the rook's square and the remaining right must match, otherwise the king move stays
    // uncastled.
    if (board->castle_rook[colour][side] != to || (board->castling & castle_right(colour, side)) == 0) continue;
    return move_make_flags(from, castle_king_to(colour, side), MOVE_CASTLE);
  }
  return move;
}

} // namespace

Move move_from_string(const char* text, const Board* board) {
  char name[3];
  name[2] = '\0';
  name[0] = text[0];
  // Copying stops at a terminator, so text such as "e2" fails on its missing target without being
  // read further.
  name[1] = name[0] == '\0' ? '\0' : text[1];
  const int from = square_from_string(name);
  if (from == 0) return MOVE_NONE;
  name[0] = text[2];
  name[1] = name[0] == '\0' ? '\0' : text[3];
  const int to = square_from_string(name);
  if (to == 0) return MOVE_NONE;

  Move move = move_make(from, to);
  switch (text[4]) {
  case '\0': break;
  case 'n': move |= MOVE_PROMOTE_KNIGHT; break;
  case 'b': move |= MOVE_PROMOTE_BISHOP; break;
  case 'r': move |= MOVE_PROMOTE_ROOK; break;
  case 'q': move |= MOVE_PROMOTE_QUEEN; break;
  default: return MOVE_NONE;
  }
  if (text[4] != '\0' && text[5] != '\0') return MOVE_NONE;

  const int piece = board->square[from];
  // ep_square is 0 when there is none, which a parsed target cannot equal.
  if ((piece & PIECE_PAWN_FLAGS) != 0 && to == board->ep_square) {
    move |= MOVE_EN_PASSANT;
  } else if (board->chess960) {
    if ((piece & PIECE_KING_FLAG) != 0 && text[4] == '\0') return castle_onto_rook(board, piece, from, to, move);
  } else if ((piece & PIECE_KING_FLAG) != 0 && (to - from == 2 || to - from == -2)) {
    move |= MOVE_CASTLE;
  }
  return move;
}

Move move_find_text(const MoveList* list, const Board* board, const char* text) {
  for (int i = 0; i < list->size; i++) {
    char written[8];
    if (move_to_uci(list->move[i], board, written, sizeof written) && std::strcmp(written, text) == 0) {
      return list->move[i];
    }
  }
  return MOVE_NONE;
}
