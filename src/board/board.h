// The position record, its set-up from FEN and the hash keys.
#pragma once

#include <cstdint>

struct PstTable;

enum {
  KEY_HISTORY_SIZE = 4096,
  // Room the search needs above the set-up history: one entry per ply of
  // height (moves and null moves), with margin.
  KEY_HISTORY_RESERVE = 1024,
  // Most entries a set-up position may hold: the FEN clock is clamped to it and
  // the position command trims the oldest entries to stay below it.
  KEY_HISTORY_LIMIT = KEY_HISTORY_SIZE - KEY_HISTORY_RESERVE,
};

struct Board {
  uint64_t piece_set[12]; // by 12-piece index: the squares of the men of that colour and kind
  uint64_t colour_set[2];
  int piece_material[2]; // per colour: exchange values of pawns and pieces, king excluded
  int square[256];       // piece code per cell; 0 empty, 16 border
  int list_index[256];   // index in the pawn or piece list of the man on the cell; -1 if none
  int piece_list[2][32]; // non-pawn pieces, king first, then by kind largest first; 0-ended
  int piece_count[2];
  int pawn_list[2][16]; // 0-ended
  int pawn_count[2];
  int total_count;       // men on the board, kings and pawns included
  int kind_count[12];    // by 12-piece index
  int pawn_files[2][16]; // per colour and column: bit_at of each pawn's relative row
  int side_to_move;      // 0 white, 1 black; -1 after board_clear
  int castling;          // 1 white king side, 2 white queen side, 4 black king side, 8 black queen side
  int ep_square;         // set only when an en-passant capture is pseudo-legal; 0 for none
  int halfmove_clock;    // plies since the last capture or pawn move
  int history_size;      // entries in key_history
  int recapture_square;  // destination of the last move if it captured or promoted, else 0
  int pst_opening;       // piece-square sums over all men, white's point of view
  int pst_endgame;
  const PstTable* pst; // the table summed; pst_default after set-up
  // Castling geometry, fixed at set-up: rights are only ever lost, so these
  // hold for the whole game. No member of a byte type: it would let the undo
  // record's bool alias the board and cost make its merged copies.
  int chess960;              // 1: castling fields and castling moves in the Chess960 forms
  int castle_shuffled;       // 1: some right's king or rook started off e1/a1/h1 (e8/a8/h8)
  int castle_rook[2][2];     // by colour and side (CASTLE_SIDE_*): the rook's start square;
                             // the standard corner where the colour has no such right
  uint16_t castle_mask[256]; // the rights that survive a move from or to the square
  uint64_t key;
  uint64_t pawn_key;
  uint64_t material_key;
  uint64_t key_history[KEY_HISTORY_SIZE]; // oldest first; index history_size - k is k plies back
};

inline uint64_t board_occupied(const Board* board) { return board->colour_set[0] | board->colour_set[1]; }

enum {
  CASTLE_WHITE_KING = 1,
  CASTLE_WHITE_QUEEN = 2,
  CASTLE_BLACK_KING = 4,
  CASTLE_BLACK_QUEEN = 8,
};

enum { CASTLE_SIDE_KING = 0, CASTLE_SIDE_QUEEN = 1 };

// The right of a colour and side: 1 << (2 * colour + side).
inline int castle_right(int colour, int side) { return 1 << (2 * colour + side); }

enum { RANDOM_CASTLE = 768, RANDOM_EN_PASSANT = 772, RANDOM_TURN = 780 };

extern const uint64_t random64[781];
extern uint64_t castle_key[16];

extern const char* const START_FEN;

void board_clear(Board* board);
// For texts the program itself supplies: a bad one is fatal.
void board_from_fen(Board* board, const char* text);
// For texts from outside: false with the fault and its place in message; the
// board is then left half set, so read into a scratch board. With chess960 the
// castling field may name rooks by file (X-FEN and Shredder-FEN), and a right
// that names no rook is a fault instead of being dropped.
bool board_read_fen(Board* board, const char* text, bool chess960, char* message, int message_size);
// The position as FEN, with the move number given (the board does not keep
// one); castling in Shredder-FEN when a right's king or rook started off its
// standard square. The en-passant field only where a capture is pseudo-legal,
// as the reader keeps it. False when the buffer is too small.
bool board_write_fen(const Board* board, int move_number, char* buffer, int size);
// Builds the lists, keys, sums and castling masks from the squares, the
// rights and the castling rook squares; false when the men cannot stand so
// (counts, kings, pawns on the end ranks). Whether the side to move could
// take the other king is the FEN reader's test (board_is_legal).
bool board_init_list(Board* board);
uint64_t board_compute_key(const Board* board);
uint64_t board_compute_pawn_key(const Board* board);
uint64_t board_compute_material_key(const Board* board);
uint64_t key_castling(int rights);
uint64_t key_en_passant(int square);
void key_build_castle_table();

// Sums the board's men over another piece-square table from now on.
void board_set_pst(Board* board, const PstTable* pst);

// Keeps only the newest `keep` entries of the key history; the halfmove clock
// is cut to match so that look-backs never run past the oldest entry.
void board_trim_history(Board* board, int keep);

// Recomputes every derived field from the squares and the lists; true when
// all agree. For tests and debug checks, not for the search.
bool board_verify(const Board* board);
