// Legality by geometry, check detection, evasions and the checking-move test.
#include "board/legal.h"

#include <cstring>

#include "board/attack.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/sets.h"
#include "board/tables.h"

namespace {

// True when a slider of `colour` stands on the ray from the king opposite to
// `step`: the king's own body hides it from the square the step goes to.
// Only needed with more than two checkers, which set-up positions allow and
// play does not: the two kept directions then miss a line.
bool slider_behind_king(const Board* board, int king, int step, int colour) {
  const int* sq = board->square;
  int t = king - step;
  while (sq[t] == EMPTY) t -= step;
  return (sq[t] & colour_flag(colour)) != 0 && (sq[t] & step_mask_at(step)) != 0;
}

// The awkward cases are settled by playing the move.
bool attacked_after(Board* board, Move move, int square, int colour) {
  UndoRecord undo;
  board_make_move(board, move, &undo);
  const bool attacked = attack_is_attacked(board, square, colour);
  board_unmake_move(board, move, &undo);
  return attacked;
}

// Whether a castling checks, from the sets as they will be: only the king and
// the rook move, and a king gives no check.
bool castle_gives_check(Move move, const Board* board) {
  const int me = board->side_to_move;
  const int king_to = move_to(move);
  const int side = castle_side_of(king_to);
  const uint64_t rook_from = set_of_square[board->castle_rook[me][side]];
  const uint64_t rook_to = set_of_square[castle_rook_to(me, side)];
  const uint64_t occupied =
      (board_occupied(board) & ~set_of_square[move_from(move)] & ~rook_from) | set_of_square[king_to] | rook_to;
  const uint64_t* mine = board->piece_set + me; // mine[2 * kind]
  const uint64_t straight = (mine[2 * KIND_ROOK] & ~rook_from) | rook_to | mine[2 * KIND_QUEEN];
  const uint64_t diagonal = mine[2 * KIND_BISHOP] | mine[2 * KIND_QUEEN];
  const int target = sq256_to_sq64[board->piece_list[me ^ 1][0]];
  return ((set_rook_attacks(target, occupied) & straight) | (set_bishop_attacks(target, occupied) & diagonal) |
          (set_knight[target] & mine[2 * KIND_KNIGHT]) | (set_pawn_attacks[me ^ 1][target] & mine[2 * KIND_PAWN])) != 0;
}

// The legal castling moves of a side not in check, king side first: the
// king's path and its destination free of attack.
void add_legal_castles(MoveList* list, const Board* board) {
  if (board->castle_shuffled) {
    list->size += gen_castles_chess960(board, list->move + list->size);
    return;
  }
  const int* sq = board->square;
  const bool white = board->side_to_move == WHITE;
  const int opp = white ? BLACK : WHITE;
  const int king_side = white ? CASTLE_WHITE_KING : CASTLE_BLACK_KING;
  const int queen_side = white ? CASTLE_WHITE_QUEEN : CASTLE_BLACK_QUEEN;
  const int e = white ? SQ_E1 : SQ_E8; // the other squares by offset from the king's
  if ((board->castling & king_side) && sq[e + 1] == EMPTY && sq[e + 2] == EMPTY &&
      !attack_is_attacked(board, e + 1, opp) && !attack_is_attacked(board, e + 2, opp)) {
    list->move[list->size++] = move_make_flags(e, e + 2, MOVE_CASTLE);
  }
  if ((board->castling & queen_side) && sq[e - 1] == EMPTY && sq[e - 2] == EMPTY && sq[e - 3] == EMPTY &&
      !attack_is_attacked(board, e - 1, opp) && !attack_is_attacked(board, e - 2, opp)) {
    list->move[list->size++] = move_make_flags(e, e - 2, MOVE_CASTLE);
  }
}

inline void keep_move(MoveList* list, int i, int* kept) {
  list->move[*kept] = list->move[i];
  list->value[*kept] = list->value[i];
  (*kept)++;
}

} // namespace

void legal_find_checkers(AttackInfo* info, const Board* board) {
  const int me = board->side_to_move;
  const int opp = me ^ 1;
  const int* sq = board->square;
  const int king = board->piece_list[me][0];
  int n = 0;
  if (attack_attackers(board, sq256_to_sq64[king], opp, board_occupied(board)) == 0) {
    info->size = 0;
    info->square[0] = 0;
    info->direction[0] = 0;
    return;
  }

  // Only two checkers are kept, in the order below; the count goes on for
  // set-up positions.
  const int pawn = pawn_code[opp];
  const int behind = king - pawn_step[opp];
  if (sq[behind + 1] == pawn) {
    info->square[n] = behind + 1;
    info->direction[n] = 0;
    n++;
  }
  if (sq[behind - 1] == pawn) {
    info->square[n] = behind - 1;
    info->direction[n] = 0;
    n++;
  }
  for (const int* f = board->piece_list[opp] + 1; *f != 0; f++) {
    const int from = *f;
    const int piece = sq[from];
    if ((delta_mask_at(king - from) & piece) == 0) continue;
    int direction = 0;
    if (piece & PIECE_SLIDER_FLAGS) {
      const int step = delta_line_step_at(king - from);
      int t = from + step;
      while (sq[t] == EMPTY) t += step;
      if (t != king) continue;
      direction = -step;
    }
    if (n < 2) {
      info->square[n] = from;
      info->direction[n] = direction;
    }
    n++;
  }
  info->size = n;
  const int end = n < 2 ? n : 2;
  info->square[end] = 0;
  info->direction[end] = 0;
}

