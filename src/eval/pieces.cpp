// Mobility from the attack sets, outposts, rook files, the seventh rank, king
// shelter, pawn storm, king-zone attacks and patterns.
#include "eval/pieces.h"

#include "board/attack.h"
#include "board/sets.h"
#include "board/tables.h"

// One attacker scores 0 however heavy it is, two count half and ten or more count in full. The
// index is a number of enemy pieces other than the king, at most 15, so 16 entries are enough.
const int attack_factor[16] = {0, 0, 128, 192, 224, 240, 248, 252, 254, 255, 256, 256, 256, 256, 256, 256};

namespace {

// White's outposts on ranks 4 to 6, files a to h; black mirrors by rank.
constexpr int outpost_white[3][8] = {
    {0, 2, 5, 10, 10, 5, 2, 0},
    {0, 2, 5, 10, 10, 5, 2, 0},
    {0, 0, 4, 5, 5, 4, 0, 0},
};

// The outposts by colour and 64-square index.
struct OutpostTable {
  int bonus[2][64];
};

constexpr OutpostTable outpost_table() {
  OutpostTable table = {};
  for (int r = 0; r < 3; r++) {
    for (int f = 0; f < 8; f++) {
      table.bonus[WHITE][(r + 3) * 8 + f] = outpost_white[r][f];
      table.bonus[BLACK][(4 - r) * 8 + f] = outpost_white[r][f];
    }
  }
  return table;
}

constexpr OutpostTable outposts = outpost_table();

// By piece code: knight 1, bishop 1, rook 2, queen 4, else 0.
struct AttackWeights {
  int by_code[256];
};

constexpr AttackWeights attack_weights() {
  AttackWeights weights = {};
  weights.by_code[WHITE_KNIGHT] = weights.by_code[BLACK_KNIGHT] = 1;
  weights.by_code[WHITE_BISHOP] = weights.by_code[BLACK_BISHOP] = 1;
  weights.by_code[WHITE_ROOK] = weights.by_code[BLACK_ROOK] = 2;
  weights.by_code[WHITE_QUEEN] = weights.by_code[BLACK_QUEEN] = 4;
  return weights;
}

constexpr AttackWeights king_attack_weights = attack_weights();

// The cell of a square name, as a constant.
constexpr int at(char file, int rank) { return (rank + 3) * 16 + (file - 'a' + 4); }

// The alternative scaling's factor in percent, by the other side's pieces;
// 0 where it does not apply (it is at least 20 where it does). Once per
// king: a division the king's shelters share.
inline int shelter_scale(const EvalParams* params, int other_value_sum) {
  if (!params->king_safety_alt || other_value_sum <= params->king_safety_margin) return 0;
  return other_value_sum / (params->king_safety_margin / 100);
}

// The shelter with the alternative scaling and the floor, plus the storm.
inline int shelter_finish(int shelter, int storm, int scale) {
  if (scale != 0 && shelter > 22) shelter = shelter * scale / 100;
  if (shelter == 0) shelter = 11;
  return shelter + storm;
}

} // namespace

int king_attack_weight(int code) { return king_attack_weights.by_code[code]; }

