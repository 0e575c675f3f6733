// Static exchange evaluation: the material balance of the capture sequence on
// one square, each side taking with its cheapest man and free to stop.
#include "board/see.h"

#include "board/attack.h"
#include "board/sets.h"
#include "board/tables.h"

namespace {

// Attacker squares of one colour, sorted by piece code, largest first, so the
// last entry is the cheapest. A colour has at most 16 men and each joins at
// most once; the spare room and the guard cost nothing.
enum { SEE_LIST_CAPACITY = 32 };

struct SeeList {
  int size;
  int square[SEE_LIST_CAPACITY];
};

enum { KING_VALUE = 10000, PAWN_VALUE = 100, QUEEN_VALUE = 1000 };

inline void see_list_insert(SeeList* list, const Board* board, int square) {
  if (list->size >= SEE_LIST_CAPACITY) return;
  const int code = board->square[square];
  int i = list->size++;
  while (i > 0 && board->square[list->square[i - 1]] < code) {
    list->square[i] = list->square[i - 1];
    i--;
  }
  list->square[i] = square;
}

inline int see_list_take(SeeList* list) {
  if (list->size == 0) return 0;
  return list->square[--list->size];
}

// The man first met behind `square` on the line from the target, when it is
// a slider along that line.
inline void see_add_xray(SeeList* lists, const Board* board, int square, int target) {
  const int step = delta_line_step_at(target - square);
  if (step == 0) return;
  const int s64 = sq256_to_sq64[square];
  const uint64_t behind = set_beyond[sq256_to_sq64[target]][s64] & board_occupied(board);
  if (behind == 0) return;
  // Away from the target is up the board when the step toward it is negative.
  const int t = sq64_to_sq256[step < 0 ? set_first(behind) : set_last(behind)];
  const int piece = board->square[t];
  if ((piece & step_mask_at(step)) == 0) return;
  see_list_insert(&lists[(piece & PIECE_WHITE_FLAG) ? WHITE : BLACK], board, t);
}

void see_collect(SeeList* list, const Board* board, int colour, int target) {
  const int* sq = board->square;
  // The pieces in list order, which is by list index.
  uint64_t pieces = attack_piece_attackers(board, sq256_to_sq64[target], colour, board_occupied(board));
  unsigned order = 0;
  for (; pieces != 0; pieces &= pieces - 1) order |= 1u << board->list_index[sq64_to_sq256[set_first(pieces)]];
  for (; order != 0; order &= order - 1) see_list_insert(list, board, board->piece_list[colour][__builtin_ctz(order)]);
  const int behind = target - pawn_step[colour];
  if (sq[behind + 1] == pawn_code[colour]) see_list_insert(list, board, behind + 1);
  if (sq[behind - 1] == pawn_code[colour]) see_list_insert(list, board, behind - 1);
}

int see_rec(SeeList* lists, const Board* board, int colour, int target, int value) {
  const int attacker = see_list_take(&lists[colour]);
  if (attacker == 0) return 0;
  see_add_xray(lists, board, attacker, target);
  // The last capture was a king's, into an attacked square.
  if (value == KING_VALUE) return KING_VALUE;
  int attacker_value = piece_value[board->square[attacker]];
  if (attacker_value == PAWN_VALUE && promotion_square[target]) {
    value += QUEEN_VALUE - PAWN_VALUE;
    attacker_value = QUEEN_VALUE;
  }
  const int result = value - see_rec(lists, board, colour ^ 1, target, attacker_value);
  return result > 0 ? result : 0;
}

} // namespace

int see_move(Move move, const Board* board) {
  const int from = move_from(move);
  const int to = move_to(move);
  const int* sq = board->square;
  const int piece = sq[from];
  if ((piece & (PIECE_WHITE_FLAG | PIECE_BLACK_FLAG)) == 0) return 0;
  const int me = (piece & PIECE_WHITE_FLAG) ? WHITE : BLACK;
  const int opp = me ^ 1;

  int risk = piece_value[move_is_promotion(move) ? move_promotion_piece(move) : piece];

  SeeList lists[2];
  lists[WHITE].size = 0;
  lists[BLACK].size = 0;

  see_add_xray(lists, board, from, to);

  int gain = piece_value[sq[to]];
  if (move_is_promotion(move)) gain += piece_value[move_promotion_piece(move)] - PAWN_VALUE;
  if (move_is_en_passant(move)) {
    gain += PAWN_VALUE;
    see_add_xray(lists, board, to ^ 16, to);
  }

  see_collect(&lists[opp], board, opp, to);
  // A castling whose king no enemy reaches takes nothing, though in Chess960
  // its destination may hold the castling rook or the king itself.
  if (lists[opp].size == 0) return move_is_castle(move) ? 0 : gain;
  see_collect(&lists[me], board, me, to);

  // The moving man is already on its way.
  SeeList* mine = &lists[me];
  for (int i = 0; i < mine->size; i++) {
    if (mine->square[i] != from) continue;
    for (int j = i + 1; j < mine->size; j++) mine->square[j - 1] = mine->square[j];
    mine->size--;
    break;
  }

  const int attacker = see_list_take(&lists[opp]);
  see_add_xray(lists, board, attacker, to);
  if (risk == KING_VALUE) return gain - KING_VALUE;
  int attacker_value = piece_value[sq[attacker]];
  if (attacker_value == PAWN_VALUE && promotion_square[to]) {
    risk += QUEEN_VALUE - PAWN_VALUE;
    attacker_value = QUEEN_VALUE;
  }
  int reply = risk - see_rec(lists, board, me, to, attacker_value);
  if (reply < 0) reply = 0;
  return gain - reply;
}

bool see_not_losing(Move move, const Board* board) {
  const int from = move_from(move);
  const int to = move_to(move);
  const int piece = board->square[from];
  if (move_is_special(move) || promotion_square[to] || (piece & (PIECE_WHITE_FLAG | PIECE_BLACK_FLAG)) == 0) {
    return see_move(move, board) >= 0;
  }
  const int opp = (piece & PIECE_WHITE_FLAG) ? BLACK : WHITE;
  const int to64 = sq256_to_sq64[to];
  // The enemy's men that reach the destination once the mover has left it:
  // the ones the exchange starts from, the x-ray behind the mover included.
  const uint64_t* set = board->piece_set + opp; // set[2 * kind]
  const uint64_t occupied = board_occupied(board) ^ set_of_square[from];
  const uint64_t diagonal = set_bishop_attacks(to64, occupied);
  const uint64_t straight = set_rook_attacks(to64, occupied);
  int kind; // the cheapest of them: piece values rise with the kind
  if (set_pawn_attacks[opp ^ 1][to64] & set[2 * KIND_PAWN]) {
    kind = KIND_PAWN;
  } else if ((set_knight[to64] & set[2 * KIND_KNIGHT]) | (diagonal & set[2 * KIND_BISHOP])) {
    kind = KIND_KNIGHT;
  } else if (straight & set[2 * KIND_ROOK]) {
    kind = KIND_ROOK;
  } else if ((diagonal | straight) & set[2 * KIND_QUEEN]) {
    kind = KIND_QUEEN;
  } else if (set_king[to64] & set[2 * KIND_KING]) {
    return see_move(move, board) >= 0;
  } else {
    return true; // nothing recaptures
  }
  // After that recapture the mover's side wins back at most the recapturing man.
  const int bound =
      piece_value[board->square[to]] - piece_value[piece] + piece_value[piece_letter_code[2 * kind + opp]];
  return bound >= 0 && see_move(move, board) >= 0;
}
