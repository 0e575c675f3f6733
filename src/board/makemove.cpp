// Incremental make and unmake of moves and of the null move.
#include "board/makemove.h"

#include "base/util.h"
#include "board/sets.h"
#include "board/tables.h"

// Build with -DVORN_BOARD_CHECKS to recompute the whole board after every
// make and unmake: an incremental-update fault then stops at the move that
// causes it. Far too slow for normal builds.
#ifdef VORN_BOARD_CHECKS
#define BOARD_CHECK(board, what)                                               \
  do {                                                                         \
    if (!board_verify(board)) fatal_error("%s(): board inconsistent\n", what); \
  } while (0)
#else
// An expression rather than nothing, so a call still needs its semicolon and may stand wherever a
// statement may; the arguments go unevaluated.
#define BOARD_CHECK(board, what) ((void)0)
#endif

namespace {

// random64 keeps the two colours of a kind in the opposite order to index12, hence the ^ 1: index
// 3 on 64-square 10 reads entry 64 * 2 + 10 = 138.
inline uint64_t piece_key(int index12, int square) { return random64[64 * (index12 ^ 1) + sq256_to_sq64[square]]; }

// One bit per rank, flipped by XOR, so the same call adds a pawn and removes it. Callers must make
// it exactly once for each pawn that leaves or reaches a cell.
inline void toggle_pawn_file(Board* board, int colour, int square) {
  board->pawn_files[colour][square_file(square)] ^= bit_at[square_rank(square) ^ rank_flip[colour]];
}

// Closes the gap left by `square`, keeping the order of the other entries.
inline void list_remove(Board* board, int* list, int* count, int square) {
  // Relies on list_index matching the list. With entries a, b, c, removing a shifts b and c down
  // to indexes 0 and 1 and leaves the ending 0 at index 2.
  int i = board->list_index[square];
  board->list_index[square] = -1;
  // Square 0 is no playing cell, so a 0 entry can mark the end of the list.
  for (; list[i + 1] != 0; i++) {
    list[i] = list[i + 1];
    board->list_index[list[i]] = i;
  }
  list[i] = 0;
  (*count)--;
}

// The inverse of list_remove: inserting at the index a man had before its removal brings back the
// exact order, which move generation depends on. With three entries and index 1, the entries at 2
// and 1 move up to 3 and 2 before the new square goes in at 1.
inline void list_insert(Board* board, int* list, int* count, int square, int index) {
  int j = *count;
  // The new end mark goes in first because the old one, at list[j], is about to be overwritten.
  list[j + 1] = 0;
  for (; j > index; j--) {
    list[j] = list[j - 1];
    board->list_index[list[j]] = j;
  }
  list[index] = square;
  board->list_index[square] = index;
  (*count)++;
}

// The man's bits in its kind's set and its colour's set; the colour is the
// index's low bit.
inline void toggle_sets(Board* board, int index12, uint64_t bits) {
  board->piece_set[index12] ^= bits;
  board->colour_set[index12 & 1] ^= bits;
}

// The count comes back as a pointer because list_insert and list_remove change it. Whatever
// carries no pawn flag, the king included, lives in the piece list.
inline int* list_of(Board* board, int piece, int colour, int** count) {
  if (piece & PIECE_PAWN_FLAGS) {
    *count = &board->pawn_count[colour];
    return board->pawn_list[colour];
  }
  *count = &board->piece_count[colour];
  return board->piece_list[colour];
}

// Moves a man between two cells, keeping its list index; keys and sums too.
inline void move_man(Board* board, int colour, int from, int to) {
  // Needs an empty destination and from different from to. A man still standing on `to` would keep
  // its list entry, its set bits and its share of the sums, so captures go through remove_man
  // first.
  const int piece = board->square[from];
  const int i12 = piece_to_index12[piece];
  const int index = board->list_index[from];
  board->square[from] = EMPTY;
  board->list_index[from] = -1;
  board->square[to] = piece;
  board->list_index[to] = index;
  const int f64 = sq256_to_sq64[from];
  const int t64 = sq256_to_sq64[to];
  board->pst_opening += board->pst->opening[i12][t64] - board->pst->opening[i12][f64];
  board->pst_endgame += board->pst->endgame[i12][t64] - board->pst->endgame[i12][f64];
  // One XOR clears the origin bit and sets the destination bit. With equal cells the OR would
  // leave a single bit and the man would vanish from the sets.
  toggle_sets(board, i12, 1ull << f64 | 1ull << t64);
  const uint64_t change = piece_key(i12, from) ^ piece_key(i12, to);
  board->key ^= change;
  if (piece & PIECE_PAWN_FLAGS) {
    board->pawn_list[colour][index] = to;
    toggle_pawn_file(board, colour, from);
    toggle_pawn_file(board, colour, to);
    // pawn_key takes the same change as the full key, but for pawns alone.
    board->pawn_key ^= change;
  } else {
    board->piece_list[colour][index] = to;
  }
}

// The same on unmake: sums and keys come back from the record.
inline void move_man_back(Board* board, int colour, int from, int to) {
  // Here `from` is where the man stands now and `to` is where it came from, so board_unmake_move
  // passes the move's squares the other way round.
  const int piece = board->square[from];
  const int index = board->list_index[from];
  board->square[from] = EMPTY;
  board->list_index[from] = -1;
  board->square[to] = piece;
  board->list_index[to] = index;
  toggle_sets(board, piece_to_index12[piece], set_of_square[from] | set_of_square[to]);
  if (piece & PIECE_PAWN_FLAGS) {
    board->pawn_list[colour][index] = to;
    toggle_pawn_file(board, colour, from);
    toggle_pawn_file(board, colour, to);
  } else {
    board->piece_list[colour][index] = to;
  }
}

// Takes the man off `square`, with every derived field.
inline void remove_man(Board* board, int colour, int square) {
  // Handles captured men and promoting pawns alike. It does not save the list index, so a caller
  // that must undo the removal reads it beforehand.
  const int piece = board->square[square];
  const int i12 = piece_to_index12[piece];
  int* count;
  int* list = list_of(board, piece, colour, &count);
  board->square[square] = EMPTY;
  list_remove(board, list, count, square);
  toggle_sets(board, i12, set_of_square[square]);
  board->total_count--;
  // The count after the decrement is the number of the man removed, counted from 0. Going from two
  // knights to one gives n = 1 and cancels the term that the second knight brought into
  // material_key.
  const int n = --board->kind_count[i12];
  board->piece_material[colour] -= piece_value[piece];
  const int s64 = sq256_to_sq64[square];
  board->pst_opening -= board->pst->opening[i12][s64];
  board->pst_endgame -= board->pst->endgame[i12][s64];
  const uint64_t k = piece_key(i12, square);
  board->key ^= k;
  if (piece & PIECE_PAWN_FLAGS) {
    toggle_pawn_file(board, colour, square);
    board->pawn_key ^= k;
  }
  board->material_key ^= random64[16 * i12 + n];
}

// The rook's squares of a castling, by the king's destination: it starts on
// the position's castling rook square and ends beside the king, inside.
inline void castle_rook_squares(const Board* board, int colour, int king_to, int* rook_from, int* rook_to) {
  // The side follows from the file of the king's destination alone, so the king's start file does
  // not matter.
  const int side = castle_side_of(king_to);
  *rook_from = board->castle_rook[colour][side];
  *rook_to = castle_rook_to(colour, side);
}

// In Chess960 the king or the rook may already be at home. Such a man has to be skipped, since
// toggling its one cell in the sets would erase it.
inline void shift_man(Board* board, int colour, int from, int to, bool back) {
  if (from == to) return;
  if (back) {
    move_man_back(board, colour, from, to);
  } else {
    move_man(board, colour, from, to);
  }
}

// Plays (or, with back, takes back) the king's and the rook's part of a
// castling. In Chess960 either may already stand on its destination, or each
// on the other's start, so the order matters: the man whose destination is
// free goes first, and in a swap the king waits on a spare square.
void castle_men(Board* board, int colour, int from, int to, bool back) {
  // Taking back exchanges start and destination for both men, and the tests below then choose the
  // order for the reverse trip too. King f1 with rook h1 castles king first, to free f1 for the
  // rook, but on the way back the rook leaves f1 first.
  int king_from = from, king_to = to, rook_from, rook_to;
  castle_rook_squares(board, colour, to, &rook_from, &rook_to);
  if (back) {
    king_from = to;
    king_to = from;
    const int rook_start = rook_from;
    rook_from = rook_to;
    rook_to = rook_start;
  }
  // For example king f1 and rook g1 castling king side: each wants the other's cell.
  if (king_to == rook_from && rook_to == king_from) {
    int spare = 0;
    // Takes the lowest empty cell. Which one it is leaves no trace: the king's key and table terms
    // for the spare cell enter with the first shift and cancel with the last.
    for (int i = 0; spare == 0; i++) {
      if (board->square[sq64_to_sq256[i]] == EMPTY) spare = sq64_to_sq256[i];
    }
    shift_man(board, colour, king_from, spare, back);
    shift_man(board, colour, rook_from, rook_to, back);
    shift_man(board, colour, spare, king_to, back);
  } else if (king_to == rook_from) {
    // King e1 and rook g1, for instance: the rook must go to f1 before the king may enter g1.
    shift_man(board, colour, rook_from, rook_to, back);
    shift_man(board, colour, king_from, king_to, back);
  } else {
    shift_man(board, colour, king_from, king_to, back);
    shift_man(board, colour, rook_from, rook_to, back);
  }
}

// What a move or a null move changes and unmaking puts back as it was.
inline void undo_save(UndoRecord* undo, const Board* board) {
  // Must run before the first change to the board. The capture fields and pawn_index are not
  // filled here; board_make_move sets them as it meets them.
  undo->side_to_move = board->side_to_move;
  undo->castling = board->castling;
  undo->ep_square = board->ep_square;
  undo->halfmove_clock = board->halfmove_clock;
  undo->recapture_square = board->recapture_square;
  undo->pst_opening = board->pst_opening;
  undo->pst_endgame = board->pst_endgame;
  undo->key = board->key;
  undo->pawn_key = board->pawn_key;
  undo->material_key = board->material_key;
}

// Dropping the last key_history entry undoes the push in the make functions, so makes and unmakes
// must pair up in last-in, first-out order.
inline void undo_restore(Board* board, const UndoRecord* undo) {
  board->side_to_move = undo->side_to_move;
  board->castling = undo->castling;
  board->ep_square = undo->ep_square;
  board->halfmove_clock = undo->halfmove_clock;
  board->recapture_square = undo->recapture_square;
  board->pst_opening = undo->pst_opening;
  board->pst_endgame = undo->pst_endgame;
  board->key = undo->key;
  board->pawn_key = undo->pawn_key;
  board->material_key = undo->material_key;
  board->history_size--;
}

} // namespace

