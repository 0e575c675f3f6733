// The board's lists, sums, keys and castling masks from its squares, and the castling key table.
#include "board/board.h"

#include <cstdio>

#include "base/util.h"
#include "board/tables.h"

// Derives all redundant board state from the cells, the castling rights and the castling rook
// squares, and can recompute it for checking. A caller clears the board, fills in the cells and
// fields, then runs board_init_list, which builds lists first because the sums, masks and keys
// read them. The 0-ended lists are what the key and piece-square loops walk, so those results are
// only as good as the lists. board_verify repeats the derivation into locals and compares, and so
// defines what code changing a board must keep in step.
uint64_t castle_key[16];

namespace {

// The low bit of the 12-index is the colour, and flipping it swaps the two colours' blocks of 64
// numbers: index 0 uses entries 64 to 127, index 1 uses 0 to 63. The highest entry reached is 64 *
// 11 + 63 = 767, just below RANDOM_CASTLE.
inline uint64_t piece_key(int piece, int square) {
  return random64[64 * (piece_to_index12[piece] ^ 1) + sq256_to_sq64[square]];
}

// The square sets as the cells give them.
void sets_from_squares(const Board* board, uint64_t piece_set[12], uint64_t colour_set[2]) {
  for (int i = 0; i < 12; i++) piece_set[i] = 0;
  for (int i = 0; i < 64; i++) {
    const int code = board->square[sq64_to_sq256[i]];
    if (code != EMPTY) piece_set[piece_to_index12[code]] |= 1ull << i;
  }
  colour_set[WHITE] = colour_set[BLACK] = 0;
  for (int i = 0; i < 12; i++) colour_set[i & 1] |= piece_set[i];
}

} // namespace

// Leaves lists, sums and keys as they were; board_init_list fills them. The rook corners must be
// set here, because board_init_list reads castle_rook and a reader overwrites only the entries of
// rights it finds.
void board_clear(Board* board) {
  for (int s = 0; s < 256; s++) board->square[s] = EDGE;
  for (int i = 0; i < 64; i++) board->square[sq64_to_sq256[i]] = EMPTY;
  board->side_to_move = -1;
  board->castling = 0;
  board->ep_square = 0;
  board->halfmove_clock = 0;
  board->chess960 = 0;
  board->castle_rook[WHITE][CASTLE_SIDE_KING] = SQ_H1;
  board->castle_rook[WHITE][CASTLE_SIDE_QUEEN] = SQ_A1;
  board->castle_rook[BLACK][CASTLE_SIDE_KING] = SQ_H8;
  board->castle_rook[BLACK][CASTLE_SIDE_QUEEN] = SQ_A8;
}

namespace {

// The castling masks of the position, from its kings and castling rooks. A
// colour without rights keeps the standard squares, so that every standard
// position gets exactly the standard masks.
void castle_init_masks(Board* board) {
  static const int standard_rook[2][2] = {{SQ_H1, SQ_A1}, {SQ_H8, SQ_A8}};
  for (int s = 0; s < 256; s++) board->castle_mask[s] = 15;
  board->castle_shuffled = 0;
  for (int c = 0; c < 2; c++) {
    const int both = castle_right(c, CASTLE_SIDE_KING) | castle_right(c, CASTLE_SIDE_QUEEN);
    const int standard_king = c == WHITE ? SQ_E1 : SQ_E8;
    // Index 0 is the king only once the piece list is sorted, so this must run after that step.
    const int king = (board->castling & both) ? board->piece_list[c][0] : standard_king;
    // With standard squares the masks become 12 on e1, 14 on h1, 13 on a1, 3 on e8, 11 on h8 and 7
    // on a8. ANDing the rights with the masks of a move's two squares then drops a right when its
    // king or rook moves and also when the rook is captured.
    board->castle_mask[king] &= ~both;
    if (king != standard_king) board->castle_shuffled = 1;
    for (int side = 0; side < 2; side++) {
      const int rook = board->castle_rook[c][side];
      board->castle_mask[rook] &= ~castle_right(c, side);
      if (rook != standard_rook[c][side]) board->castle_shuffled = 1;
    }
  }
}

// Every right has its king on the first rank and its rook on its square, on
// its side of the king, and the masks take the right away when either moves.
bool castle_verify(const Board* board) {
  if ((board->castling & ~15) != 0) return false;
  for (int c = 0; c < 2; c++) {
    const int king = board->piece_list[c][0];
    for (int side = 0; side < 2; side++) {
      const int right = castle_right(c, side);
      if ((board->castling & right) == 0) continue;
      const int rook = board->castle_rook[c][side];
      if (square_rank(king) != first_row(c) || square_rank(rook) != first_row(c)) return false;
      // Comparing raw square numbers tells the sides apart only because the line above has put
      // both men on the same rank.
      if (board->square[rook] != rook_code(c) || (rook > king) != (side == CASTLE_SIDE_KING)) return false;
      if ((board->castle_mask[king] & right) != 0 || (board->castle_mask[rook] & right) != 0) return false;
      const int standard_rook = side == CASTLE_SIDE_KING ? SQ_H1 : SQ_A1;
      const int flip = c == WHITE ? 0 : SQ_A8 - SQ_A1;
      if (!board->castle_shuffled && (king != SQ_E1 + flip || rook != standard_rook + flip)) return false;
    }
  }
  return true;
}

} // namespace

