// PGN lexer, game reader and SAN decoder.
#include "book/pgn.h"

#include <cctype>
#include <cstring>

#include "board/legal.h"
#include "board/makemove.h"
#include "board/tables.h"

namespace {

// Must differ from EOF, because the character that ends a symbol or a NAG may be EOF and is put
// back like any other.
enum { PGN_NONE = -2 }; // no look-ahead character (EOF is -1)

enum PgnTokenKind {
  TOKEN_END,      // end of the stream
  TOKEN_SYMBOL,   // moves, move numbers, result tokens, tag names
  TOKEN_STRING,   // tag values, escapes removed
  TOKEN_TAG_OPEN, // '['
  TOKEN_TAG_CLOSE,
  TOKEN_OPEN, // '(' of a variation
  TOKEN_CLOSE,
  TOKEN_STAR,    // the unknown-result termination
  TOKEN_COMMENT, // a brace comment's text, cut to fit
  TOKEN_OTHER,   // periods, NAGs, annotation glyphs and stray characters: skipped
};

// text is the empty string for all kinds but TOKEN_SYMBOL and TOKEN_STRING, so a reader must look
// at kind first.
struct PgnToken {
  int kind;
  int line;
  char text[PGN_TEXT_SIZE]; // symbol or string, cut to fit
};

struct PgnChar {
  int c;
  bool line_start; // the character stands in the first column
};

// All input passes through here, skipped comments included, so the line count and the first-column
// flag stay right wherever a token ends.
PgnChar pgn_get(PgnReader* reader) {
  PgnChar ch;
  if (reader->lookahead != PGN_NONE) {
    ch.c = reader->lookahead;
    ch.line_start = false; // only symbol and NAG terminators are put back
    reader->lookahead = PGN_NONE;
    return ch;
  }
  ch.c = std::fgetc(reader->file);
  ch.line_start = reader->at_line_start;
  // Set when the newline is taken from the file, not when it is handed out. A newline that is put
  // back after a symbol therefore still marks the following character as first in its line.
  reader->at_line_start = ch.c == '\n';
  if (ch.c == '\n') reader->line++;
  return ch;
}

// Puts a character back; a newline was already counted when it was read.
void pgn_unget(PgnReader* reader, int c) { reader->lookahead = c; }

// The 0 test is needed because strchr also finds the string's terminator. With '/', '-', '=' and
// '#' in the set, "1/2-1/2", "O-O-O" and "e8=Q#" each come out as one symbol.
bool pgn_is_symbol_char(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != 0 && std::strchr("_+#=:-/", c) != nullptr);
}

// Consumes the end character too. If it never comes, the rest of the stream is swallowed and the
// next read meets EOF again, which the lexer turns into TOKEN_END.
void pgn_skip_to(PgnReader* reader, int end) {
  for (;;) {
    int c = pgn_get(reader).c;
    if (c == end || c == EOF) return;
  }
}

// A brace comment after its '{', up to the closing '}' or the stream's end;
// runs of blanks and line ends become one blank, those at either end none.
void pgn_read_comment(PgnReader* reader, PgnToken* token) {
  int length = 0;
  bool blank = false;
  for (;;) {
    const int c = pgn_get(reader).c;
    if (c == '}' || c == EOF) break;
    if (c <= ' ') {
      blank = length > 0;
      continue;
    }
    if (blank && length < PGN_TEXT_SIZE - 1) token->text[length++] = ' ';
    blank = false;
    if (length < PGN_TEXT_SIZE - 1) token->text[length++] = (char)c;
  }
  token->text[length] = '\0';
  token->kind = TOKEN_COMMENT;
}

