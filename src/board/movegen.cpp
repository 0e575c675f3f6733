// Pseudo-legal move generators. The order of every generator is fixed: move
// ordering starts from it and breaks its ties by it.
#include "board/movegen.h"

#include <algorithm>
#include <type_traits>

#include "board/attack.h"
#include "board/legal.h"
#include "board/makemove.h"
#include "board/sets.h"
#include "board/tables.h"

namespace {

// Writes with no bound check, relying on the capacity of MoveList.
inline void add(MoveList* list, int from, int to) { list->move[list->size++] = move_make(from, to); }

inline void add_flags(MoveList* list, int from, int to, int flags) {
  list->move[list->size++] = move_make_flags(from, to, flags);
}

// Each promotion yields four moves, queen first and bishop last. The destination alone decides, so
// callers pass pushes and captures alike.
inline void add_pawn(MoveList* list, int from, int to) {
  if (promotion_square[to]) {
    add_flags(list, from, to, MOVE_PROMOTE_QUEEN);
    add_flags(list, from, to, MOVE_PROMOTE_KNIGHT);
    add_flags(list, from, to, MOVE_PROMOTE_ROOK);
    add_flags(list, from, to, MOVE_PROMOTE_BISHOP);
  } else {
    add(list, from, to);
  }
}

// Calls jump(step) or slide(step) for each step of the man's kind, in the
// order of its step list, with the step as a compile-time constant: the
// walks then unroll and index the board without reading a step table.
template <int step>
using Step = std::integral_constant<int, step>;

// Masking the two low bits leaves the kind, and a queen is the case with both slider flags set.
// Steps are for the 16-wide board: 33 is two ranks up and one file right. A pawn must not be
// passed, as it would fall into the default case and step like a king.
template <class Jump, class Slide>
inline void for_each_step(int piece, Jump jump, Slide slide) {
  switch (piece & ~3) {
  case PIECE_KNIGHT_FLAG:
    jump(Step<-33>());
    jump(Step<-31>());
    jump(Step<-18>());
    jump(Step<-14>());
    jump(Step<14>());
    jump(Step<18>());
    jump(Step<31>());
    jump(Step<33>());
    break;
  case PIECE_BISHOP_FLAG:
    slide(Step<-17>());
    slide(Step<-15>());
    slide(Step<15>());
    slide(Step<17>());
    break;
  case PIECE_ROOK_FLAG:
    slide(Step<-16>());
    slide(Step<-1>());
    slide(Step<1>());
    slide(Step<16>());
    break;
  case PIECE_SLIDER_FLAGS: // queen
    slide(Step<-17>());
    slide(Step<-16>());
    slide(Step<-15>());
    slide(Step<-1>());
    slide(Step<1>());
    slide(Step<15>());
    slide(Step<16>());
    slide(Step<17>());
    break;
  default: // king
    jump(Step<-17>());
    jump(Step<-16>());
    jump(Step<-15>());
    jump(Step<-1>());
    jump(Step<1>());
    jump(Step<15>());
    jump(Step<16>());
    jump(Step<17>());
    break;
  }
}

// Knight and king steps run in square order, so their moves come lowest
// square first.
inline Move* step_moves(Move* out, int from64, uint64_t targets) {
  // The origin goes into bits 6-11 and the kind bits stay 0, a normal move. From e2 (12) to e4
  // (28) this gives 768 | 28 = 796. Clearing the lowest bit in each round yields the targets in
  // rising order.
  const int origin = from64 << 6;
  for (; targets != 0; targets &= targets - 1) *out++ = (Move)(origin | set_first(targets));
  return out;
}

// The cells a knight or a king reaches.
inline uint64_t step_targets(int piece, int from64) {
  // Whatever lacks the king flag is read as a knight, so sliders and pawns must be kept away.
  return (piece & PIECE_KING_FLAG ? set_king : set_knight)[from64];
}

// The four directions that lower the 64-square index come first. Slider code compares with
// SET_FIRST_UPWARD to know which end of a ray is nearest.
enum { SW, S, SE, W, E, NW, N, NE }; // directions, as in the set tables

// A slider's lines in the order of its steps, -1-ended.
inline const int* slider_lines(int piece) {
  static const int bishop[] = {SW, SE, NW, NE, -1};
  static const int rook[] = {S, W, E, N, -1};
  static const int queen[] = {SW, S, SE, W, E, NW, N, NE, -1};
  // A queen carries both flags and therefore falls through both tests.
  return (piece & PIECE_ROOK_FLAG) == 0 ? bishop : (piece & PIECE_BISHOP_FLAG) == 0 ? rook : queen;
}

// The targets on one line, outward.
inline Move* line_moves(Move* out, int from64, int direction, uint64_t targets) {
  const int origin = from64 << 6;
  uint64_t t = targets & set_ray[direction][from64];
  // On a downward line the nearest cell has the highest index, so bits are taken from the top: a
  // rook on d4 (27) facing west lists 26, 25, 24. Upward lines start from the lowest bit, which is
  // what step_moves does.
  if (direction < SET_FIRST_UPWARD) {
    for (; t != 0; t ^= 1ull << set_last(t)) *out++ = (Move)(origin | set_last(t));
    return out;
  }
  return step_moves(out, from64, t);
}

// A slider has at most one capture per line: the first occupied cell, so the
// nearest cell of the line's targets.
inline Move* slide_capture(Move* out, int from64, int direction, uint64_t captures) {
  const uint64_t c = captures & set_ray[direction][from64];
  // The extra bit gives the scan something to find when the line has no capture. It sits at the
  // far end of the scan, so it cannot change the result when there is one.
  const int to = direction < SET_FIRST_UPWARD ? set_last(c | 1) : set_first(c | 1ull << 63);
  *out = (Move)(from64 << 6 | to);
  // The move has been written either way, but the pointer advances only for a real capture;
  // otherwise the next write covers it. This needs one spare slot behind the last move.
  return out + (c != 0);
}

// The capture of a set that holds one target or none, without a branch.
inline Move* single_capture(Move* out, int from64, uint64_t c) {
  *out = (Move)(from64 << 6 | set_first(c | 1ull << 63));
  // As in slide_capture, an empty set leaves a meaningless move beyond the end that is not
  // counted.
  return out + (c != 0);
}

// The attack sets stop at the first man on each line, so after masking with the enemy men a line
// holds at most one target. Each case yields the order of the man's step list, the same relative
// order in which gen_add_moves meets these captures.
inline Move* piece_captures(Move* out, int piece, int from64, uint64_t occupied, uint64_t enemy) {
  switch (piece & ~3) {
  case PIECE_KNIGHT_FLAG: return step_moves(out, from64, set_knight[from64] & enemy);
  case PIECE_BISHOP_FLAG: {
    // Square order would be wrong for a bishop: from d4, c3 (18) to the south-west must come
    // before f2 (13) to the south-east.
    const uint64_t c = set_bishop_attacks(from64, occupied) & enemy;
    if ((c & (c - 1)) == 0) return single_capture(out, from64, c); // no order to keep
    out = slide_capture(out, from64, SW, c);
    out = slide_capture(out, from64, SE, c);
    out = slide_capture(out, from64, NW, c);
    return slide_capture(out, from64, NE, c);
  }
  case PIECE_ROOK_FLAG: // its lines run in square order
    return step_moves(out, from64, set_rook_attacks(from64, occupied) & enemy);
  case PIECE_SLIDER_FLAGS: { // queen
    const uint64_t c = (set_bishop_attacks(from64, occupied) | set_rook_attacks(from64, occupied)) & enemy;
    if ((c & (c - 1)) == 0) return single_capture(out, from64, c);
    // The direction numbers follow the queen's step list, so counting through them keeps its
    // order.
    for (int d = 0; d < SET_DIRECTIONS; d++) out = slide_capture(out, from64, d, c);
    return out;
  }
  default: // king
    return step_moves(out, from64, set_king[from64] & enemy);
  }
}

// Bit 0 is a1 and bit 7 is h1, so a file is one bit in each byte and a rank is one byte.
enum : uint64_t {
  NOT_FILE_A = 0xFEFEFEFEFEFEFEFEull,
  NOT_FILE_H = 0x7F7F7F7F7F7F7F7Full,
  RANK_2 = 0xFF00ull,
  RANK_7 = 0xFF000000000000ull,
};

// The pawns of the colour that attack a man of the targets.
inline uint64_t pawns_attacking(uint64_t pawns, uint64_t targets, int colour) {
  // A white pawn attacks 7 and 9 cells up, so the targets are shifted back down by as much. The
  // masks drop results that wrapped round the board's edge: for a target on a5 (32), 32 - 7 = 25
  // is b4, a true attacker, while 32 - 9 = 23 is h3 and is masked out.
  if (colour == WHITE) return pawns & (((targets >> 7) & NOT_FILE_A) | ((targets >> 9) & NOT_FILE_H));
  return pawns & (((targets << 9) & NOT_FILE_A) | ((targets << 7) & NOT_FILE_H));
}

// Castling moves of the side to move, king side first; at most two.
int castling_moves(const Board* board, Move* out) {
  if (board->castle_shuffled) return gen_castles_chess960(board, out);
  const int* sq = board->square;
  int n = 0;
  if (board->side_to_move == WHITE) {
    // The right itself vouches for king and rook being at home, because board_make_move clears it
    // when either cell is left or captured on. Just the cell the king crosses is tested for attack
    // here; e1 and g1 are not, so the result is pseudo-legal.
    if ((board->castling & CASTLE_WHITE_KING) && sq[SQ_F1] == EMPTY && sq[SQ_G1] == EMPTY &&
        !attack_is_attacked(board, SQ_F1, BLACK)) {
      out[n++] = move_make_flags(SQ_E1, SQ_G1, MOVE_CASTLE);
    }
    // b1 must be empty for the rook to pass, but an attack on it does not matter, since the king
    // does not cross it.
    if ((board->castling & CASTLE_WHITE_QUEEN) && sq[SQ_D1] == EMPTY && sq[SQ_C1] == EMPTY && sq[SQ_B1] == EMPTY &&
        !attack_is_attacked(board, SQ_D1, BLACK)) {
      out[n++] = move_make_flags(SQ_E1, SQ_C1, MOVE_CASTLE);
    }
  } else {
    if ((board->castling & CASTLE_BLACK_KING) && sq[SQ_F8] == EMPTY && sq[SQ_G8] == EMPTY &&
        !attack_is_attacked(board, SQ_F8, WHITE)) {
      out[n++] = move_make_flags(SQ_E8, SQ_G8, MOVE_CASTLE);
    }
    if ((board->castling & CASTLE_BLACK_QUEEN) && sq[SQ_D8] == EMPTY && sq[SQ_C8] == EMPTY && sq[SQ_B8] == EMPTY &&
        !attack_is_attacked(board, SQ_D8, WHITE)) {
      out[n++] = move_make_flags(SQ_E8, SQ_C8, MOVE_CASTLE);
    }
  }
  return n;
}

} // namespace