bool board_is_legal(const Board* board) {
  const int me = board->side_to_move;
  return !attack_is_attacked(board, board->piece_list[me ^ 1][0], me);
}

bool board_is_check(const Board* board) {
  const int me = board->side_to_move;
  return attack_is_attacked(board, board->piece_list[me][0], me ^ 1);
}

bool move_is_legal(Move move, Board* board) {
  const int me = board->side_to_move;
  const int opp = me ^ 1;
  const int king = board->piece_list[me][0];

  if (move_is_en_passant(move)) return !attacked_after(board, move, king, opp);

  const int from = move_from(move);
  const int to = move_to(move);
  const int* sq = board->square;
  if (sq[from] & PIECE_KING_FLAG) return !attack_is_attacked(board, to, opp);

  const int d = delta_line_step_at(king - from);
  if (d == 0 || !attack_shields_line(board, from, king, d, opp)) return true;
  return delta_line_step_at(king - to) == d;
}

void gen_legal_moves(MoveList* list, Board* board) {
  AttackInfo info;
  legal_find_checkers(&info, board);
  if (info.size != 0) {
    gen_legal_evasions(list, board, &info);
    return;
  }
  // gen_all_moves, with the end of the plain moves noted; the castling moves
  // come last, tested as they are made.
  list->size = 0;
  gen_add_moves(list, board);
  const int plain_end = list->size;
  if (board->ep_square != 0) gen_add_en_passant(list, board, board->ep_square);

  // The pins, found once from the king outward, make the filter below give
  // what move_is_legal gives for every move, without a walk per move.
  const int me = board->side_to_move;
  const int opp = me ^ 1;
  const int king = board->piece_list[me][0];
  const int king64 = sq256_to_sq64[king];
  int pinned[8];
  int pin_step[8]; // from the pinned man toward the king
  int pins = 0;
  // The enemy sliders that would reach the king through my men alone.
  const uint64_t* set = board->piece_set + opp;
  const uint64_t enemy = board->colour_set[opp];
  uint64_t snipers = (set_bishop_attacks(king64, enemy) & (set[2 * KIND_BISHOP] | set[2 * KIND_QUEEN])) |
                     (set_rook_attacks(king64, enemy) & (set[2 * KIND_ROOK] | set[2 * KIND_QUEEN]));
  for (; snipers != 0; snipers &= snipers - 1) {
    const uint64_t between = set_between[king64][set_first(snipers)] & board_occupied(board);
    if (between == 0 || (between & (between - 1)) != 0) continue;
    pinned[pins] = sq64_to_sq256[set_first(between)];
    pin_step[pins] = delta_line_step_at(king - pinned[pins]);
    pins++;
  }

  // King moves come first (the king heads the piece list), en passant after
  // the plain moves; the plain moves of the other men need a test only when a
  // man is pinned.
  int i = 0;
  int kept = 0;
  for (; i < list->size && ((list->move[i] >> 6) & 63) == king64; i++) {
    if (!attack_is_attacked(board, move_to(list->move[i]), opp)) keep_move(list, i, &kept);
  }
  if (pins == 0) {
    if (kept != i) {
      std::memmove(list->move + kept, list->move + i, (plain_end - i) * sizeof(Move));
      std::memmove(list->value + kept, list->value + i, (plain_end - i) * sizeof(list->value[0]));
    }
    kept += plain_end - i;
    i = plain_end;
  }
  for (; i < list->size; i++) {
    const Move move = list->move[i];
    const int from64 = (move >> 6) & 63;
    bool legal = true;
    if (move_is_en_passant(move)) {
      legal = move_is_legal(move, board);
    } else if (pins != 0) {
      const int from = sq64_to_sq256[from64];
      for (int p = 0; p < pins; p++) {
        if (pinned[p] == from) legal = delta_line_step_at(king - move_to(move)) == pin_step[p];
      }
    }
    if (legal) keep_move(list, i, &kept);
  }
  list->size = kept;
  add_legal_castles(list, board);
}