bool board_init_list(Board* board) {
  for (int s = 0; s < 256; s++) board->list_index[s] = -1;
  board->total_count = 0;
  for (int i = 0; i < 12; i++) board->kind_count[i] = 0;
  // Slots past the end markers stay 0, so equal positions are equal records.
  for (int c = 0; c < 2; c++) {
    for (int i = 0; i < 32; i++) board->piece_list[c][i] = 0;
    for (int i = 0; i < 16; i++) board->pawn_list[c][i] = 0;
  }

  for (int c = 0; c < 2; c++) {
    const int flag = colour_flag(c);
    int* list = board->piece_list[c];
    int count = 0;
    int kings = 0;
    board->piece_material[c] = 0;

    for (int i = 0; i < 64; i++) {
      const int s = sq64_to_sq256[i];
      const int code = board->square[s];
      if (code == EMPTY) continue;
      // The range test comes first because the code is then used as an index.
      if (code < 0 || code >= 256 || piece_to_index12[code] < 0) return false;
      if ((code & flag) == 0 || (code & PIECE_PAWN_FLAGS) != 0) continue;
      // Stops the list at 16 entries, so the closing 0 always fits.
      if (count >= 16) return false;
      list[count] = s;
      board->list_index[s] = count;
      count++;
      board->total_count++;
      board->kind_count[piece_to_index12[code]]++;
      if (code & PIECE_KING_FLAG) {
        kings++;
      } else {
        board->piece_material[c] += piece_value[code];
      }
    }
    if (kings != 1) return false;

    list[count] = 0;
    board->piece_count[c] = count;
    // Stable insertion sort, largest kind first: the king lands at index 0.
    for (int i = 1; i < count; i++) {
      const int s = list[i];
      const int code = board->square[s];
      int j = i;
      // The strict comparison keeps men of equal kind in scan order. Each man shifted up gets its
      // new list_index at once: with a rook at 0 and the king at 1, the rook moves to 1 and the
      // king is then stored at 0.
      while (j > 0 && board->square[list[j - 1]] < code) {
        list[j] = list[j - 1];
        board->list_index[list[j]] = j;
        j--;
      }
      list[j] = s;
      board->list_index[s] = j;
    }

    for (int column = 0; column < 16; column++) board->pawn_files[c][column] = 0;
    int* pawns = board->pawn_list[c];
    int pawn_count = 0;
    for (int i = 0; i < 64; i++) {
      const int s = sq64_to_sq256[i];
      const int code = board->square[s];
      if (code != pawn_code[c]) continue;
      if (pawn_count >= 8 || promotion_square[s]) return false;
      pawns[pawn_count] = s;
      board->list_index[s] = pawn_count;
      pawn_count++;
      board->total_count++;
      board->kind_count[piece_to_index12[code]]++;
      // The flip makes rows relative to the colour, so a black pawn on its starting rank sets the
      // same bit as a white pawn on its own. Two pawns on one file leave two bits in the same
      // entry.
      board->pawn_files[c][square_file(s)] |= bit_at[square_rank(s) ^ rank_flip[c]];
      board->piece_material[c] += piece_value[code];
    }
    pawns[pawn_count] = 0;
    board->pawn_count[c] = pawn_count;
    if (count + pawn_count > 16) return false;
  }
  sets_from_squares(board, board->piece_set, board->colour_set);
  board->recapture_square = 0;
  // Needs both finished lists of both colours, so it stays after the loop.
  board_set_pst(board, &pst_default);

  castle_init_masks(board);

  if (board->halfmove_clock < 0 || board->halfmove_clock > KEY_HISTORY_LIMIT) return false;
  // A clock of 12 gives twelve zero entries for the plies before the set-up, so looking back as
  // far as the clock allows stays inside the array.
  board->history_size = board->halfmove_clock;
  for (int i = 0; i < board->halfmove_clock; i++) board->key_history[i] = 0;

  board->key = board_compute_key(board);
  board->pawn_key = board_compute_pawn_key(board);
  board->material_key = board_compute_material_key(board);

  return true;
}