void eval_pieces(const EvalParams* params, const Board* board, const MaterialInfo* material, const PawnInfo* pawns,
                 EvalScore* score) {
  const int* square = board->square;
  const uint64_t occupied = board_occupied(board);
  int opening[2] = {0, 0};
  int endgame[2] = {0, 0};
  for (int c = 0; c < 2; c++) {
    const int other = c ^ 1;
    // Mobility counts the empty cells and the enemy men reached.
    const uint64_t targets = ~board->colour_set[c];
    const int other_king = board->piece_list[other][0];
    const bool enemy_second_rank =
        (pawns->pawn_flags[other] & PAWN_ON_SECOND_RANK) != 0 || (square_rank(other_king) ^ rank_flip[c]) == ROW_EIGHTH;
    const bool enemy_king_flag = (material->side_flags[other] & SIDE_KING_SAFETY) != 0;
    int op = 0;
    int eg = 0;
    // By kind from the sets: the sums do not depend on the order.
    const uint64_t* set = board->piece_set + c; // set[2 * kind]
    for (uint64_t b = set[2 * KIND_KNIGHT]; b != 0; b &= b - 1) {
      const int from64 = set_first(b);
      const int from = sq64_to_sq256[from64];
      const int m = set_count(set_knight[from64] & targets) - 4;
      op += 4 * m;
      eg += 4 * m;
      // Supported from one rank behind on the neighbouring files.
      const int behind = -pawn_step[c];
      const int own_pawn = pawn_code[c];
      const int bonus = outposts.bonus[c][from64];
      const int support = (square[from + behind - 1] == own_pawn) + (square[from + behind + 1] == own_pawn);
      op += support * bonus;
      eg += support * bonus;
    }
    for (uint64_t b = set[2 * KIND_BISHOP]; b != 0; b &= b - 1) {
      const int m = set_count(set_bishop_attacks(set_first(b), occupied) & targets) - 6;
      op += 5 * m;
      eg += 5 * m;
    }
    for (uint64_t b = set[2 * KIND_ROOK]; b != 0; b &= b - 1) {
      const int from64 = set_first(b);
      const int from = sq64_to_sq256[from64];
      const int m = set_count(set_rook_attacks(from64, occupied) & targets) - 7;
      op += 2 * m - 10;
      eg += 4 * m - 10;
      const int x = square_file(from);
      if (board->pawn_files[c][x] == 0) {
        op += 10;
        eg += 10;
        if (board->pawn_files[other][x] == 0) {
          op += 10;
          eg += 10;
        }
        if (enemy_king_flag) {
          const int dx = x - square_file(other_king);
          if (dx >= -1 && dx <= 1) op += 10;
          if (dx == 0) op += 10;
        }
      }
      if ((square_rank(from) ^ rank_flip[c]) == ROW_SEVENTH && enemy_second_rank) {
        op += 20;
        eg += 40;
      }
    }
    for (uint64_t b = set[2 * KIND_QUEEN]; b != 0; b &= b - 1) {
      const int from64 = set_first(b);
      const int from = sq64_to_sq256[from64];
      const int m =
          set_count((set_bishop_attacks(from64, occupied) | set_rook_attacks(from64, occupied)) & targets) - 13;
      op += m;
      eg += 2 * m;
      if ((square_rank(from) ^ rank_flip[c]) == ROW_SEVENTH && enemy_second_rank) {
        op += 10;
        eg += 20;
      }
    }
    opening[c] = op;
    endgame[c] = eg;
  }
  score->opening += (opening[WHITE] - opening[BLACK]) * params->activity_weight / 256;
  score->endgame += (endgame[WHITE] - endgame[BLACK]) * params->activity_weight / 256;
}

int king_shelter(const EvalParams* params, const Board* board, int colour, int king_square, int row_mask,
                 int other_value_sum) {
  int shelter, storm;
  pawn_shelter_storm(board, colour, square_file(king_square), row_mask, &shelter, &storm);
  return shelter_finish(shelter, storm, shelter_scale(params, other_value_sum));
}

int king_shelter_penalty(const EvalParams* params, const Board* board, const PawnInfo* pawns, int colour,
                         int other_value_sum) {
  enum { FILE_B = 1, FILE_G = 6 };
  // A king on its first rank, or castled, reads its terms from the pawn entry.
  const uint8_t* gain = pawns->back_shelter_gain[colour];
  const uint8_t* storm = pawns->back_storm[colour];
  const int scale = shelter_scale(params, other_value_sum);
  auto on_back_rank = [&](int file) {
    return shelter_finish(pawn_bare_shelter(file + 4) - gain[file], storm[file], scale);
  };
  const int king = board->piece_list[colour][0];
  const int row = square_rank(king) ^ rank_flip[colour];
  const int file = square_file(king) - 4;
  const int current =
      row == 4 ? on_back_rank(file) : king_shelter(params, board, colour, king, bits_at_or_above[row], other_value_sum);
  int best = current;
  const int short_right = colour == WHITE ? CASTLE_WHITE_KING : CASTLE_BLACK_KING;
  const int long_right = colour == WHITE ? CASTLE_WHITE_QUEEN : CASTLE_BLACK_QUEEN;
  if (board->castling & short_right) {
    const int value = on_back_rank(FILE_G);
    if (value < best) best = value;
  }
  if (board->castling & long_right) {
    const int value = on_back_rank(FILE_B);
    if (value < best) best = value;
  }
  return (current + best) / 2;
}

int king_attack_penalty(const Board* board, int colour) {
  // The zone offsets keep at most two squares per difference, chosen for a
  // king near rank 1; black's king is looked at in the rank-mirrored frame so
  // that both kings get the same geometry. A piece counts when it reaches one
  // of its zone squares.
  const int flip = colour == WHITE ? 0 : 0xF0;
  const int* square = board->square;
  const uint64_t occupied = board_occupied(board);
  const int king = board->piece_list[colour][0] ^ flip;
  int attackers = 0;
  int weight = 0;
  for (const int* p = board->piece_list[colour ^ 1] + 1; *p != 0; p++) {
    const int from = *p ^ flip;
    const int piece = square[*p];
    const int* offsets = king_zone_steps[king_zone_kind[piece]][king - from + 119];
    if (*offsets == 0) continue;
    uint64_t zone = 0;
    for (; *offsets != 0; offsets++) {
      const int to = from + *offsets;
      if (square_is_on_board(to)) zone |= set_of_square[to ^ flip];
    }
    if (attack_of_piece(piece, sq256_to_sq64[*p], occupied) & zone) {
      attackers++;
      weight += king_attack_weights.by_code[piece];
    }
  }
  return 20 * weight * attack_factor[attackers] / 256;
}