void pgn_next_token(PgnReader* reader, PgnToken* token) {
  token->text[0] = '\0';
  for (;;) {
    PgnChar ch = pgn_get(reader);
    int c = ch.c;
    token->line = reader->line - (c == '\n' ? 1 : 0);
    if (c == EOF) {
      token->kind = TOKEN_END;
      return;
    }
    if (ch.line_start && c == '%') {
      pgn_skip_to(reader, '\n');
      continue;
    }
    if (c == '{') {
      pgn_read_comment(reader, token);
      return;
    }
    if (c == ';') {
      pgn_skip_to(reader, '\n');
      continue;
    }
    // Blanks, control characters and bytes of non-ASCII text separate tokens.
    if (c <= ' ' || c >= 127) continue;
    switch (c) {
    case '[': token->kind = TOKEN_TAG_OPEN; return;
    case ']': token->kind = TOKEN_TAG_CLOSE; return;
    case '(': token->kind = TOKEN_OPEN; return;
    case ')': token->kind = TOKEN_CLOSE; return;
    case '*': token->kind = TOKEN_STAR; return;
    default: break;
    }
    if (c == '"') {
      // A string ends at its closing quote; a missing quote ends it at the line's end.
      int length = 0;
      for (;;) {
        c = pgn_get(reader).c;
        if (c == '"' || c == '\n' || c == EOF) break;
        if (c == '\\') {
          int next = pgn_get(reader).c;
          if (next == '\n' || next == EOF) break;
          c = next;
        }
        if (length < PGN_TEXT_SIZE - 1) token->text[length++] = (char)c;
      }
      token->text[length] = '\0';
      token->kind = TOKEN_STRING;
      return;
    }
    if (c == '$') {
      do c = pgn_get(reader).c;
      while (c >= '0' && c <= '9');
      pgn_unget(reader, c);
      token->kind = TOKEN_OTHER;
      return;
    }
    // Symbols begin with a letter or digit; a lone "+-" is an evaluation glyph.
    if (std::isalnum(c)) {
      int length = 0;
      while (pgn_is_symbol_char(c)) {
        if (length < PGN_TEXT_SIZE - 1) token->text[length++] = (char)c;
        c = pgn_get(reader).c;
      }
      pgn_unget(reader, c);
      token->text[length] = '\0';
      token->kind = TOKEN_SYMBOL;
      return;
    }
    token->kind = TOKEN_OTHER;
    return;
  }
}

// "*" and any unrecognised text both give PGN_RESULT_UNKNOWN, so the return value alone does not
// tell whether the text was a result token.
int pgn_result_from_text(const char* text) {
  if (std::strcmp(text, "1-0") == 0) return PGN_RESULT_WHITE_WINS;
  if (std::strcmp(text, "0-1") == 0) return PGN_RESULT_BLACK_WINS;
  if (std::strcmp(text, "1/2-1/2") == 0) return PGN_RESULT_DRAW;
  return PGN_RESULT_UNKNOWN;
}

bool pgn_is_result_token(const char* text) {
  return pgn_result_from_text(text) != PGN_RESULT_UNKNOWN || std::strcmp(text, "*") == 0;
}