// XOR makes the result independent of list order, so a key updated move by move can be compared
// with this one. The turn number is mixed in for white, not black.
uint64_t board_compute_key(const Board* board) {
  uint64_t key = 0;
  for (int c = 0; c < 2; c++) {
    for (const int* s = board->piece_list[c]; *s != 0; s++) key ^= piece_key(board->square[*s], *s);
    for (const int* s = board->pawn_list[c]; *s != 0; s++) key ^= piece_key(board->square[*s], *s);
  }
  key ^= key_castling(board->castling);
  // The test is needed because 0 means no square, yet key_en_passant(0) would still pick a number.
  if (board->ep_square != 0) key ^= key_en_passant(board->ep_square);
  if (board->side_to_move == WHITE) key ^= random64[RANDOM_TURN];
  return key;
}

uint64_t board_compute_pawn_key(const Board* board) {
  uint64_t key = 0;
  for (int c = 0; c < 2; c++) {
    for (const int* s = board->pawn_list[c]; *s != 0; s++) key ^= piece_key(board->square[*s], *s);
  }
  return key;
}

// Depends on the counts alone. Two men of index 3 mix in entries 48 and 49, so removing one means
// XORing out entry 49, the one at the new count. A kind has at most 16 men, which keeps its
// entries out of the next kind's block.
uint64_t board_compute_material_key(const Board* board) {
  uint64_t key = 0;
  for (int i = 0; i < 12; i++) {
    for (int n = 0; n < board->kind_count[i]; n++) key ^= random64[16 * i + n];
  }
  return key;
}

uint64_t key_castling(int rights) {
  uint64_t key = 0;
  for (int i = 0; i < 4; i++) {
    if (rights & (1 << i)) key ^= random64[RANDOM_CASTLE + i];
  }
  return key;
}

// Files run from 4 to 11 on this board, so adding them to RANDOM_CASTLE already lands on 772 to
// 779; the e-file, 8, gives 776. Subtracting 4 first would hit the castling numbers.
uint64_t key_en_passant(int square) { return random64[RANDOM_CASTLE + square_file(square)]; }

// Must run before castle_key is read. board_compute_key calls key_castling directly and does not
// depend on the table.
void key_build_castle_table() {
  for (int rights = 0; rights < 16; rights++) castle_key[rights] = key_castling(rights);
}

void board_trim_history(Board* board, int keep) {
  if (board->history_size <= keep) return;
  const int drop = board->history_size - keep;
  // With 3500 entries and keep 3000, entry 500 moves to index 0. Copying upward works in place
  // because each source lies ahead of its destination.
  for (int i = 0; i < keep; i++) board->key_history[i] = board->key_history[i + drop];
  board->history_size = keep;
  if (board->halfmove_clock > keep) board->halfmove_clock = keep;
}