// Works from the king's and rook's actual cells, so any start files will do. The king's start is
// not tested for attack, but each further cell up to and including its destination is.
int gen_castles_chess960(const Board* board, Move* out) {
  const int me = board->side_to_move;
  const int opp = me ^ 1;
  const int* sq = board->square;
  // The king is the first entry of its side's piece list.
  const int king = board->piece_list[me][0];
  int n = 0;
  for (int side = CASTLE_SIDE_KING; side <= CASTLE_SIDE_QUEEN; side++) {
    if ((board->castling & castle_right(me, side)) == 0) continue;
    const int rook = board->castle_rook[me][side];
    const int king_to = castle_king_to(me, side);
    const int rook_to = castle_rook_to(me, side);
    // Everything between the outermost of the four start and end cells must be empty, apart from
    // the two castling men. With king b1 and rook a1 castling queen side the span is a1 to d1, so
    // c1 and d1 must be free.
    const int low = std::min(std::min(king, king_to), std::min(rook, rook_to));
    const int high = std::max(std::max(king, king_to), std::max(rook, rook_to));
    bool free = true;
    for (int s = low; s <= high && free; s++) free = sq[s] == EMPTY || s == king || s == rook;
    if (!free) continue;
    const int step = king_to > king ? 1 : -1;
    // A king that already stands on its destination makes no step, and no cell is tested.
    for (int s = king; s != king_to && free;) {
      s += step;
      free = !attack_is_attacked(board, s, opp);
    }
    // A rook outside the king's destination may be all that keeps an enemy
    // rook or queen on the rank away from it.
    const int outward = rook > king ? 1 : -1;
    // Take a rook on b1 and a king bound for c1: once the rook has gone to d1, an enemy rook on a1
    // would reach the king through b1. The walk outward ends at the first man or at the border,
    // and the rook flag covers queens too.
    if (free && (rook - king_to) * outward > 0) {
      int t = rook + outward;
      while (sq[t] == EMPTY) t += outward;
      free = (sq[t] & colour_flag(opp)) == 0 || (sq[t] & PIECE_ROOK_FLAG) == 0;
    }
    // The encoded destination is the king's real one, not the rook's cell; board_make_move derives
    // the rook's trip from it.
    if (free) out[n++] = move_make_flags(king, king_to, MOVE_CASTLE);
  }
  return n;
}