bool pgn_is_move_number(const char* text) {
  for (const char* p = text; *p != '\0'; p++) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

// A tag pair after its '[': the name, the value, up to the closing ']'.
void pgn_read_tag(PgnReader* reader, PgnGame* game, int* tag_result) {
  // Tokens other than the first symbol and the strings after it are ignored, a stray '[' included.
  // Only ']' or the end of the stream finishes the tag.
  PgnToken token;
  char name[PGN_TEXT_SIZE] = "";
  bool have_name = false;
  bool stored = false;
  for (;;) {
    pgn_next_token(reader, &token);
    if (token.kind == TOKEN_END || token.kind == TOKEN_TAG_CLOSE) return;
    if (token.kind == TOKEN_SYMBOL && !have_name) {
      std::memcpy(name, token.text, sizeof name);
      have_name = true;
    } else if (token.kind == TOKEN_STRING && have_name) {
      if (std::strcmp(name, "Result") == 0) *tag_result = pgn_result_from_text(token.text);
      if (std::strcmp(name, "FEN") == 0) {
        // Set even when the FEN turns out to be bad, so such a game never counts as one from the
        // start position.
        game->set_up = true;
        std::memcpy(game->start_fen, token.text, sizeof game->start_fen);
        char message[64];
        // On a bad FEN the board falls back to the start position. The warning is what makes
        // pgn_read_game stop decoding, so the moves are not played on that wrong board.
        if (reader->decode_set_up && !pgn_start_board(game, &game->board, message, sizeof message)) {
          std::snprintf(game->warning, sizeof game->warning, "bad FEN tag \"%s\": %s", token.text, message);
          game->warning_line = token.line;
        }
      }
      // The limit affects only the stored list: Result and FEN were handled above and take effect
      // even as the 33rd tag or later.
      if (!stored && game->tag_count < PGN_MAX_TAGS) {
        PgnTag* tag = &game->tag[game->tag_count++];
        std::memcpy(tag->name, name, sizeof tag->name);
        std::memcpy(tag->value, token.text, sizeof tag->value);
      }
      stored = true; // a second value is malformed: kept out
    }
  }
}

bool pgn_is_file(int c) { return c >= 'a' && c <= 'h'; }
bool pgn_is_rank(int c) { return c >= '1' && c <= '8'; }

int pgn_promotion_flags(int c) {
  switch (c) {
  case 'N':
  case 'n': return MOVE_PROMOTE_KNIGHT;
  case 'B':
  case 'b': return MOVE_PROMOTE_BISHOP;
  case 'R':
  case 'r': return MOVE_PROMOTE_ROOK;
  case 'Q':
  case 'q': return MOVE_PROMOTE_QUEEN;
  default: return -1;
  }
}

// Capitals only, unlike the promotion letters: a small 'b' at the start of a move is the b-file,
// so "bxc3" is a pawn move and "Bxc3" a bishop move.
int pgn_piece_kind(int c) {
  switch (c) {
  case 'N': return KIND_KNIGHT;
  case 'B': return KIND_BISHOP;
  case 'R': return KIND_ROOK;
  case 'Q': return KIND_QUEEN;
  case 'K': return KIND_KING;
  default: return -1;
  }
}

// Even positions must hold a letter O or a zero, odd ones a dash. "O-O" has length 3 and one dash,
// "O-O-O" length 5 and two. The move itself is taken from the legal moves, so castling that is not
// allowed now gives MOVE_NONE.
Move pgn_castle_from_san(const char* text, Board* board) {
  // Both letter O and digit zero are seen in the wild.
  int length = 0, dashes = 0;
  for (const char* p = text; *p != '\0'; p++, length++) {
    if (length % 2 == 1) {
      if (*p != '-') return MOVE_NONE;
      dashes++;
    } else if (*p != 'O' && *p != '0') {
      return MOVE_NONE;
    }
  }
  if (length != 3 && length != 5) return MOVE_NONE;
  int king_file = dashes == 1 ? 6 : 2; // g or c, as a 64-square column
  MoveList list;
  gen_legal_moves(&list, board);
  for (int i = 0; i < list.size; i++) {
    if (move_is_castle(list.move[i]) && (list.move[i] & 7) == king_file) return list.move[i];
  }
  return MOVE_NONE;
}

} // namespace

void pgn_reader_init(PgnReader* reader, std::FILE* file) {
  reader->file = file;
  reader->line = 1;
  reader->lookahead = PGN_NONE;
  reader->tag_pending = false;
  reader->at_line_start = true;
  reader->decode_set_up = false;
}

bool pgn_start_board(const PgnGame* game, Board* board, char* message, int message_size) {
  if (game->start_fen[0] == '\0') {
    board_from_fen(board, START_FEN);
    return true;
  }
  if (!board_read_fen(board, game->start_fen, false, message, message_size)) {
    board_from_fen(board, START_FEN);
    return false;
  }
  // The moves must fit into the key history above the set-up's own entries.
  board_trim_history(board, KEY_HISTORY_LIMIT - PGN_MAX_PLIES);
  return true;
}

