// Drawish endings: scale limits inside the evaluation and dead draws for the
// search. The rules look at a list normalised so that the pawn side plays up
// the board with its pawn on files a to d.
#include "eval/recog.h"

#include "board/attack.h"
#include "board/tables.h"

namespace {

// Files and rows both run from 4 to 11 on a board 16 squares wide, so a1 is 0x44 and a8 is 0xB4.
// The bare row numbers in the rules below count the same way: row 9 is the sixth rank, row 11 the
// eighth.
enum { FILE_A = 4, FILE_B, FILE_C, FILE_D, FILE_E, FILE_F, FILE_G, FILE_H };

constexpr int at(char file, int rank) { return (rank + 3) * 16 + (file - 'a' + 4); }

// Two squares have the same colour exactly when their parities are equal. A mirror flips the
// parity of every square alike, so comparisons still hold on a normalised list.
inline int parity(int square) { return (square_rank(square) + square_file(square)) & 1; }
// The xor works because opposite edges add up to 15: file 4 becomes 11, and likewise for rows in
// mirror_ranks.
inline int mirror_files(int square) { return square ^ 0x0F; }
inline int mirror_ranks(int square) { return square ^ 0xF0; }
inline int queening_square(int pawn) { return at('a', 8) - FILE_A + square_file(pawn); }

// Does the bishop reach a square on the pawn's path? Only blocker stops it.
bool bishop_stops_pawn(int pawn, int bishop, int blocker) {
  // The path runs from the square ahead of the pawn up to and including the queening square. The
  // pawn itself need not be tested as a blocker, since a diagonal meets its file only once.
  for (int x = pawn + 16; square_rank(x) <= 11; x += 16) {
    if (bishop == x) return true;
    // The step leads from the bishop towards x. It is 0 when no line joins them, and the mask then
    // drops the lines a bishop cannot use.
    const int step = delta_line_step_at(x - bishop);
    if (step == 0 || (step_mask_at(step) & PIECE_BISHOP_FLAG) == 0) continue;
    int t = bishop + step;
    while (t != x && t != blocker) t += step;
    if (t == x) return true;
  }
  return false;
}

// Men on the board in the ending a recognizer id names. A false hit in the
// material table can hand a board another ending's id; a rule then reads only
// a list as long as it expects, or does not run.
int recog_men(int id) {
  switch (id) {
  case RECOG_KK: return 2;
  case RECOG_KBK:
  case RECOG_KKB:
  case RECOG_KNK:
  case RECOG_KKN:
  case RECOG_KPK:
  case RECOG_KKP: return 3;
  case RECOG_KRPKR:
  case RECOG_KRKRP:
  case RECOG_KBPKB:
  case RECOG_KBKBP: return 5;
  default: return 4;
  }
}

} // namespace

bool has_bishop_on_colour(const Board* board, int square, int colour) {
  // Starts at index 1 because the king holds index 0 of the piece list.
  for (const int* p = board->piece_list[colour] + 1; *p != 0; p++) {
    if (piece_to_kind[board->square[*p]] == KIND_BISHOP && parity(*p) == parity(square)) return true;
  }
  return false;
}

void recog_squares(int* list, const Board* board, int side) {
  int n = 0;
  const int* groups[4] = {board->piece_list[side], board->pawn_list[side], board->piece_list[side ^ 1],
                          board->pawn_list[side ^ 1]};
  for (const int* group : groups) {
    // Stopping at RECOG_LIST_SIZE - 1 men leaves room for the closing 0.
    for (const int* p = group; *p != 0 && n < RECOG_LIST_SIZE - 1; p++) list[n++] = *p;
  }
  list[n] = 0;
  const int first_pawn = board->pawn_list[side][0];
  // The test uses the pawn's real square, which is fine as the rank mirror does not change files.
  // A black pawn on g2 (0x5A) becomes b2 (0x55) here and b7 (0xA5) after the rank mirror.
  if (first_pawn != 0 && square_file(first_pawn) >= FILE_E) {
    for (int i = 0; i < n; i++) list[i] = mirror_files(list[i]);
  }
  if (side == BLACK) {
    for (int i = 0; i < n; i++) list[i] = mirror_ranks(list[i]);
  }
}