// Trusts the move to fit the position and does not test whether the mover's king is left in check.
// Men, lists, sets, counts and material change step by step, and board_unmake_move has to reverse
// them the same way, as the record does not hold them.
void board_make_move(Board* board, Move move, UndoRecord* undo) {
  const int from = move_from(move);
  const int to = move_to(move);
  const int piece = board->square[from];
  const int me = board->side_to_move;
  const int opp = me ^ 1;
  int* sq = board->square;

  // Unmaking reads this flag after each kind of move, so it must be cleared even when nothing is
  // taken.
  undo->capture = false;
  undo_save(undo, board);

  // The history receives the key of the position being left, before any term of it changes.
  board->key_history[board->history_size++] = board->key;
  board->key ^= random64[RANDOM_TURN];

  // Both ends of the move are masked: a king or rook gives up rights by leaving its cell, and a
  // capture on a rook's home cell takes them from the opponent.
  const int rights = board->castling & board->castle_mask[from] & board->castle_mask[to];
  // The remaining rights are a subset of the old ones, so the XOR yields just those lost: 15
  // shrinking to 12 indexes entry 3.
  board->key ^= castle_key[board->castling ^ rights];
  board->castling = rights;

  board->side_to_move = opp;

  // The old en-passant square must leave the key before a new one may enter it.
  if (board->ep_square != 0) {
    board->key ^= key_en_passant(board->ep_square);
    board->ep_square = 0;
  }

  const bool pawn = (piece & PIECE_PAWN_FLAGS) != 0;
  // A difference of 32 is two ranks on the 16-wide board. The square is recorded only if an enemy
  // pawn stands beside the destination, so a double push that no pawn can answer en passant gets
  // the same key as the plain position. After e2-e4 the midpoint is e3.
  if (pawn && (to - from == 32 || to - from == -32) && (sq[to - 1] == pawn_code[opp] || sq[to + 1] == pawn_code[opp])) {
    board->ep_square = (from + to) / 2;
    board->key ^= key_en_passant(board->ep_square);
  }

  board->halfmove_clock = pawn ? 0 : board->halfmove_clock + 1;
  board->recapture_square = 0;

  // Castling never captures, though in Chess960 its king may go to its own
  // rook's square or stay.
  if (move_is_castle(move)) {
    castle_men(board, me, from, to, false);
    BOARD_CHECK(board, "board_make_move");
    return;
  }

  // Flipping the 16 bit steps to the neighbouring rank on the side of the pushed pawn, for both
  // colours: row 9 becomes 8 and row 6 becomes 7.
  const int capture_square = move_is_en_passant(move) ? to ^ 16 : to;
  if (sq[capture_square] != EMPTY) {
    undo->capture = true;
    undo->capture_square = capture_square;
    undo->capture_piece = sq[capture_square];
    // Has to be read before remove_man, which resets the entry to -1.
    undo->capture_index = board->list_index[capture_square];
    remove_man(board, opp, capture_square);
    board->halfmove_clock = 0;
    // The destination is noted, not the cell of the captured man; the two differ for en passant.
    board->recapture_square = to;
  }

  if (!move_is_promotion(move)) {
    move_man(board, me, from, to);
    BOARD_CHECK(board, "board_make_move");
    return;
  }

  // Unmaking needs this index to put the pawn back at its old place in the list, and remove_man is
  // about to forget it.
  undo->pawn_index = board->list_index[from];
  remove_man(board, me, from);

  const int promoted = move_promotion_piece(move);
  const int i12 = piece_to_index12[promoted];
  int* list = board->piece_list[me];
  // The piece list runs from high to low piece code, equal codes in order of arrival. Behind king,
  // queen and rook, a new queen passes the rook, stops at the old queen and gets index 2.
  int index = board->piece_count[me];
  while (index > 0 && promoted > sq[list[index - 1]]) index--;
  sq[to] = promoted;
  list_insert(board, list, &board->piece_count[me], to, index);
  toggle_sets(board, i12, set_of_square[to]);
  board->total_count++;
  // The count before the increment gives the same material_key term that remove_man uses after its
  // decrement, so adding and removing a man cancel.
  const int n = board->kind_count[i12]++;
  board->piece_material[me] += piece_value[promoted];
  const int t64 = sq256_to_sq64[to];
  board->pst_opening += board->pst->opening[i12][t64];
  board->pst_endgame += board->pst->endgame[i12][t64];
  board->key ^= piece_key(i12, to);
  board->material_key ^= random64[16 * i12 + n];
  // A promotion sets the square even when it captures nothing.
  board->recapture_square = to;
  BOARD_CHECK(board, "board_make_move");
}