bool gen_evasions(MoveList* list, const Board* board, const AttackInfo* info, bool legal, bool stop) {
  const int me = board->side_to_move;
  const int opp = me ^ 1;
  const int s = pawn_step[me];
  const int* sq = board->square;
  const int king = board->piece_list[me][0];
  const int pawn = pawn_code[me];

  list->size = 0;

  // 1. King moves, except straight away from a sliding checker; from the
  // sets, lowest square first, the order of the king's steps.
  uint64_t targets = set_king[sq256_to_sq64[king]] & ~board->colour_set[me];
  for (int i = 0; i < 2; i++) {
    if (info->direction[i] != 0) targets &= ~set_of_square[king - info->direction[i]];
  }
  for (; targets != 0; targets &= targets - 1) {
    const int to = sq64_to_sq256[set_first(targets)];
    const int d = to - king;
    if (legal && (attack_is_attacked(board, to, opp) || (info->size > 2 && slider_behind_king(board, king, d, opp)))) {
      continue;
    }
    if (stop) return true;
    list->move[list->size++] = move_make(king, to);
  }

  // 2. Double check: only the king can help.
  if (info->size != 1) return false;

  // 3. Captures of the checker.
  const int checker = info->square[0];
  for (int side = +1; side >= -1; side -= 2) {
    const int from = checker - s + side;
    if (sq[from] != pawn) continue;
    if (legal && attack_is_pinned(board, from, me)) continue;
    if (stop) return true;
    gen_add_pawn_move(list, from, checker);
  }
  const int ep = board->ep_square;
  if (ep != 0 && checker == (ep ^ 16)) {
    for (int side = +1; side >= -1; side -= 2) {
      const int from = checker + side;
      if (sq[from] != pawn) continue;
      // Besides the capturing pawn, the checker leaves the line to the king: a
      // slider behind it (set-up positions only) would check once it is taken.
      if (legal && (attack_is_pinned(board, from, me) || attack_is_pinned(board, checker, me))) continue;
      if (stop) return true;
      list->move[list->size++] = move_make_flags(from, ep, MOVE_EN_PASSANT);
    }
  }
  const int* pieces = board->piece_list[me];
  for (const int* f = pieces + 1; *f != 0; f++) {
    const int from = *f;
    if (!attack_reaches(board, sq[from], from, checker)) continue;
    if (legal && attack_is_pinned(board, from, me)) continue;
    if (stop) return true;
    list->move[list->size++] = move_make(from, checker);
  }

  // 4. Blocks between the king and a sliding checker.
  const int direction = info->direction[0];
  if (direction == 0) return false;
  for (int to = king + direction; to != checker; to += direction) {
    if (sq[to - s] == pawn) {
      if (!legal || !attack_is_pinned(board, to - s, me)) {
        if (stop) return true;
        gen_add_pawn_move(list, to - s, to);
      }
    } else if (sq[to - s] == EMPTY && (square_rank(to) ^ rank_flip[me]) == 7 && sq[to - 2 * s] == pawn) {
      if (!legal || !attack_is_pinned(board, to - 2 * s, me)) {
        if (stop) return true;
        list->move[list->size++] = move_make(to - 2 * s, to);
      }
    }
    for (const int* f = pieces + 1; *f != 0; f++) {
      const int from = *f;
      if (!attack_reaches(board, sq[from], from, to)) continue;
      if (legal && attack_is_pinned(board, from, me)) continue;
      if (stop) return true;
      list->move[list->size++] = move_make(from, to);
    }
  }
  return false;
}

void gen_legal_evasions(MoveList* list, const Board* board, const AttackInfo* info) {
  gen_evasions(list, board, info, true, false);
}

bool board_is_mate(const Board* board) {
  AttackInfo info;
  legal_find_checkers(&info, board);
  if (info.size == 0) return false;
  MoveList list;
  return !gen_evasions(&list, board, &info, true, true);
}

bool move_is_pseudo_legal(Move move, const Board* board) {
  MoveList list;
  gen_all_moves(&list, board);
  for (int i = 0; i < list.size; i++) {
    if (list.move[i] == move) return true;
  }
  return false;
}

bool move_gives_check(Move move, Board* board) {
  const int me = board->side_to_move;
  const int opp = me ^ 1;
  const int enemy_king = board->piece_list[opp][0];

  if (move_is_castle(move)) return castle_gives_check(move, board);
  if (move_is_special(move)) return attacked_after(board, move, enemy_king, me);

  const int from = move_from(move);
  const int to = move_to(move);
  const int* sq = board->square;
  if (attack_of_piece(sq[from], sq256_to_sq64[to], board_occupied(board)) & set_of_square[enemy_king]) return true;
  return attack_is_pinned(board, from, opp) &&
         delta_line_step_at(enemy_king - to) != delta_line_step_at(enemy_king - from);
}