void gen_all_moves(MoveList* list, const Board* board) {
  list->size = 0;
  gen_add_moves(list, board);
  // The test is needed because gen_add_en_passant computes board cells from the square it gets,
  // and 0 would lead it off the board.
  if (board->ep_square != 0) gen_add_en_passant(list, board, board->ep_square);
  gen_add_castling(list, board);
}

// Includes promotions by a plain push. Together with gen_quiet_moves it gives each move of
// gen_all_moves exactly once.
void gen_captures(MoveList* list, const Board* board) {
  list->size = 0;
  gen_add_captures(list, board);
  if (board->ep_square != 0) gen_add_en_passant(list, board, board->ep_square);
}

void gen_quiet_moves(MoveList* list, const Board* board) {
  list->size = 0;
  gen_add_quiet_moves(list, board);
  gen_add_castling(list, board);
}

// Castling is the one kind tested move by move, since the check may come from the rook or from an
// opened line. Promotions and en passant are not listed here.
void gen_quiet_checks(MoveList* list, Board* board) {
  list->size = 0;
  gen_add_quiet_checks(list, board);
  Move castles[2];
  const int n = castling_moves(board, castles);
  for (int i = 0; i < n; i++) gen_add_if_check(list, castles[i], board);
}

void gen_add_moves(MoveList* list, const Board* board) {
  const int me = board->side_to_move;
  const int opp_flag = colour_flag(me ^ 1);
  const int s = pawn_step[me];
  const int* sq = board->square;
  // Moves go through a local pointer, and list->size is stale until it is written back. That must
  // happen before the pawn loop, whose helpers append at list->size.
  Move* out = list->move + list->size;

  const uint64_t free_or_enemy = ~board->colour_set[me];
  for (const int* f = board->piece_list[me]; *f != 0; f++) {
    const int from = *f;
    const int from64 = sq256_to_sq64[from];
    const int origin = from64 << 6;
    // Knights and kings take their targets from sets; only sliders go on to the walk below, so its
    // jump branch serves the template's signature.
    if ((sq[from] & PIECE_SLIDER_FLAGS) == 0) {
      out = step_moves(out, from64, step_targets(sq[from], from64) & free_or_enemy);
      continue;
    }
    for_each_step(
        sq[from],
        [&](auto step) {
          const int to = from + step;
          if (sq[to] == EMPTY || (sq[to] & opp_flag)) *out++ = (Move)(origin | sq256_to_sq64[to]);
        },
        [&](auto step) {
          int to = from + step;
          // The walk ends at the first cell that is not EMPTY, be it a man or the border, and the
          // next line adds a capture if an enemy stands there.
          for (; sq[to] == EMPTY; to += step) *out++ = (Move)(origin | sq256_to_sq64[to]);
          if (sq[to] & opp_flag) *out++ = (Move)(origin | sq256_to_sq64[to]);
        });
  }
  list->size = (int)(out - list->move);

  for (const int* f = board->pawn_list[me]; *f != 0; f++) {
    const int from = *f;
    const int row = relative_row(from, me);
    // From here any pawn move promotes, so each one goes through add_pawn: captures first, then
    // the push.
    if (row == ROW_SEVENTH) {
      if (sq[from + s - 1] & opp_flag) add_pawn(list, from, from + s - 1);
      if (sq[from + s + 1] & opp_flag) add_pawn(list, from, from + s + 1);
      if (sq[from + s] == EMPTY) add_pawn(list, from, from + s);
      continue;
    }
    if (sq[from + s - 1] & opp_flag) add(list, from, from + s - 1);
    if (sq[from + s + 1] & opp_flag) add(list, from, from + s + 1);
    if (sq[from + s] == EMPTY) {
      add(list, from, from + s);
      // Row 5 is the pawn's starting rank as its own side sees it. The test sits inside the single
      // push because both cells must be free.
      if (row == 5 && sq[from + 2 * s] == EMPTY) add(list, from, from + 2 * s);
    }
  }
}

