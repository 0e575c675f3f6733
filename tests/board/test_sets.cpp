// The square sets beside the mailbox: kept by make and unmake, checked by the
// board check, and giving the answers the mailbox walks give (attacks, pins,
// generation orders, quiet checks, checking moves, exchanges, king-zone
// reach) on seeded random play-outs from the test positions, Chess960 ones
// among them (castling with the king and rook on each other's squares).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/legal.h"
#include "board/movegen.h"
#include "board/see.h"
#include "board/sets.h"
#include "board/tables.h"
#include "board_setup.h"
#include "eval/eval.h"
#include "eval/pieces.h"

namespace {

// Answers board questions twice, once through the engine and once by stepping cell by cell over
// board->square, and demands equal results. The walk functions build on one another: walk_stop
// serves pins, quiet checks and exchanges, while walk_reaches_from serves attacks, checks and the
// collecting of attackers. expect_mailbox_answers compares both sides at one position; the
// play-out test calls it before every random move, then takes all moves back and compares the
// board with a copy of the start. The other tests need no play-out: sliding attacks, bit counts,
// and board_verify on a copy with one bit flipped.
class Sets : public ::testing::Test {
 protected:
  // The slide test builds no board, so this call is its only engine set-up; board_from repeats it
  // for the tests that do build one.
  static void SetUpTestSuite() { board_tests_init(); }
};

// ---- Oracles: ray walks on the mailbox, as the engine answered before the sets.

// Whether the man on `from` would reach `to` from `at` (the cell `from` still
// occupied).
bool walk_reaches_from(const Board* board, int from, int at, int to) {
  const int piece = board->square[from];
  if (piece & PIECE_PAWN_FLAGS) {
    const int colour = (piece & PIECE_WHITE_FLAG) ? WHITE : BLACK;
    return to == at + pawn_step[colour] - 1 || to == at + pawn_step[colour] + 1;
  }
  for (const int* step = piece_step_list[piece]; *step != 0; step++) {
    int t = at + *step;
    // `t != to` is tested before the cell, so the target counts as reached whether it is empty or
    // holds a man. Cells outside the board must read as something other than EMPTY, or the walk
    // would not end.
    if (piece & PIECE_SLIDER_FLAGS) {
      while (t != to && board->square[t] == EMPTY) t += *step;
    }
    if (t == to) return true;
  }
  return false;
}

bool walk_reaches(const Board* board, int from, int to) { return walk_reaches_from(board, from, from, to); }

bool walk_attacked(const Board* board, int square, int colour) {
  for (const int* f = board->piece_list[colour]; *f != 0; f++) {
    if (walk_reaches(board, *f, square)) return true;
  }
  for (const int* f = board->pawn_list[colour]; *f != 0; f++) {
    if (walk_reaches(board, *f, square)) return true;
  }
  return false;
}

// The first occupied cell from `from` along `step`.
int walk_stop(const Board* board, int from, int step) {
  int t = from + step;
  while (board->square[t] == EMPTY) t += step;
  return t;
}

// `colour` names the owner of the king, not of the man on `square`. Asked with the opponent's
// colour, the same test finds a man that shields the enemy king from its own slider, which is how
// expect_mailbox_answers detects discovered checks.
bool walk_pinned(const Board* board, int square, int colour) {
  const int king = board->piece_list[colour][0];
  const int step = delta_line_step_at(king - square);
  if (step == 0 || walk_stop(board, square, step) != king) return false;
  const int piece = board->square[walk_stop(board, square, -step)];
  return (piece & colour_flag(colour ^ 1)) != 0 && (piece & step_mask_at(step)) != 0;
}

void add(std::vector<Move>* moves, int from, int to, int flags = 0) {
  moves->push_back(move_make_flags(from, to, flags));
}

void add_pawn(std::vector<Move>* moves, int from, int to) {
  if (!promotion_square[to]) return add(moves, from, to);
  // This order is part of the expected result, since the move vectors are compared element by
  // element.
  for (int flags : {MOVE_PROMOTE_QUEEN, MOVE_PROMOTE_KNIGHT, MOVE_PROMOTE_ROOK, MOVE_PROMOTE_BISHOP})
    add(moves, from, to, flags);
}

// Pieces by list order and step order, each line walked outward; then pawns.
std::vector<Move> walk_moves(const Board* board, bool quiet, bool captures) {
  std::vector<Move> moves;
  const int me = board->side_to_move;
  const int* sq = board->square;
  const int opp_flag = colour_flag(me ^ 1);
  for (const int* f = board->piece_list[me]; *f != 0; f++) {
    const int from = *f;
    for (const int* step = piece_step_list[sq[from]]; *step != 0; step++) {
      int to = from + *step;
      if (sq[from] & PIECE_SLIDER_FLAGS) {
        for (; sq[to] == EMPTY; to += *step) {
          if (quiet) add(&moves, from, to);
        }
      } else if (sq[to] == EMPTY) {
        if (quiet) add(&moves, from, to);
        continue;
      }
      if (captures && (sq[to] & opp_flag)) add(&moves, from, to);
    }
  }
  const int s = pawn_step[me];
  for (const int* f = board->pawn_list[me]; *f != 0; f++) {
    const int from = *f;
    // Ranks are numbered 4 to 11, and the flip turns them to the mover's view: 5 is the pawn's
    // home rank, 10 the last one before promotion.
    const int row = square_rank(from) ^ rank_flip[me];
    if (captures && (sq[from + s - 1] & opp_flag)) add_pawn(&moves, from, from + s - 1);
    if (captures && (sq[from + s + 1] & opp_flag)) add_pawn(&moves, from, from + s + 1);
    if (sq[from + s] != EMPTY) continue;
    // A push that promotes is listed with the captures, so the capture list and the quiet list
    // never share a move.
    if (row == 10 ? captures : quiet) add_pawn(&moves, from, from + s);
    if (quiet && row == 5 && sq[from + 2 * s] == EMPTY) add(&moves, from, from + 2 * s);
  }
  return moves;
}

// The quiet-check generator as it walked the mailbox.
std::vector<Move> walk_quiet_checks(const Board* board) {
  std::vector<Move> moves;
  const int me = board->side_to_move;
  const int s = pawn_step[me];
  const int* sq = board->square;
  const int king = board->piece_list[me ^ 1][0];
  const int* pieces = board->piece_list[me];
  // Holds the men whose departure opens a line: the first man met from an own slider towards the
  // king must be own, and the next must be that king. The own king can be such a man, though never
  // the slider, as the loop starts past entry 0.
  std::vector<int> candidates;
  for (const int* f = pieces + 1; *f != 0; f++) {
    if ((delta_mask_at(king - *f) & sq[*f]) == 0) continue;
    const int d = delta_line_step_at(king - *f);
    if (d == 0) continue;
    const int b = walk_stop(board, *f, d);
    if ((sq[b] & colour_flag(me)) && walk_stop(board, b, d) == king) candidates.push_back(b);
  }
  for (const int from : candidates) {
    const int piece = sq[from];
    const int line = delta_line_step_at(from - king);
    if (piece & PIECE_PAWN_FLAGS) {
      const int row = square_rank(from) ^ rank_flip[me];
      if (row == 10) continue;
      // A file crosses a diagonal or a rank in one square, so once the single push has left the
      // line, the double push has too and needs no test of its own. On the king's own file neither
      // push opens anything.
      if (sq[from + s] == EMPTY && delta_line_step_at(from + s - king) != line) {
        add(&moves, from, from + s);
        if (row == 5 && sq[from + 2 * s] == EMPTY) add(&moves, from, from + 2 * s);
      }
      continue;
    }
    for (const int* step = piece_step_list[piece]; *step != 0; step++) {
      // Sliders need no line test: one that could move along the line would already attack the
      // enemy king with its own side to move. Among the others, only the king can step along the
      // line and go on shielding.
      if (piece & PIECE_SLIDER_FLAGS) {
        for (int to = from + *step; sq[to] == EMPTY; to += *step) add(&moves, from, to);
      } else if (sq[from + *step] == EMPTY && delta_line_step_at(from + *step - king) != line) {
        add(&moves, from, from + *step);
      }
    }
  }
  for (const int* f = pieces + 1; *f != 0; f++) {
    const int from = *f;
    bool candidate = false;
    for (const int c : candidates) candidate |= c == from;
    if (candidate) continue;
    const int piece = sq[from];
    for (const int* step = piece_step_list[piece]; *step != 0; step++) {
      for (int to = from + *step; sq[to] == EMPTY; to += *step) {
        if (attack_reaches(board, piece, to, king)) add(&moves, from, to);
        if ((piece & PIECE_SLIDER_FLAGS) == 0) break;
      }
    }
  }
  const int pawn = pawn_code[me];
  for (int side = +1; side >= -1; side -= 2) {
    // `a` is a square from which a pawn attacks the king: with the king on e5 and white to move,
    // f4 and then d4. A pawn gets to f4 from f3, or from f2 over an empty f3. Neither origin
    // shares a line with the king, so the candidate loop has not listed these moves already.
    const int a = king - s + side;
    if (sq[a - s] == pawn && sq[a] == EMPTY) {
      add(&moves, a - s, a);
    } else if (sq[a - 2 * s] == pawn && (square_rank(a - 2 * s) ^ rank_flip[me]) == 5 && sq[a - s] == EMPTY &&
               sq[a] == EMPTY) {
      add(&moves, a - 2 * s, a);
    }
  }
  return moves;
}

// The exchange evaluator with its attackers found by walks: per colour a list
// sorted by piece code, cheapest last, hidden sliders joining as they appear.
struct WalkSee {
  const Board* board;
  std::vector<int> list[2];