void eval_king(const EvalParams* params, const Board* board, const MaterialInfo* material, const PawnInfo* pawns,
               EvalScore* score) {
  int sum[2] = {0, 0};
  for (int c = 0; c < 2; c++) {
    if ((material->side_flags[c] & SIDE_KING_SAFETY) == 0) continue;
    sum[c] -= king_shelter_penalty(params, board, pawns, c, material->piece_value_sum[c ^ 1]);
    sum[c] -= king_attack_penalty(board, c);
  }
  score->opening += (sum[WHITE] - sum[BLACK]) * params->king_weight / 256;
}

void eval_patterns(const Board* board, EvalScore* score) {
  const int* s = board->square;
  // both goes into the opening and endgame scores, opening into the first alone.
  int both = 0;
  int opening = 0;
  // Bishops trapped behind an enemy pawn.
  if ((s[at('a', 7)] == WHITE_BISHOP && s[at('b', 6)] == BLACK_PAWN) ||
      (s[at('b', 8)] == WHITE_BISHOP && s[at('c', 7)] == BLACK_PAWN))
    both -= 100;
  // The two cases of a wing are joined by an or, so one wing costs 100 at most here even if both
  // hold.
  if ((s[at('h', 7)] == WHITE_BISHOP && s[at('g', 6)] == BLACK_PAWN) ||
      (s[at('g', 8)] == WHITE_BISHOP && s[at('f', 7)] == BLACK_PAWN))
    both -= 100;
  if ((s[at('a', 2)] == BLACK_BISHOP && s[at('b', 3)] == WHITE_PAWN) ||
      (s[at('b', 1)] == BLACK_BISHOP && s[at('c', 2)] == WHITE_PAWN))
    both += 100;
  if ((s[at('h', 2)] == BLACK_BISHOP && s[at('g', 3)] == WHITE_PAWN) ||
      (s[at('g', 1)] == BLACK_BISHOP && s[at('f', 2)] == WHITE_PAWN))
    both += 100;
  if (s[at('a', 6)] == WHITE_BISHOP && s[at('b', 5)] == BLACK_PAWN) both -= 50;
  if (s[at('h', 6)] == WHITE_BISHOP && s[at('g', 5)] == BLACK_PAWN) both -= 50;
  if (s[at('a', 3)] == BLACK_BISHOP && s[at('b', 4)] == WHITE_PAWN) both += 50;
  if (s[at('h', 3)] == BLACK_BISHOP && s[at('g', 4)] == WHITE_PAWN) both += 50;
  // Bishops shut in by a blocked centre pawn.
  if (s[at('d', 2)] == WHITE_PAWN && s[at('d', 3)] != EMPTY && s[at('c', 1)] == WHITE_BISHOP) opening -= 50;
  if (s[at('e', 2)] == WHITE_PAWN && s[at('e', 3)] != EMPTY && s[at('f', 1)] == WHITE_BISHOP) opening -= 50;
  if (s[at('d', 7)] == BLACK_PAWN && s[at('d', 6)] != EMPTY && s[at('c', 8)] == BLACK_BISHOP) opening += 50;
  if (s[at('e', 7)] == BLACK_PAWN && s[at('e', 6)] != EMPTY && s[at('f', 8)] == BLACK_BISHOP) opening += 50;
  // Rooks shut in by their own king.
  if ((s[at('c', 1)] == WHITE_KING || s[at('b', 1)] == WHITE_KING) &&
      (s[at('a', 1)] == WHITE_ROOK || s[at('a', 2)] == WHITE_ROOK || s[at('b', 1)] == WHITE_ROOK))
    opening -= 50;
  // The rook on g1 matters with the king on f1, since a king on g1 occupies that square itself.
  if ((s[at('f', 1)] == WHITE_KING || s[at('g', 1)] == WHITE_KING) &&
      (s[at('h', 1)] == WHITE_ROOK || s[at('h', 2)] == WHITE_ROOK || s[at('g', 1)] == WHITE_ROOK))
    opening -= 50;
  if ((s[at('c', 8)] == BLACK_KING || s[at('b', 8)] == BLACK_KING) &&
      (s[at('a', 8)] == BLACK_ROOK || s[at('a', 7)] == BLACK_ROOK || s[at('b', 8)] == BLACK_ROOK))
    opening += 50;
  if ((s[at('f', 8)] == BLACK_KING || s[at('g', 8)] == BLACK_KING) &&
      (s[at('h', 8)] == BLACK_ROOK || s[at('h', 7)] == BLACK_ROOK || s[at('g', 8)] == BLACK_ROOK))
    opening += 50;
  // Pattern values are added as they stand, without an activity or king-safety weight.
  score->opening += both + opening;
  score->endgame += both;
}
