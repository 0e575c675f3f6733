// Reading games in Portable Game Notation, moves in standard algebraic
// notation decoded with the engine's own legal move generator, and the
// notation written back. Used by the tools; the engine itself never reads PGN.
#pragma once

#include <cstdint>
#include <cstdio>

#include "board/board.h"
#include "board/move.h"

enum {
  PGN_MAX_PLIES = 1024,  // moves kept per game; also keeps the board's key history in bounds
  PGN_TEXT_SIZE = 256,   // longest symbol or tag value kept; longer ones are cut
  PGN_MAX_TAGS = 32,     // tag pairs kept per game; later ones are read and dropped
  PGN_COMMENT_SIZE = 64, // longest move comment kept; longer ones are cut
};

enum PgnResult { PGN_RESULT_UNKNOWN, PGN_RESULT_WHITE_WINS, PGN_RESULT_BLACK_WINS, PGN_RESULT_DRAW };

// A PGN stream: one character of look-ahead and the line count for warnings.
struct PgnReader {
  std::FILE* file;
  int line;           // 1-based line of the next character
  int lookahead;      // next character already taken from the file, or PGN_NONE
  bool tag_pending;   // a '[' that began the next game was read by the previous one
  bool at_line_start; // '%' escapes a line only in the first column
  bool decode_set_up; // games with a FEN tag are read from that position; else their moves are skipped
};

struct PgnTag {
  char name[PGN_TEXT_SIZE];
  char value[PGN_TEXT_SIZE]; // escapes removed
};

struct PgnGame {
  int first_line; // line where the game's first token stands
  int result;     // PgnResult: the Result tag, else the movetext's termination
  bool set_up;    // has a FEN tag: not from the start position; moves read only if the reader decodes set-ups
  char start_fen[PGN_TEXT_SIZE]; // the FEN tag's value, "" without one
  int ply_count;                 // moves read, at most the ply limit given to pgn_read_game
  uint64_t key[PGN_MAX_PLIES];   // position key before each move
  Move move[PGN_MAX_PLIES];
  // The first comment after each move, blanks and line ends as single blanks; "" for none.
  char comment[PGN_MAX_PLIES][PGN_COMMENT_SIZE];
  char warning[PGN_TEXT_SIZE + 128]; // why moves stopped before the game's end (or never began); "" if they did not
  int warning_line;                  // where the move that stopped them stands
  Board board;                       // the position after the moves read
  int tag_count;
  PgnTag tag[PGN_MAX_TAGS]; // in the order of the file
};

// A reader that skips the moves of set-up games; set decode_set_up to read them.
void pgn_reader_init(PgnReader* reader, std::FILE* file);
// Reads the next game. Moves are decoded up to max_plies (at most PGN_MAX_PLIES);
// an illegal or unreadable move ends the game's moves with a warning. False
// when the stream holds no further game.
bool pgn_read_game(PgnReader* reader, PgnGame* game, int max_plies);
// The position the game's moves start from: its FEN tag, else the start
// position. False, with the fault in message and the board at the start
// position, when the FEN tag is bad.
bool pgn_start_board(const PgnGame* game, Board* board, char* message, int message_size);
// The value of the game's first tag of that name, or "" when it has none.
const char* pgn_tag_value(const PgnGame* game, const char* name);
// The legal move of the board that the SAN text denotes, or MOVE_NONE when the
// text is unreadable, illegal or ambiguous. Check and annotation marks are
// accepted and ignored, as are capture marks and zeros for castling.
Move pgn_move_from_san(const char* text, Board* board);
// The SAN text of a legal move of the board: piece letter, the origin's file,
// rank or both only where another piece of the kind could go there too, 'x'
// for captures, "=Q" for promotions, '+' or '#'. The board is as before on return.
void pgn_san_from_move(Board* board, Move move, char* text, int text_size);