  void insert(int square) {
    std::vector<int>& l = list[(board->square[square] & PIECE_WHITE_FLAG) ? WHITE : BLACK];
    size_t i = l.size();
    l.push_back(square);
    while (i > 0 && board->square[l[i - 1]] < board->square[square]) {
      l[i] = l[i - 1];
      i--;
    }
    l[i] = square;
  }
  int take(int colour) {
    if (list[colour].empty()) return 0;
    const int square = list[colour].back();
    list[colour].pop_back();
    return square;
  }
  void xray(int square, int target) {
    const int step = delta_line_step_at(target - square);
    if (step == 0) return;
    const int t = walk_stop(board, square, -step);
    if (board->square[t] & step_mask_at(step)) insert(t);
  }
  void collect(int colour, int target) {
    for (const int* f = board->piece_list[colour]; *f != 0; f++) {
      if (walk_reaches(board, *f, target)) insert(*f);
    }
    const int behind = target - pawn_step[colour];
    if (board->square[behind + 1] == pawn_code[colour]) insert(behind + 1);
    if (board->square[behind - 1] == pawn_code[colour]) insert(behind - 1);
  }
  int rec(int colour, int target, int value) {
    const int attacker = take(colour);
    if (attacker == 0) return 0;
    xray(attacker, target);
    // `value` is the worth of the man on the target, so 10000 means a king can be taken and the
    // exchange ends. The caller subtracts this from its own value and falls below 0, which its
    // floor turns into 0: a king does not recapture on a covered square.
    if (value == 10000) return 10000;
    int attacker_value = piece_value[board->square[attacker]];
    if (attacker_value == 100 && promotion_square[target]) {
      value += 900;
      attacker_value = 1000;
    }
    const int result = value - rec(colour ^ 1, target, attacker_value);
    return result > 0 ? result : 0;
  }
};

int walk_see(Move move, const Board* board) {
  const int from = move_from(move);
  const int to = move_to(move);
  const int piece = board->square[from];
  const int me = (piece & PIECE_WHITE_FLAG) ? WHITE : BLACK;
  WalkSee see{board, {}};
  int risk = piece_value[move_is_promotion(move) ? move_promotion_piece(move) : piece];
  // An enemy slider behind the mover may be the only man able to recapture, so it has to join
  // before the empty-list test. collect cannot find it, because the mover still stands on `from`.
  see.xray(from, to);
  int gain = piece_value[board->square[to]];
  if (move_is_promotion(move)) gain += piece_value[move_promotion_piece(move)] - 100;
  if (move_is_en_passant(move)) {
    gain += 100;
    // Flipping the lowest rank bit gives the captured pawn's square for both colours: d6 has rank
    // number 9 and becomes 8, which is d5; d3 has 6 and becomes 7, which is d4. That square
    // empties too, so a slider behind it joins.
    see.xray(to ^ 16, to);
  }
  see.collect(me ^ 1, to);
  if (see.list[me ^ 1].empty()) return move_is_castle(move) ? 0 : gain; // a Chess960 king may stand on its destination
  see.collect(me, to);
  // The mover is already on the target and must not recapture there. For a pawn push nothing is
  // found, since collect takes only pawns that attack the target diagonally.
  for (size_t i = 0; i < see.list[me].size(); i++) {
    if (see.list[me][i] == from) {
      see.list[me].erase(see.list[me].begin() + i);
      break;
    }
  }
  const int attacker = see.take(me ^ 1);
  see.xray(attacker, to);
  if (risk == 10000) return gain - 10000;
  int attacker_value = piece_value[board->square[attacker]];
  if (attacker_value == 100 && promotion_square[to]) {
    risk += 900;
    attacker_value = 1000;
  }
  // For a rook taking a rook covered by another rook, gain and risk are 500 and rec finds nobody,
  // so the result is 500 - 500 = 0. With a second own rook behind the first, rec returns 500,
  // reply is 0 and the result 500.
  int reply = risk - see.rec(me, to, attacker_value);
  if (reply < 0) reply = 0;
  return gain - reply;
}

// King-zone reach with the sliders' paths walked, in the rank-mirrored frame for black.
int walk_king_attack(const Board* board, int colour) {
  // The flip mirrors the ranks so that one set of zone tables serves both colours; every read of
  // the board must flip back.
  const int flip = colour == WHITE ? 0 : 0xF0;
  const int king = board->piece_list[colour][0] ^ flip;
  int attackers = 0, weight = 0;
  for (const int* p = board->piece_list[colour ^ 1] + 1; *p != 0; p++) {
    const int from = *p ^ flip;
    const int piece = board->square[*p];
    const int kind = king_zone_kind[piece];
    // Differences between two board squares run from -119 to 119 (7 ranks of 16 plus 7 files), so
    // adding 119 makes the index start at 0.
    for (const int* offset = king_zone_steps[kind][king - from + 119]; *offset != 0; offset++) {
      const int to = from + *offset;
      if (!square_is_on_board(to)) continue;
      int t = from;
      if (kind != 0) {
        const int step = delta_line_step_at(*offset);
        t += step;
        while (t != to && board->square[t ^ flip] == EMPTY) t += step;
      }
      // `t` stops on `to` whatever stands there, so an occupied zone square counts and only men
      // before it block. The break counts a piece once, however many zone squares it reaches.
      if (kind == 0 || t == to) {
        attackers++;
        weight += king_attack_weight(piece);
        break;
      }
    }
  }
  return 20 * weight * attack_factor[attackers] / 256;
}

// ---- The checks at one position.

std::vector<Move> generated(void (*generator)(MoveList*, const Board*), const Board* board) {
  MoveList list;
  list.size = 0;
  generator(&list, board);
  return std::vector<Move>(list.move, list.move + list.size);
}

void expect_mailbox_answers(Board* board, const std::string& where) {
  SCOPED_TRACE(where);
  ASSERT_TRUE(board_verify(board));
  for (int i = 0; i < 64; i++) {
    const int s = sq64_to_sq256[i];
    for (int colour = 0; colour < 2; colour++) {
      ASSERT_EQ(attack_is_attacked(board, s, colour), walk_attacked(board, s, colour)) << "square " << i;
      if (board->square[s] & colour_flag(colour) && !(board->square[s] & PIECE_KING_FLAG)) {
        ASSERT_EQ(attack_is_pinned(board, s, colour), walk_pinned(board, s, colour)) << "square " << i;
      }
    }
  }
  EXPECT_EQ(generated(gen_add_moves, board), walk_moves(board, true, true));
  EXPECT_EQ(generated(gen_add_captures, board), walk_moves(board, false, true));
  EXPECT_EQ(generated(gen_add_quiet_moves, board), walk_moves(board, true, false));
  EXPECT_EQ(generated(gen_add_quiet_checks, board), walk_quiet_checks(board));
  MoveList all;
  gen_all_moves(&all, board);
  const int enemy_king = board->piece_list[board->side_to_move ^ 1][0];
  for (int i = 0; i < all.size; i++) {
    const Move move = all.move[i];
    ASSERT_EQ(see_move(move, board), walk_see(move, board)) << move_text(move);
    ASSERT_EQ(see_not_losing(move, board), walk_see(move, board) >= 0) << move_text(move);
    if (move_is_castle(move)) {
      const int mover = board->side_to_move;
      UndoRecord undo;
      // Castling moves two men, so the answer is read from the board after the move. The move is
      // taken back first, because move_gives_check is asked about the position before it.
      board_make_move(board, move, &undo);
      const bool checks = walk_attacked(board, enemy_king, mover);
      board_unmake_move(board, move, &undo);
      ASSERT_EQ(move_gives_check(move, board), checks) << move_text(move);
    }
    if (move_is_special(move)) continue;
    const int from = move_from(move), to = move_to(move);
    // Either the man attacks the king from `to`, or it uncovers a slider: it shielded the enemy
    // king, and its new square is not on the same line from that king.
    const bool checks = walk_reaches_from(board, from, to, enemy_king) ||
                        (walk_pinned(board, from, board->side_to_move ^ 1) &&
                         delta_line_step_at(enemy_king - to) != delta_line_step_at(enemy_king - from));
    ASSERT_EQ(move_gives_check(move, board), checks) << move_text(move);
  }
  for (int colour = 0; colour < 2; colour++)
    EXPECT_EQ(king_attack_penalty(board, colour), walk_king_attack(board, colour));
}

struct Fixture {
  std::string fen;
  bool chess960;
};

std::vector<Fixture> fixture_positions() {
  std::vector<Fixture> fixtures;
  const std::pair<const char*, bool> files[] = {{"/perft-classic.epd", false},
                                                {"/perft-rules.epd", false},
                                                {"/eval_positions.fen", false},
                                                {"/perft960-middle.epd", true}};
  for (const auto& file : files) {
    std::ifstream in(std::string(VORN_TEST_DATA) + file.first);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      fixtures.push_back({line.substr(0, line.find(';')), file.second});
    }
  }
  return fixtures;
}