// Here defender is the king on the queen's side. The rule asks whether it is too far from the
// queening square to help: need is the largest distance at which it still does. Only pawns on a7
// and c7 qualify, which after mirroring covers h7 and f7 too.
bool draw_kqkp(const int* list, int defender_to_move) {
  const int king = list[0], pawn = list[1], defender = list[2], queen = list[3];
  int need;
  if (pawn == at('a', 7)) {
    // With the defender to move, a king on b8 draws if the other king is at least 5 from a8. With
    // the pawn's side to move, 4 is enough.
    if (king == at('b', 7) || king == at('b', 8)) {
      need = defender_to_move ? 4 : 3;
    } else if (king == at('a', 8) || king == at('c', 7) || king == at('c', 8)) {
      if (king != at('a', 8) && queen == at('a', 8)) return false;
      if (defender_to_move && square_file(queen) != FILE_B) return false;
      need = 4;
    } else {
      return false;
    }
    return need < distance_between(defender, at('a', 8));
  }
  if (pawn == at('c', 7)) {
    // With the queen on h7 the step is -1, so the shielded square is b7, and a king there raises
    // need by one. If no line joins queen and pawn, the step is 0 and this is the pawn's own
    // square, which no king can match.
    const int behind = pawn + delta_line_step_at(pawn - queen); // the pawn shields this square
    if (king == at('c', 8)) {
      need = defender_to_move ? 5 : 4;
    } else if (king == at('b', 7) || king == at('b', 8)) {
      need = (king == behind ? 4 : 3) - (defender_to_move ? 0 : 1);
    } else if (king == at('d', 7) || king == at('d', 8)) {
      need = (king == behind ? 5 : 4) - (defender_to_move ? 0 : 1);
    } else if (king == at('a', 7) || king == at('a', 8)) {
      if (queen == at('c', 8)) return false;
      if (defender_to_move && square_file(queen) != FILE_B) return false;
      need = 3;
    } else if (king == at('e', 7) || king == at('e', 8)) {
      if (queen == at('c', 8)) return false;
      if (defender_to_move && square_file(queen) != FILE_D) return false;
      need = 4;
    } else {
      return false;
    }
    return need < distance_between(defender, at('c', 8));
  }
  return false;
}

// A race count: tempo estimates the moves the pawn's side needs to queen and clear the way, and
// the ending is drawn if the rook's king is farther than that from the queening square.
bool draw_krkp(const int* list, int defender_to_move) {
  const int king = list[0], pawn = list[1], defender = list[2], rook = list[3];
  const int queening = queening_square(pawn);
  const int escort = distance_between(pawn, king);
  if (escort == 2) {
    // At distance 2 with at most one row between them, king and pawn are exactly two files apart,
    // so the mean below is the file between them. With the rook's side to move, the rook must
    // stand on that file.
    const int rows = square_rank(king) - square_rank(pawn);
    if (rows > 1 || rows < -1) return false;
    if (defender_to_move && square_file(rook) != (square_file(king) + square_file(pawn)) / 2) return false;
  } else if (escort != 1) {
    return false;
  }
  // Pawn c5, king b5, rook h1, other king h3: 3 + 3 is 6, less one for the rook's place and one if
  // the pawn's side moves, giving 4. That is below the distance 5 from h3 to c8, so it is a draw.
  // With the rook's side to move it is 5 against 5, and no draw.
  int tempo = distance_between(queening, king) + distance_between(queening, pawn) + (king == queening ? 1 : 0);
  // A king right in front of its pawn must spend a move stepping aside; on the a file the rule
  // gives up instead.
  if (king == pawn + 16) {
    if (square_file(pawn) == FILE_A) return false;
    tempo++;
  }
  if (square_file(rook) != square_file(pawn) && square_rank(rook) != 11) tempo--;
  if (!defender_to_move) tempo--;
  return tempo < distance_between(queening, defender);
}

bool draw_krpkr(const int* list) {
  const int king = list[0], rook = list[1], pawn = list[2], defender = list[3], defending_rook = list[4];
  const int queening = queening_square(pawn);
  if (defender == queening) return square_file(defending_rook) > square_file(pawn);
  if (square_file(defender) == square_file(pawn) && square_rank(defender) > square_rank(pawn)) return true;
  // The pawn is on the seventh with its own rook in front of it, and the defending rook holds the
  // file. The farther the pawn's king is from the pawn, the less the defending rook's row matters:
  // distance 2 needs it on the third rank or lower, while 3 or more accepts any row.
  if (rook == queening && square_rank(pawn) == ROW_SEVENTH && (defender == at('g', 7) || defender == at('h', 7)) &&
      square_file(defending_rook) == square_file(pawn)) {
    const int escort = distance_between(pawn, king);
    if (escort > 1 && square_rank(defending_rook) <= 6) return true;
    if (escort > 2 && square_rank(defending_rook) >= 7) return true;
  }
  return false;
}

