// The material table: balance, phase, scale factors, flags and recognizer ids
// per material configuration.
#include "eval/material.h"

#include <cerrno>
#include <cstring>

#include "base/util.h"
#include "board/tables.h"
#include "eval/eval.h"

namespace {

// Men of one colour, by kind.
struct SideCount {
  // Kings are not counted, so a bare king has all five at zero.
  int p, n, b, r, q;
  int minors() const { return n + b; }
  int majors() const { return r + 2 * q; }
  // The same units as the phase: a minor is 1, a rook 2, a queen 4.
  int weight() const { return n + b + 2 * r + 4 * q; }
  int pieces() const { return n + b + r + q; }
  int units() const { return p + pieces(); }
  // Leaves pawns out; material_compute adds them to the balance at 100 each.
  int value_sum() const { return 325 * (n + b) + 500 * r + 1000 * q; }
  // Packed for the recognizer table: four bits per kind, pawns lowest.
  int signature() const { return p | n << 4 | b << 8 | r << 12 | q << 16; }
};

// Must pack exactly as SideCount::signature does, or no row would match. Rook and pawn give 1 | 1
// << 12 = 4097.
constexpr int sig(int p, int n, int b, int r, int q) { return p | n << 4 | b << 8 | r << 12 | q << 16; }
constexpr int S_NONE = sig(0, 0, 0, 0, 0);
constexpr int S_P = sig(1, 0, 0, 0, 0);
constexpr int S_N = sig(0, 1, 0, 0, 0);
constexpr int S_B = sig(0, 0, 1, 0, 0);
constexpr int S_R = sig(0, 0, 0, 1, 0);
constexpr int S_Q = sig(0, 0, 0, 0, 1);
constexpr int S_NP = sig(1, 1, 0, 0, 0);
constexpr int S_BP = sig(1, 0, 1, 0, 0);
constexpr int S_RP = sig(1, 0, 0, 1, 0);

struct RecognizerRow {
  int white, black, id;
};

// The lookup does not mirror colours, so an unequal ending needs a row for each colouring, each
// with its own id.
const RecognizerRow recognizer_rows[] = {
    {S_NONE, S_NONE, RECOG_KK}, {S_B, S_NONE, RECOG_KBK},   {S_NONE, S_B, RECOG_KKB},   {S_N, S_NONE, RECOG_KNK},
    {S_NONE, S_N, RECOG_KKN},   {S_P, S_NONE, RECOG_KPK},   {S_NONE, S_P, RECOG_KKP},   {S_Q, S_Q, RECOG_KQKQ},
    {S_Q, S_P, RECOG_KQKP},     {S_P, S_Q, RECOG_KPKQ},     {S_R, S_R, RECOG_KRKR},     {S_R, S_P, RECOG_KRKP},
    {S_P, S_R, RECOG_KPKR},     {S_B, S_B, RECOG_KBKB},     {S_B, S_P, RECOG_KBKP},     {S_P, S_B, RECOG_KPKB},
    {S_BP, S_NONE, RECOG_KBPK}, {S_NONE, S_BP, RECOG_KKBP}, {S_N, S_N, RECOG_KNKN},     {S_N, S_P, RECOG_KNKP},
    {S_P, S_N, RECOG_KPKN},     {S_NP, S_NONE, RECOG_KNPK}, {S_NONE, S_NP, RECOG_KKNP}, {S_RP, S_R, RECOG_KRPKR},
    {S_R, S_RP, RECOG_KRKRP},   {S_BP, S_B, RECOG_KBPKB},   {S_B, S_BP, RECOG_KBKBP},
};

int find_recognizer(const SideCount& white, const SideCount& black) {
  // No row has more than two men beside the king on a side, so larger configurations skip the
  // scan.
  if (white.units() > 2 || black.units() > 2) return RECOG_NONE;
  const int w = white.signature();
  const int b = black.signature();
  for (const RecognizerRow& row : recognizer_rows) {
    if (row.white == w && row.black == b) return row.id;
  }
  return RECOG_NONE;
}

// Flags for side s against opponent o. They are independent tests, so several can be set together.
int side_flags(const SideCount& s, const SideCount& o) {
  int flags = 0;
  if (s.n == 0 && s.r == 0 && s.q == 0) {
    // Bishops are optional here: pawns alone qualify too.
    if (s.p > 0) flags |= SIDE_PAWNS_BISHOP;
    if (s.b <= 1 && s.p > 0 && o.pieces() > 0) flags |= SIDE_PAWNS_BISHOP_OPP;
  }
  if (s.n == 1 && s.p == 1 && s.b == 0 && s.r == 0 && s.q == 0 && o.pieces() > 0) flags |= SIDE_KNIGHT_PAWN;
  // The flag goes to the side facing the queen, not to its owner. The queen is among the pieces
  // counted, so she needs at least one companion; pawns do not count.
  if (o.q > 0 && o.pieces() >= 2) flags |= SIDE_KING_SAFETY;
  return flags;
}

// How much of an advantage side s may keep, in sixteenths: 16 is all, 0 none. Cases are split by
// the pawns of s, and the order of the returns matters, as later tests assume that earlier ones
// failed.
int side_scale(const SideCount& s, const SideCount& o) {
  const int diff = s.weight() - o.weight();
  const bool weak_pieces = s.weight() == 1 || (s.weight() == 2 && s.n == 2); // one minor, or two knights
  if (s.p >= 2) return 16;
  if (s.p == 1) {
    if (o.minors() > 0) {
      if (weak_pieces) return 4;
      // Being level is not enough here: rook and pawn against a bishop has diff 1 and gets 16,
      // against rook and bishop diff -1 and gets 8.
      return diff > 0 || s.majors() > 2 ? 16 : 8;
    }
    if (o.r == 0) return 16;
    if (weak_pieces) return 4;
    // Without enemy minors a level count suffices: rook and pawn against rook has diff 0 and gets
    // 16.
    return diff >= 0 || s.majors() > 2 ? 16 : 8;
  }
  if (s.weight() == 1) return 0;
  // Two knights without pawns keep one sixteenth when the opponent has pawns and no pieces,
  // otherwise nothing.
  if (s.weight() == 2 && s.n == 2) return o.weight() == 0 && o.p > 0 ? 1 : 0;
  if (s.weight() == 2 && s.b == 2 && o.n == 1 && o.weight() == 1) return 8;
  // A pawnless side needs a lead of more than one unit: a rook against a bare king has diff 2 and
  // gets 16, against a bishop diff 1 and gets 2. A bare king also ends here with 2.
  return diff > 1 || s.majors() > 2 ? 16 : 2;
}

// The stored scores are 16 bits wide: saturate rather than wrap.
int16_t to_int16(int value) {
  if (value > 32767) return 32767;
  // The lower bound mirrors the upper one, so swapping colours still only changes the sign.
  if (value < -32767) return -32767;
  return (int16_t)value;
}

// Indexed by recognizer id, so the order must follow the RECOG values.
const char* const recognizer_names[RECOG_COUNT] = {
    "none", "KK",   "KBK",  "KKB",  "KNK",  "KKN",  "KPK",  "KKP",  "KQKQ", "KQKP", "KPKQ",  "KRKR",  "KRKP",  "KPKR",
    "KBKB", "KBKP", "KPKB", "KBPK", "KKBP", "KNKN", "KNKP", "KPKN", "KNPK", "KKNP", "KRPKR", "KRKRP", "KBPKB", "KBKBP",
};

} // namespace