bool board_verify(const Board* board) {
  const int me = board->side_to_move;
  if (me != WHITE && me != BLACK) return false;
  for (int s = 0; s < 256; s++) {
    if (!square_is_on_board(s)) {
      if (board->square[s] != EDGE || board->list_index[s] != -1) return false;
    } else if (board->square[s] == EMPTY && board->list_index[s] != -1) {
      return false;
    }
  }

  int kind_count[12] = {0};
  int material[2] = {0, 0};
  int pawn_files[2][16] = {{0}};
  int pst_opening = 0;
  int pst_endgame = 0;
  int total = 0;
  for (int c = 0; c < 2; c++) {
    const int* list = board->piece_list[c];
    int n = 0;
    for (; list[n] != 0; n++) {
      const int s = list[n];
      if (n >= 16 || !square_is_on_board(s)) return false;
      const int code = board->square[s];
      if ((code & colour_flag(c)) == 0 || (code & PIECE_PAWN_FLAGS) != 0) return false;
      // One cell holds one index, so this also catches a square listed twice.
      if (board->list_index[s] != n) return false;
      if (n == 0 ? (code & PIECE_KING_FLAG) == 0 : (code & PIECE_KING_FLAG) != 0) return false;
      // Equal codes may stand in either order; only a smaller code ahead of a larger one fails.
      if (n > 0 && board->square[list[n - 1]] < code) return false;
      kind_count[piece_to_index12[code]]++;
      if (n > 0) material[c] += piece_value[code];
      pst_opening += board->pst->opening[piece_to_index12[code]][sq256_to_sq64[s]];
      pst_endgame += board->pst->endgame[piece_to_index12[code]][sq256_to_sq64[s]];
    }
    if (n != board->piece_count[c]) return false;
    const int* pawns = board->pawn_list[c];
    int m = 0;
    for (; pawns[m] != 0; m++) {
      const int s = pawns[m];
      if (m >= 8 || !square_is_on_board(s)) return false;
      if (board->square[s] != pawn_code[c] || board->list_index[s] != m) return false;
      kind_count[piece_to_index12[pawn_code[c]]]++;
      // board_init_list adds piece_value for the pawn here, so the two agree only while that value
      // is 100.
      material[c] += 100;
      pawn_files[c][square_file(s)] |= bit_at[square_rank(s) ^ rank_flip[c]];
      pst_opening += board->pst->opening[piece_to_index12[pawn_code[c]]][sq256_to_sq64[s]];
      pst_endgame += board->pst->endgame[piece_to_index12[pawn_code[c]]][sq256_to_sq64[s]];
    }
    if (m != board->pawn_count[c]) return false;
    total += n + m;
  }
  // Every occupied cell must be on a list.
  int occupied = 0;
  for (int i = 0; i < 64; i++) {
    if (board->square[sq64_to_sq256[i]] != EMPTY) occupied++;
  }
  if (occupied != total || total != board->total_count) return false;
  for (int i = 0; i < 12; i++) {
    if (kind_count[i] != board->kind_count[i]) return false;
  }
  for (int c = 0; c < 2; c++) {
    if (material[c] != board->piece_material[c]) return false;
    for (int column = 0; column < 16; column++) {
      if (pawn_files[c][column] != board->pawn_files[c][column]) return false;
    }
  }
  if (pst_opening != board->pst_opening || pst_endgame != board->pst_endgame) return false;
  uint64_t piece_set[12], colour_set[2];
  sets_from_squares(board, piece_set, colour_set);
  for (int i = 0; i < 12; i++) {
    if (piece_set[i] != board->piece_set[i]) return false;
  }
  if (colour_set[WHITE] != board->colour_set[WHITE] || colour_set[BLACK] != board->colour_set[BLACK]) return false;
  if (board->key != board_compute_key(board)) return false;
  if (board->pawn_key != board_compute_pawn_key(board)) return false;
  if (board->material_key != board_compute_material_key(board)) return false;
  // The history may be longer than the clock, since a capture or pawn move restarts the clock, but
  // never shorter. Staying below KEY_HISTORY_SIZE leaves room for one more key.
  if (board->history_size < board->halfmove_clock || board->history_size >= KEY_HISTORY_SIZE) return false;
  return castle_verify(board);
}

// Keeps the pointer, not a copy, so the table must outlive its use by the board. Both colours are
// added with the same sign, so the entries for black men must already be from white's point of
// view.
void board_set_pst(Board* board, const PstTable* pst) {
  board->pst = pst;
  board->pst_opening = 0;
  board->pst_endgame = 0;
  for (int c = 0; c < 2; c++) {
    for (const int* s = board->piece_list[c]; *s != 0; s++) {
      const int i12 = piece_to_index12[board->square[*s]];
      board->pst_opening += pst->opening[i12][sq256_to_sq64[*s]];
      board->pst_endgame += pst->endgame[i12][sq256_to_sq64[*s]];
    }
    for (const int* s = board->pawn_list[c]; *s != 0; s++) {
      const int i12 = piece_to_index12[board->square[*s]];
      board->pst_opening += pst->opening[i12][sq256_to_sq64[*s]];
      board->pst_endgame += pst->endgame[i12][sq256_to_sq64[*s]];
    }
  }
}