const char* pgn_tag_value(const PgnGame* game, const char* name) {
  for (int i = 0; i < game->tag_count; i++) {
    if (std::strcmp(game->tag[i].name, name) == 0) return game->tag[i].value;
  }
  return "";
}

// Reduces the text to piece, origin hints, destination and promotion, then looks for the legal
// moves that fit. "Ng1-f3+" becomes "Ng1f3", and "exd5" becomes "ed5". The board is not changed by
// playing the move; that is left to the caller.
Move pgn_move_from_san(const char* text, Board* board) {
  char san[PGN_TEXT_SIZE];
  int length = 0;
  // Capture marks and the dash of long notation carry nothing the legal moves do not.
  for (const char* p = text; *p != '\0' && length < PGN_TEXT_SIZE - 1; p++) {
    if (*p != 'x' && *p != ':' && *p != '-') san[length++] = *p;
  }
  san[length] = '\0';
  while (length > 0 && std::strchr("+#!?", san[length - 1]) != nullptr) san[--length] = '\0';

  // Castling is read from the original text, since the dashes it is recognised by have been
  // removed from san.
  if (text[0] == 'O' || text[0] == '0') {
    char castle[PGN_TEXT_SIZE];
    std::strncpy(castle, text, sizeof castle - 1);
    castle[sizeof castle - 1] = '\0';
    int n = (int)std::strlen(castle);
    while (n > 0 && std::strchr("+#!?", castle[n - 1]) != nullptr) castle[--n] = '\0';
    return pgn_castle_from_san(castle, board);
  }

  int kind = KIND_PAWN;
  int start = 0;
  if (length > 0 && pgn_piece_kind(san[0]) >= 0) {
    kind = pgn_piece_kind(san[0]);
    start = 1;
  }
  int promotion = 0; // flags of the promotion asked for, 0 for none
  // Both "e8=Q" and "e8Q" are accepted. The suffix is cut off so that the destination again makes
  // up the last two characters, here "e8".
  if (kind == KIND_PAWN && length >= 3) {
    int last = san[length - 1];
    if (san[length - 2] == '=' && pgn_promotion_flags(last) >= 0) {
      promotion = pgn_promotion_flags(last);
      length -= 2;
    } else if (pgn_is_rank(san[length - 2]) && last >= 'A' && last <= 'Z' && pgn_promotion_flags(last) >= 0) {
      promotion = pgn_promotion_flags(last);
      length -= 1;
    }
    san[length] = '\0';
  }
  if (length - start < 2) return MOVE_NONE;
  int to_file = san[length - 2], to_rank = san[length - 1];
  if (!pgn_is_file(to_file) || !pgn_is_rank(to_rank)) return MOVE_NONE;
  // Board squares hold the rank in the high four bits and the file in the low four, both numbered
  // 4 to 11. For "e4" the file is 8 and the rank 7, which gives 7 * 16 + 8 = 120.
  int to = (square_rank_from_char(to_rank) << 4) | square_file_from_char(to_file);

  // What stands between the piece letter and the destination narrows the origin.
  int from_file = 0, from_rank = 0;
  // "Nd7" leaves 0 characters here, "Nbd7" 1 and "Ng1f3" 2. Since files and ranks are numbered
  // from 4, a 0 in from_file or from_rank can mean that none was given.
  int middle = length - 2 - start;
  if (middle > 2) return MOVE_NONE;
  for (int i = start; i < length - 2; i++) {
    int c = san[i];
    // A file is accepted only before a rank, so "Ng1f3" is read and "N1gf3" is refused.
    if (pgn_is_file(c) && from_file == 0 && from_rank == 0) {
      from_file = square_file_from_char(c);
    } else if (pgn_is_rank(c) && from_rank == 0) {
      from_rank = square_rank_from_char(c);
    } else {
      return MOVE_NONE;
    }
  }
  // A pawn named without its file moves straight ahead.
  if (kind == KIND_PAWN && from_file == 0) from_file = square_file(to);

  MoveList list;
  gen_legal_moves(&list, board);
  Move found = MOVE_NONE;
  int matches = 0;
  for (int i = 0; i < list.size; i++) {
    Move move = list.move[i];
    int from = move_from(move);
    // Castling is found only through its own notation: "Kg1" from e1 does not match it.
    if (move_to(move) != to || move_is_castle(move)) continue;
    if (piece_to_kind[board->square[from]] != kind) continue;
    if (from_file != 0 && square_file(from) != from_file) continue;
    if (from_rank != 0 && square_rank(from) != from_rank) continue;
    int flags = move_is_promotion(move) ? (int)(move & MOVE_FLAGS) : 0;
    // Compared both ways: "e8" without a piece matches no promotion, and "e4=Q" matches no
    // ordinary pawn move.
    if (flags != promotion) continue;
    found = move;
    matches++;
  }
  // Two fitting moves mean that the text is ambiguous, and picking one could put the rest of the
  // game on a wrong position. A pinned piece causes no ambiguity, as its illegal moves are not in
  // the list.
  if (matches != 1) return MOVE_NONE;
  return found;
}