TEST_F(Sets, PlayoutsKeepTheSetsAndTheMailboxAnswers) {
  const std::vector<Fixture> fixtures = fixture_positions();
  ASSERT_GT(fixtures.size(), 200u);
  uint32_t state = 12345;
  auto next = [&state] {
    // The arithmetic wraps at 2^32, where the low bits repeat after few steps, so the lowest eight
    // are dropped. The fixed seed makes a failure repeatable.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  int positions = 0;
  for (const Fixture& fixture : fixtures) {
    const std::string& fen = fixture.fen;
    for (int game = 0; game < 3; game++) {
      auto board = fixture.chess960 ? board_from_chess960(fen) : board_from(fen);
      std::unique_ptr<Board> start(new Board(*board));
      std::vector<Move> moves;
      std::vector<UndoRecord> undos(80);
      for (int ply = 0; ply < 80; ply++) {
        expect_mailbox_answers(board.get(), fen + " ply " + std::to_string(ply));
        if (HasFatalFailure()) return;
        positions++;
        MoveList list;
        gen_legal_moves(&list, board.get());
        if (list.size == 0) break;
        moves.push_back(list.move[next() % list.size]);
        board_make_move(board.get(), moves.back(), &undos[moves.size() - 1]);
      }
      while (!moves.empty()) {
        board_unmake_move(board.get(), moves.back(), &undos[moves.size() - 1]);
        moves.pop_back();
        ASSERT_TRUE(board_verify(board.get()));
      }
      EXPECT_TRUE(board_same(*board, *start)) << fen;
    }
  }
  // With 201 fixtures, the fewest let through above, full games would give 201 * 3 * 80 = 48240
  // positions, so this floor notices games that end far too early.
  EXPECT_GT(positions, 30000);
}

// The sliding tables against walks on an 8x8 board, for random occupancies.
uint64_t walk_slide(int s, bool diagonal, uint64_t occupied) {
  uint64_t set = 0;
  for (int d = 0; d < 4; d++) {
    const int dr = diagonal ? (d & 1 ? 1 : -1) : (d == 0 ? 1 : d == 1 ? -1 : 0);
    const int dc = diagonal ? (d & 2 ? 1 : -1) : (d == 2 ? 1 : d == 3 ? -1 : 0);
    for (int r = s / 8 + dr, c = s % 8 + dc; r >= 0 && r < 8 && c >= 0 && c < 8; r += dr, c += dc) {
      set |= 1ull << (8 * r + c);
      // The blocker's own square is added before the walk stops. For a rook on 0 with a man on 3,
      // the squares along the rank are 1, 2 and 3.
      if (occupied & 1ull << (8 * r + c)) break;
    }
  }
  return set;
}

TEST_F(Sets, SlidesMatchWalksForRandomOccupancies) {
  // The state must not be zero, since shifts and exclusive ors would keep it zero for ever.
  uint64_t state = 0x1234567887654321ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int s = 0; s < 64; s++) {
    for (int n = 0; n < 300; n++) {
      // Sparse and dense boards both.
      const uint64_t occupied = n % 2 ? next() & next() : next() | next();
      ASSERT_EQ(set_bishop_attacks(s, occupied), walk_slide(s, true, occupied)) << s;
      ASSERT_EQ(set_rook_attacks(s, occupied), walk_slide(s, false, occupied)) << s;
    }
  }
}