bool draw_kbkp(const int* list) { return bishop_stops_pawn(list[1], list[3], list[2]); }

bool draw_knkp(const int* list) {
  const int pawn = list[1], knight = list[3];
  // For a rook pawn the corner does not count as a stopping square, so an a7 pawn leaves the loop
  // nothing to test and gives no draw.
  const int last_row = square_file(pawn) == FILE_A ? 10 : 11;
  for (int x = pawn + 16; square_rank(x) <= last_row; x += 16) {
    if (knight == x || (delta_mask_at(x - knight) & PIECE_KNIGHT_FLAG)) return true;
  }
  return false;
}

bool draw_knpk(const int* list) { return list[2] == at('a', 7) && distance_between(list[3], at('a', 8)) <= 1; }

bool draw_kbpkb(const int* list) {
  const int bishop = list[1], pawn = list[2], defender = list[3], defending_bishop = list[4];
  // Bishops on the same colour could contest the blocking square, so only opposite colours go on
  // to the path test.
  if (parity(bishop) == parity(defending_bishop)) return false;
  return bishop_stops_pawn(pawn, defending_bishop, defender);
}

bool draw_kbpk(int pawn, int bishop, int defender) {
  return square_file(pawn) == FILE_A && distance_between(defender, at('a', 8)) <= 1 &&
         parity(bishop) != parity(at('a', 8));
}

bool draw_kpk(int pawn, int king, int defender, int defender_to_move) {
  const int row = square_rank(pawn);
  // Directly in front of the pawn the defender draws up to the sixth rank. On the seventh it
  // depends on the move: with pawn e7, king d6 and defender e8, the pawn's side to move must give
  // stalemate or lose the pawn, but with the defender to move it has to give way.
  if (defender == pawn + 16) {
    if (row <= 9) return true;
    const bool king_behind = king == pawn - 15 || king == pawn - 17;
    if (defender_to_move && !king_behind) return true;
    if (!defender_to_move && king_behind) return true;
  } else if (defender == pawn + 32) {
    // The exception is a pawn on the sixth with its king beside it and the move: with pawn e6,
    // king d6 and defender e8, e7 wins.
    if (row <= 8 || defender_to_move || (king != pawn - 1 && king != pawn + 1)) return true;
  } else if (king == pawn - 1 || king == pawn + 1) {
    // The defender has the opposition: it stands two rows in front of the king and the other side
    // must move.
    if (defender == king + 32 && !defender_to_move) return true;
  } else if ((king == pawn + 15 || king == pawn + 16 || king == pawn + 17) && row <= 7) {
    if (defender == king + 32 && !defender_to_move) return true;
  }
  if (square_file(pawn) == FILE_A) {
    if (distance_between(defender, at('a', 8)) <= 1) return true;
    // The pawn's king is shut in on the a file. The defender on the c file must be above the
    // pawn's row, and one row higher still against a pawn on a2, which may advance two squares.
    if (square_file(king) == FILE_A && square_file(defender) == FILE_C &&
        square_rank(defender) > row + (row == 5 ? 1 : 0)) {
      return true;
    }
  }
  return false;
}