const char* material_recognizer_name(int id) { return id >= 0 && id < RECOG_COUNT ? recognizer_names[id] : "?"; }

// Derives everything from the piece counts alone, never from squares, so one result serves every
// position with the same material. The recognizer is found first because the draw flag and the
// scale override below depend on it.
void material_compute(const EvalParams* params, MaterialInfo* info, const Board* board) {
  const int* kc = board->kind_count;
  SideCount side[2];
  for (int c = 0; c < 2; c++) {
    // Each kind takes two neighbouring counts, white's then black's: pawns at 0 and 1, knights at
    // 2 and 3.
    side[c].p = kc[0 + c];
    side[c].n = kc[2 + c];
    side[c].b = kc[4 + c];
    side[c].r = kc[6 + c];
    side[c].q = kc[8 + c];
  }
  const SideCount& white = side[WHITE];
  const SideCount& black = side[BLACK];

  // The flags below are OR-ed in and need a zero start. This also wipes key_check, which
  // eval_cache_probe sets only after computing.
  std::memset(info, 0, sizeof(*info));
  info->recognizer = (uint8_t)find_recognizer(white, black);

  // 1. May the search call a recognized ending a draw?
  const int id = info->recognizer;
  if (white.p + black.p + white.r + black.r + white.q + black.q > 0) {
    if (id == RECOG_KPK || id == RECOG_KKP || id == RECOG_KBPK || id == RECOG_KKBP) {
      info->info_flags |= MATERIAL_RECOG_DRAW;
    }
  } else if (white.minors() + black.minors() <= 1 || id == RECOG_KBKB) {
    info->info_flags |= MATERIAL_RECOG_DRAW;
  }

  // 2. Opposite-coloured bishop candidate; the driver checks the squares.
  if (white.b == 1 && black.b == 1 && white.n + white.r + white.q == 0 && black.n + black.r + black.q == 0 &&
      white.p - black.p <= 2 && black.p - white.p <= 2) {
    info->info_flags |= MATERIAL_OPPOSITE_BISHOPS;
  }

  for (int c = 0; c < 2; c++) {
    info->side_flags[c] = (uint8_t)side_flags(side[c], side[c ^ 1]);
    info->scale[c] = (uint8_t)side_scale(side[c], side[c ^ 1]);
    info->piece_value_sum[c] = side[c].value_sum();
  }
  // side_scale would give 2 to both sides here. Zeros let eval_full return a draw early.
  if (id == RECOG_KQKQ || id == RECOG_KRKR) {
    info->scale[WHITE] = 0;
    info->scale[BLACK] = 0;
  }

  // 3. Phase from the pieces left: minors count 1, rooks 2, queens 4 of 24.
  int units = 24 - white.minors() - black.minors() - 2 * (white.r + black.r) - 4 * (white.q + black.q);
  // Promotions can push the count below zero: a third queen beside all the original pieces gives
  // -4.
  if (units < 0) units = 0;
  // Adding 12, half the divisor, rounds to nearest: 4 units give 1036 / 24 = 43. No pieces at all
  // give 256.
  info->phase = (int16_t)((units * 256 + 12) / 24);

  // 4. Balance, exchange bonus for the side with more pieces and more piece
  // value, bishop pair.
  const int balance = info->piece_value_sum[WHITE] + 100 * white.p - info->piece_value_sum[BLACK] - 100 * black.p;
  int opening = balance;
  int endgame = balance;
  // Both conditions must hold. Bishop and knight against a rook, 650 to 500, earn the bonus; rook
  // and bishop against a queen, 825 to 1000, do not, and neither does the queen.
  if (white.pieces() > black.pieces() && info->piece_value_sum[WHITE] > info->piece_value_sum[BLACK]) {
    opening += params->exchange_opening;
    endgame += params->exchange_endgame;
  } else if (black.pieces() > white.pieces() && info->piece_value_sum[BLACK] > info->piece_value_sum[WHITE]) {
    opening -= params->exchange_opening;
    endgame -= params->exchange_endgame;
  }
  if (white.b >= 2) {
    opening += 50;
    endgame += 50;
  }
  if (black.b >= 2) {
    opening -= 50;
    endgame -= 50;
  }
  // The weight is in 256ths and covers the bonuses too: 350 at weight 128 is stored as 175.
  info->opening_score = to_int16(opening * params->material_weight / 256);
  info->endgame_score = to_int16(endgame * params->material_weight / 256);
}