void gen_add_captures(MoveList* list, const Board* board) {
  const int me = board->side_to_move;
  const int opp_flag = colour_flag(me ^ 1);
  const int s = pawn_step[me];
  const int* sq = board->square;
  const uint64_t occupied = board_occupied(board);
  const uint64_t enemy = board->colour_set[me ^ 1];
  Move* out = list->move + list->size;

  for (const int* f = board->piece_list[me]; *f != 0; f++) {
    out = piece_captures(out, sq[*f], sq256_to_sq64[*f], occupied, enemy);
  }
  list->size = (int)(out - list->move);

  // Most positions give no pawn a capture or a promotion: only the pawns that
  // have one are looked at, still in list order.
  const uint64_t pawns = board->piece_set[2 * KIND_PAWN + me];
  // Pawns one step from promotion count as active even when blocked; the loop below checks the
  // cell ahead.
  const uint64_t active = pawns_attacking(pawns, enemy, me) | (pawns & (me == WHITE ? RANK_7 : RANK_2));
  if (active == 0) return;
  for (const int* f = board->pawn_list[me]; *f != 0; f++) {
    const int from = *f;
    if ((set_of_square[from] & active) == 0) continue;
    // Same order as in gen_add_moves: both captures, then the promoting push.
    if (sq[from + s - 1] & opp_flag) add_pawn(list, from, from + s - 1);
    if (sq[from + s + 1] & opp_flag) add_pawn(list, from, from + s + 1);
    if (relative_row(from, me) == ROW_SEVENTH && sq[from + s] == EMPTY) add_pawn(list, from, from + s);
  }
}