// Repeats the key arithmetic of board_make_move term by term without writing to the board. A
// change to the keys there must be made here as well, or the two results drift apart.
uint64_t board_key_after(const Board* board, Move move, uint64_t* pawn_key) {
  const int from = move_from(move);
  const int to = move_to(move);
  const int* sq = board->square;
  const int piece = sq[from];
  const int i12 = piece_to_index12[piece];
  const int me = board->side_to_move;
  const int rights = board->castling & board->castle_mask[from] & board->castle_mask[to];
  uint64_t key = board->key ^ random64[RANDOM_TURN] ^ castle_key[board->castling ^ rights];
  if (board->ep_square != 0) key ^= key_en_passant(board->ep_square);
  *pawn_key = board->pawn_key;

  // A man that stays where it is changes no key: the two terms cancel.
  if (move_is_castle(move)) {
    int rook_from, rook_to;
    castle_rook_squares(board, me, to, &rook_from, &rook_to);
    const int rook = piece_to_index12[sq[rook_from]];
    return key ^ piece_key(i12, from) ^ piece_key(i12, to) ^ piece_key(rook, rook_from) ^ piece_key(rook, rook_to);
  }

  const bool pawn = (piece & PIECE_PAWN_FLAGS) != 0;
  const int opp = me ^ 1;
  // The neighbours of the destination are not touched by the push, so testing them before the move
  // gives the answer board_make_move finds.
  if (pawn && (to - from == 32 || to - from == -32) && (sq[to - 1] == pawn_code[opp] || sq[to + 1] == pawn_code[opp])) {
    key ^= key_en_passant((from + to) / 2);
  }
  const int capture_square = move_is_en_passant(move) ? to ^ 16 : to;
  const int captured = sq[capture_square];
  if (captured != EMPTY) {
    const uint64_t taken = piece_key(piece_to_index12[captured], capture_square);
    key ^= taken;
    if (captured & PIECE_PAWN_FLAGS) *pawn_key ^= taken;
  }
  const uint64_t leaves = piece_key(i12, from);
  if (move_is_promotion(move)) {
    // The pawn leaves the pawn key and nothing takes its place there, since the new man is no
    // pawn.
    if (pawn) *pawn_key ^= leaves;
    return key ^ leaves ^ piece_key(piece_to_index12[move_promotion_piece(move)], to);
  }
  const uint64_t change = leaves ^ piece_key(i12, to);
  if (pawn) *pawn_key ^= change;
  return key ^ change;
}