TEST_F(Sets, CountsAndEnds) {
  // The last word has bit 8, bits 32 to 35 and bits 52 to 55 set: nine in all, the first 8 and the
  // last 55.
  const uint64_t cases[] = {1ull, 1ull << 63, 0x8000000000000001ull, 0xFFFFFFFFFFFFFFFFull, 0x00F0000F00000100ull};
  const int counts[] = {1, 1, 2, 64, 9};
  const int firsts[] = {0, 63, 0, 0, 8};
  const int lasts[] = {0, 63, 63, 63, 55};
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(set_count(cases[i]), counts[i]);
    EXPECT_EQ(set_first(cases[i]), firsts[i]);
    EXPECT_EQ(set_last(cases[i]), lasts[i]);
  }
  EXPECT_EQ(set_count(0), 0);
}

TEST_F(Sets, BoardCheckCatchesAStraySetBit) {
  auto board = board_from("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  ASSERT_TRUE(board_verify(board.get()));
  // Words 0 to 11 are the piece sets, 12 and 13 the colour sets. A fresh copy for each word keeps
  // the change to a single bit in a single set.
  for (int word = 0; word < 14; word++) {
    std::unique_ptr<Board> copy(new Board(*board));
    uint64_t* set = word < 12 ? &copy->piece_set[word] : &copy->colour_set[word - 12];
    *set ^= 1ull << 35; // an empty square of the position
    EXPECT_FALSE(board_verify(copy.get())) << word;
  }
}

} // namespace