// Leaves out pushes to the last rank, which gen_add_captures already lists, so the two stages do
// not overlap.
void gen_add_quiet_moves(MoveList* list, const Board* board) {
  const int me = board->side_to_move;
  const int s = pawn_step[me];
  const int* sq = board->square;
  Move* out = list->move + list->size;

  const uint64_t empty = ~board_occupied(board);
  for (const int* f = board->piece_list[me]; *f != 0; f++) {
    const int from = *f;
    const int from64 = sq256_to_sq64[from];
    const int origin = from64 << 6;
    if ((sq[from] & PIECE_SLIDER_FLAGS) == 0) {
      out = step_moves(out, from64, step_targets(sq[from], from64) & empty);
      continue;
    }
    for_each_step(
        sq[from],
        [&](auto step) {
          if (sq[from + step] == EMPTY) *out++ = (Move)(origin | sq256_to_sq64[from + step]);
        },
        [&](auto step) {
          // Stops before the first man, whichever side it belongs to.
          for (int to = from + step; sq[to] == EMPTY; to += step) *out++ = (Move)(origin | sq256_to_sq64[to]);
        });
  }
  list->size = (int)(out - list->move);

  for (const int* f = board->pawn_list[me]; *f != 0; f++) {
    const int from = *f;
    if (relative_row(from, me) == ROW_SEVENTH || sq[from + s] != EMPTY) continue;
    add(list, from, from + s);
    if (relative_row(from, me) == 5 && sq[from + 2 * s] == EMPTY) add(list, from, from + 2 * s);
  }
}