bool pgn_read_game(PgnReader* reader, PgnGame* game, int max_plies) {
  if (max_plies > PGN_MAX_PLIES) max_plies = PGN_MAX_PLIES;
  game->first_line = reader->line;
  game->result = PGN_RESULT_UNKNOWN;
  game->set_up = false;
  game->ply_count = 0;
  game->warning[0] = '\0';
  game->warning_line = 0;
  game->tag_count = 0;
  game->start_fen[0] = '\0';
  board_from_fen(&game->board, START_FEN);

  int tag_result = PGN_RESULT_UNKNOWN;
  int end_result = PGN_RESULT_UNKNOWN;
  bool seen = false;     // the game has at least one token
  bool movetext = false; // its movetext has begun: a '[' now starts the next game
  bool stopped = false;  // no more moves are decoded
  int commented = -1;    // the move a comment now would belong to; -1 for none
  int depth = 0;         // variation nesting
  PgnToken token;
  for (;;) {
    if (reader->tag_pending) {
      reader->tag_pending = false;
      token.kind = TOKEN_TAG_OPEN;
      token.line = reader->line;
    } else {
      pgn_next_token(reader, &token);
    }
    if (token.kind == TOKEN_END) break;
    // A comment alone makes no game; one in a variation is the variation's.
    if (token.kind == TOKEN_COMMENT) {
      if (depth == 0 && commented >= 0 && game->comment[commented][0] == '\0') {
        std::snprintf(game->comment[commented], PGN_COMMENT_SIZE, "%s", token.text);
      }
      continue;
    }
    if (!seen) game->first_line = token.line;
    seen = true;
    if (token.kind == TOKEN_TAG_OPEN) {
      if (movetext) {
        reader->tag_pending = true;
        break;
      }
      pgn_read_tag(reader, game, &tag_result);
      if (game->warning[0] != '\0') stopped = true;
      continue;
    }
    if (token.kind == TOKEN_OPEN) {
      depth++;
      movetext = true;
      continue;
    }
    if (token.kind == TOKEN_CLOSE) {
      if (depth > 0) depth--;
      continue;
    }
    if (depth > 0) continue;
    if (token.kind == TOKEN_STAR) break;
    if (token.kind != TOKEN_SYMBOL) continue;
    movetext = true;
    if (pgn_is_result_token(token.text)) {
      end_result = pgn_result_from_text(token.text);
      break;
    }
    if (pgn_is_move_number(token.text)) continue;
    commented = -1;
    if (stopped || (game->set_up && !reader->decode_set_up)) continue;
    if (game->ply_count >= max_plies) {
      stopped = true;
      continue;
    }
    Move move = pgn_move_from_san(token.text, &game->board);
    if (move == MOVE_NONE) {
      std::snprintf(game->warning, sizeof game->warning, "illegal or unreadable move \"%s\" at ply %d", token.text,
                    game->ply_count + 1);
      game->warning_line = token.line;
      stopped = true;
      continue;
    }
    game->key[game->ply_count] = game->board.key;
    game->move[game->ply_count] = move;
    game->comment[game->ply_count][0] = '\0';
    commented = game->ply_count;
    game->ply_count++;
    UndoRecord undo;
    board_make_move(&game->board, move, &undo);
  }
  game->result = tag_result != PGN_RESULT_UNKNOWN ? tag_result : end_result;
  return seen;
}