// Passing changes just the turn and the en-passant square; castling rights stay.
uint64_t board_key_after_null(const Board* board) {
  const uint64_t key = board->key ^ random64[RANDOM_TURN];
  return board->ep_square != 0 ? key ^ key_en_passant(board->ep_square) : key;
}

// The mover goes back before the captured man returns, because in an ordinary capture both need
// the destination cell. Sums and keys are left alone until undo_restore copies them.
void board_unmake_move(Board* board, Move move, const UndoRecord* undo) {
  const int from = move_from(move);
  const int to = move_to(move);
  // The board already shows the opponent to move, so the mover's colour comes from the record.
  const int me = undo->side_to_move;
  int* sq = board->square;

  if (move_is_promotion(move)) {
    const int promoted = sq[to];
    sq[to] = EMPTY;
    list_remove(board, board->piece_list[me], &board->piece_count[me], to);
    board->kind_count[piece_to_index12[promoted]]--;
    toggle_sets(board, piece_to_index12[promoted], set_of_square[to]);
    const int pawn = pawn_code[me];
    sq[from] = pawn;
    // The saved index restores the pawn list's order, where appending would alter the order of
    // later generated moves.
    list_insert(board, board->pawn_list[me], &board->pawn_count[me], from, undo->pawn_index);
    toggle_sets(board, piece_to_index12[pawn], set_of_square[from]);
    toggle_pawn_file(board, me, from);
    board->kind_count[piece_to_index12[pawn]]++;
    // One man replaces another, so total_count stays as it is and the material changes by the
    // difference of the two values.
    board->piece_material[me] += piece_value[pawn] - piece_value[promoted];
  } else if (move_is_castle(move)) {
    castle_men(board, me, from, to, true);
  } else {
    move_man_back(board, me, to, from);
  }

  // For en passant this cell is not the move's destination. The captured man's key, table and
  // material_key terms are not recomputed, as undo_restore brings them back.
  if (undo->capture) {
    const int piece = undo->capture_piece;
    const int square = undo->capture_square;
    const int opp = me ^ 1;
    int* count;
    int* list = list_of(board, piece, opp, &count);
    sq[square] = piece;
    list_insert(board, list, count, square, undo->capture_index);
    toggle_sets(board, piece_to_index12[piece], set_of_square[square]);
    if (piece & PIECE_PAWN_FLAGS) toggle_pawn_file(board, opp, square);
    board->total_count++;
    board->kind_count[piece_to_index12[piece]]++;
    board->piece_material[opp] += piece_value[piece];
  }

  undo_restore(board, undo);
  BOARD_CHECK(board, "board_unmake_move");
}

// The record's capture fields stay unset, so it must be handed to board_unmake_null, which does
// not read them.
void board_make_null(Board* board, UndoRecord* undo) {
  undo_save(undo, board);

  board->key_history[board->history_size++] = board->key;
  board->side_to_move ^= 1;
  board->key ^= random64[RANDOM_TURN];
  if (board->ep_square != 0) {
    board->key ^= key_en_passant(board->ep_square);
    board->ep_square = 0;
  }
  // The clock restarts as after a capture, instead of counting the pass as a quiet move.
  board->halfmove_clock = 0;
  board->recapture_square = 0;
  BOARD_CHECK(board, "board_make_null");
}

// No man has moved, so copying the record back and dropping the history entry is the whole job.
void board_unmake_null(Board* board, const UndoRecord* undo) {
  undo_restore(board, undo);
  BOARD_CHECK(board, "board_unmake_null");
}