// Lists non-capturing, non-promoting moves that check the enemy king, either by opening a line or
// directly. Nothing here tests whether the mover's own king is left in check.
void gen_add_quiet_checks(MoveList* list, const Board* board) {
  const int me = board->side_to_move;
  const int opp = me ^ 1;
  const int s = pawn_step[me];
  const int* sq = board->square;
  const int king = board->piece_list[opp][0];
  const int* pieces = board->piece_list[me];

  const int king64 = sq256_to_sq64[king];
  const uint64_t occupied = board_occupied(board);
  // Offset by the colour, so mine[2 * kind] is the set of my men of that kind.
  const uint64_t* mine = board->piece_set + me;
  const uint64_t my_diagonal = mine[2 * KIND_BISHOP] | mine[2 * KIND_QUEEN];
  const uint64_t my_straight = mine[2 * KIND_ROOK] | mine[2 * KIND_QUEEN];

  // 1. Men of mine standing alone between one of my sliders and the enemy king.
  int candidates[16];
  int candidate_count = 0;
  // Attacks from the king's cell on an empty board find each slider of mine on a matching line,
  // however many men stand between.
  const uint64_t aligned = (set_bishop_attacks(king64, 0) & my_diagonal) | (set_rook_attacks(king64, 0) & my_straight);
  if (aligned != 0) {
    // Starting at the second entry skips my own king.
    for (const int* f = pieces + 1; *f != 0; f++) {
      if ((set_of_square[*f] & aligned) == 0) continue;
      const uint64_t between = set_between[sq256_to_sq64[*f]][king64] & occupied;
      // Keeps the slider when exactly one man stands between and that man is mine; x & (x - 1) is
      // nonzero for two or more.
      if (between == 0 || (between & (between - 1)) != 0 || (between & board->colour_set[me]) == 0) continue;
      candidates[candidate_count++] = sq64_to_sq256[set_first(between)];
    }
  }

  // 2. Candidates leaving the line.
  for (int c = 0; c < candidate_count; c++) {
    const int from = candidates[c];
    const int piece = sq[from];
    const int line = delta_line_step_at(from - king);
    if (piece & PIECE_PAWN_FLAGS) {
      if (relative_row(from, me) == ROW_SEVENTH) continue;
      // A push along the line, as when pawn and king share a file, keeps it closed. Once the
      // single push has left the line the double push has too, because a pawn's file meets any
      // other line just once.
      if (sq[from + s] == EMPTY && delta_line_step_at(from + s - king) != line) {
        add(list, from, from + s);
        if (relative_row(from, me) == 5 && sq[from + 2 * s] == EMPTY) add(list, from, from + 2 * s);
      }
    } else if (piece & PIECE_SLIDER_FLAGS) {
      for (const int* step = piece_step_list[piece]; *step != 0; step++) {
        for (int to = from + *step; sq[to] == EMPTY; to += *step) add(list, from, to);
      }
    } else {
      for (const int* step = piece_step_list[piece]; *step != 0; step++) {
        const int to = from + *step;
        // The test matters for my king, which may step along the line and go on blocking it.
        if (sq[to] == EMPTY && delta_line_step_at(to - king) != line) add(list, from, to);
      }
    }
  }

  // 3. Direct checks by pieces that are not candidates.
  for (const int* f = pieces + 1; *f != 0; f++) {
    const int from = *f;
    bool candidate = false;
    // Candidates have had all their line-opening quiet moves added above, so listing their direct
    // checks too would give duplicates.
    for (int c = 0; c < candidate_count; c++) {
      if (candidates[c] == from) candidate = true;
    }
    if (candidate) continue;
    const int piece = sq[from];
    const int from64 = sq256_to_sq64[from];
    // Attacks of these pieces are symmetric: the cells from which the piece would hit the king are
    // those it would attack from the king's own cell. Where they meet its empty reachable cells, a
    // quiet move gives check.
    const uint64_t hits =
        attack_of_piece(piece, from64, occupied) & ~occupied & attack_of_piece(piece, king64, occupied);
    if (hits == 0) continue;
    Move* out = list->move + list->size;
    if (piece & PIECE_SLIDER_FLAGS) {
      // Goes line by line to keep the step-list order; a knight's hits are already right in square
      // order.
      for (const int* d = slider_lines(piece); *d >= 0; d++) out = line_moves(out, from64, *d, hits);
    } else {
      out = step_moves(out, from64, hits);
    }
    list->size = (int)(out - list->move);
  }

  // 4. Direct checks by pawns, single or double push onto an attacking square.
  const int pawn = pawn_code[me];
  // With the enemy king on e5 and White to move, `a` is f4 and then d4, reached by f3-f4 or f2-f4.
  // Such a pawn stands two or three ranks and one file from the king, on no common line, so it
  // cannot be a candidate and no move appears twice.
  for (int side = +1; side >= -1; side -= 2) {
    const int a = king - s + side;
    if (sq[a - s] == pawn && sq[a] == EMPTY) {
      add(list, a - s, a);
    } else if (sq[a - 2 * s] == pawn && relative_row(a - 2 * s, me) == 5 && sq[a - s] == EMPTY && sq[a] == EMPTY) {
      add(list, a - 2 * s, a);
    }
  }
}

// Gives callers outside this file the same promotion handling and order as the generators here.
void gen_add_pawn_move(MoveList* list, int from, int to) { add_pawn(list, from, to); }

// `pushed` is the cell of the pawn that has just made its double step. A pawn of mine may capture
// from either side of it, so up to two moves are added. The square must not be 0.
void gen_add_en_passant(MoveList* list, const Board* board, int ep) {
  const int me = board->side_to_move;
  const int pushed = ep - pawn_step[me];
  if (board->square[pushed + 1] == pawn_code[me]) add_flags(list, pushed + 1, ep, MOVE_EN_PASSANT);
  if (board->square[pushed - 1] == pawn_code[me]) add_flags(list, pushed - 1, ep, MOVE_EN_PASSANT);
}

// Appends behind whatever the list holds, king side first.
void gen_add_castling(MoveList* list, const Board* board) {
  Move castles[2];
  const int n = castling_moves(board, castles);
  for (int i = 0; i < n; i++) list->move[list->size++] = castles[i];
}

// Filters for check alone; the move stays pseudo-legal.
void gen_add_if_check(MoveList* list, Move move, Board* board) {
  if (move_gives_check(move, board)) list->move[list->size++] = move;
}