void pgn_san_from_move(Board* board, Move move, char* text, int text_size) {
  // The longest texts, such as "exd8=Q#" or "Qh4xe1#", take 7 characters and the terminator.
  char san[16];
  int length = 0;
  const int from = move_from(move), to = move_to(move);
  const int kind = piece_to_kind[board->square[from]];
  if (move_is_castle(move)) {
    std::strcpy(san, (move & 7) == 6 ? "O-O" : "O-O-O");
    length = (int)std::strlen(san);
  } else {
    // In an en passant capture the destination square is empty, so the move has to be asked as
    // well.
    const bool capture = board->square[to] != EMPTY || move_is_en_passant(move);
    if (kind == KIND_PAWN) {
      // Files are numbered from 4, so adding 93 gives the letter: 4 becomes 'a' (97) and 8 becomes
      // 'e' (101). Likewise 45 turns rank 4 into '1' (49).
      if (capture) san[length++] = (char)(square_file(from) + 93);
    } else {
      // Relies on the KIND_ values running from pawn to king in this order, starting at 0.
      san[length++] = "PNBRQK"[kind];
      // Other pieces of the kind that reach the same square legally decide how much of the origin is named.
      MoveList list;
      gen_legal_moves(&list, board);
      bool rivals = false, same_file = false, same_rank = false;
      for (int i = 0; i < list.size; i++) {
        const int other = move_from(list.move[i]);
        if (move_to(list.move[i]) != to || other == from || move_is_castle(list.move[i])) continue;
        if (piece_to_kind[board->square[other]] != kind) continue;
        rivals = true;
        if (square_file(other) == square_file(from)) same_file = true;
        if (square_rank(other) == square_rank(from)) same_rank = true;
      }
      // The file is preferred: knights on b1 and f3 that both reach d2 give "Nbd2" for the first.
      // Rooks on a1 and a5 that reach a3 share the file, so the rank is used: "R1a3". Both are
      // named when one rival shares the file and another the rank.
      if (rivals && (!same_file || same_rank)) san[length++] = (char)(square_file(from) + 93);
      if (rivals && same_file) san[length++] = (char)(square_rank(from) + 45);
    }
    if (capture) san[length++] = 'x';
    san[length++] = (char)(square_file(to) + 93);
    san[length++] = (char)(square_rank(to) + 45);
    if (move_is_promotion(move)) {
      san[length++] = '=';
      san[length++] = "NBRQ"[(move >> 12) & 3];
    }
  }
  UndoRecord undo;
  // Check and mate belong to the position after the move, so it is played on the caller's board
  // and taken back below. All that depends on the position before it must be written by now.
  board_make_move(board, move, &undo);
  // Mate is tested first because a mated king is also in check, and the '+' branch would otherwise
  // take it.
  if (board_is_mate(board)) {
    san[length++] = '#';
  } else if (board_is_check(board)) {
    san[length++] = '+';
  }
  board_unmake_move(board, move, &undo);
  san[length] = '\0';
  std::snprintf(text, (size_t)text_size, "%s", san);
}