// The first part works from the material flags and lowers only the side with the pawns. The second
// runs one exact-material rule on a normalised list, and a draw there sets both sides to 1.
void eval_draw(const Board* board, const MaterialInfo* material, const PawnInfo* pawns, int scale[2]) {
  for (int c = 0; c < 2; c++) {
    const int flags = material->side_flags[c];
    if ((flags & (SIDE_PAWNS_BISHOP | SIDE_PAWNS_BISHOP_OPP | SIDE_KNIGHT_PAWN)) == 0) continue;
    const int other_king = board->piece_list[c ^ 1][0];
    const int other_row = square_rank(other_king) ^ rank_flip[c];
    const int lead = pawns->single_file_pawn[c]; // relative square
    // A rook pawn whose corner the defending king holds, without a bishop for that corner.
    if ((flags & SIDE_PAWNS_BISHOP) && lead != 0 && (square_file(lead) == FILE_A || square_file(lead) == FILE_H)) {
      // The flip turns row 11 into the queening row of colour c, giving a real board square that
      // can be compared with the unflipped king and bishops.
      const int corner = (11 ^ rank_flip[c]) << 4 | square_file(lead);
      if (distance_between(other_king, corner) <= 1 && !has_bishop_on_colour(board, corner, c)) scale[c] = 0;
    }
    // The defending king blocks the pawn group's file on a square the bishop cannot attack.
    if ((flags & SIDE_PAWNS_BISHOP_OPP) && lead != 0) {
      // Both rows are relative to colour c, so greater means further up the pawn's path for either
      // side.
      if (square_file(other_king) == square_file(lead) && other_row > square_rank(lead) &&
          !has_bishop_on_colour(board, other_king, c)) {
        scale[c] = 1;
      }
    }
    // The defending king in front of a knight's pawn that has not reached the seventh.
    if (flags & SIDE_KNIGHT_PAWN) {
      const int pawn = board->pawn_list[c][0];
      const int row = square_rank(pawn) ^ rank_flip[c];
      if (square_file(other_king) == square_file(pawn) && other_row > row && row <= 9) scale[c] = 1;
    }
  }

  // Must come before the rules, which index the list by fixed places and would otherwise read the
  // wrong men.
  if (board->total_count != recog_men(material->recognizer)) return;
  int list[RECOG_LIST_SIZE] = {0};
  bool draw = false;
  switch (material->recognizer) {
  case RECOG_KQKP:
  case RECOG_KPKQ: {
    // side is the one with the pawn. The names put white's men first, so KPKQ means a white pawn.
    const int side = material->recognizer == RECOG_KPKQ ? WHITE : BLACK;
    recog_squares(list, board, side);
    draw = draw_kqkp(list, board->side_to_move != side);
    break;
  }
  case RECOG_KRKP:
  case RECOG_KPKR: {
    const int side = material->recognizer == RECOG_KPKR ? WHITE : BLACK;
    recog_squares(list, board, side);
    draw = draw_krkp(list, board->side_to_move != side);
    break;
  }
  case RECOG_KBKP:
  case RECOG_KPKB:
    recog_squares(list, board, material->recognizer == RECOG_KPKB ? WHITE : BLACK);
    draw = draw_kbkp(list);
    break;
  case RECOG_KNKP:
  case RECOG_KPKN:
    recog_squares(list, board, material->recognizer == RECOG_KPKN ? WHITE : BLACK);
    draw = draw_knkp(list);
    break;
  case RECOG_KNPK:
  case RECOG_KKNP:
    recog_squares(list, board, material->recognizer == RECOG_KNPK ? WHITE : BLACK);
    draw = draw_knpk(list);
    break;
  case RECOG_KRPKR:
  case RECOG_KRKRP:
    recog_squares(list, board, material->recognizer == RECOG_KRPKR ? WHITE : BLACK);
    draw = draw_krpkr(list);
    break;
  case RECOG_KBPKB:
  case RECOG_KBKBP:
    recog_squares(list, board, material->recognizer == RECOG_KBPKB ? WHITE : BLACK);
    draw = draw_kbpkb(list);
    break;
  default: break;
  }
  if (draw) {
    scale[WHITE] = 1;
    scale[BLACK] = 1;
  }
}

// The material entry says whether the signature can be a dead draw at all, and the squares are
// read only for endings where they decide. Bare kings and a lone minor piece are drawn wherever
// they stand.
bool recog_draw(const MaterialTable* materials, const EvalParams* params, const Board* board) {
  MaterialInfo info;
  material_probe(materials, params, &info, board);
  if ((info.info_flags & MATERIAL_RECOG_DRAW) == 0) return false;
  if (board->total_count != recog_men(info.recognizer)) return false;
  int list[RECOG_LIST_SIZE] = {0};
  switch (info.recognizer) {
  case RECOG_KK:
  case RECOG_KBK:
  case RECOG_KKB:
  case RECOG_KNK:
  case RECOG_KKN: return true;
  case RECOG_KPK:
  case RECOG_KKP: {
    const int side = info.recognizer == RECOG_KPK ? WHITE : BLACK;
    // K, P, D
    recog_squares(list, board, side);
    // The list order is king, pawn, defender, while the rule takes the pawn first.
    return draw_kpk(list[1], list[0], list[2], board->side_to_move != side);
  }
  // Each side's bishop directly follows its king, so index 1 is the bishop.
  case RECOG_KBKB: return parity(board->piece_list[WHITE][1]) == parity(board->piece_list[BLACK][1]);
  case RECOG_KBPK:
  case RECOG_KKBP: {
    const int side = info.recognizer == RECOG_KBPK ? WHITE : BLACK;
    // K, B, P, D
    recog_squares(list, board, side);
    return draw_kbpk(list[2], list[1], list[3]);
  }
  default: return false;
  }
}
