// Generation orders, castling rules, quiet checks, evasions, legality, the
// checking-move test, the pseudo-legality test and the mate test.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/movegen.h"
#include "board/tables.h"
#include "board_setup.h"

namespace {

using Texts = std::vector<std::string>;

// Each test builds its own boards, so the one thing the tests share is what this fixture sets up.
class MoveGen : public ::testing::Test {
 protected:
  // GoogleTest runs this static hook once, before the first test of the suite, so the setup does
  // not repeat per test. Every board below is made after it.
  static void SetUpTestSuite() { board_tests_init(); }
};

// Runs one generator on a fresh list and returns its moves as text in generated order, so
// comparing two results also compares order. The pointer type takes a const board; the legal and
// quiet-check generators have wrappers of their own that pass a non-const one.
Texts generate(void (*generator)(MoveList*, const Board*), const Board* board) {
  MoveList list;
  generator(&list, board);
  return list_texts(list);
}

Texts legal_texts(Board* board) {
  MoveList list;
  gen_legal_moves(&list, board);
  return list_texts(list);
}

Texts quiet_checks(Board* board) {
  MoveList list;
  gen_quiet_checks(&list, board);
  return list_texts(list);
}

// Exact match on the whole text: a promotion is found only with its suffix, so "e7e8" does not
// match "e7e8q".
bool contains(const Texts& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Knights come before pawns, pieces and pawns run from the a-file to the h-file, and a single push
// precedes its double push. Nothing can be captured or castled here, so the full, legal and quiet
// lists must be identical.
TEST_F(MoveGen, StartPositionOrder) {
  auto board = board_from(START_FEN);
  const Texts expected = {"b1a3", "b1c3", "g1f3", "g1h3", "a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4",
                          "d2d3", "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4"};
  EXPECT_EQ(generate(gen_all_moves, board.get()), expected);
  EXPECT_EQ(legal_texts(board.get()), expected);
  EXPECT_EQ(generate(gen_quiet_moves, board.get()), expected);
  EXPECT_TRUE(generate(gen_captures, board.get()).empty());
}

TEST_F(MoveGen, PromotionsComeInQueenKnightRookBishopOrder) {
  auto board = board_from("k2n1n2/4P3/8/8/8/8/8/K7 w - - 0 1");
  // The capture towards the a-file comes first, then the one towards the h-file, then the plain
  // push, each with its four promotion kinds: 3 targets times 4 kinds gives 12 moves.
  const Texts pawn = {"e7d8q", "e7d8n", "e7d8r", "e7d8b", "e7f8q", "e7f8n",
                      "e7f8r", "e7f8b", "e7e8q", "e7e8n", "e7e8r", "e7e8b"};
  Texts all = generate(gen_all_moves, board.get());
  all.erase(all.begin(), all.begin() + 3); // the king's moves come first
  EXPECT_EQ(all, pawn);
  // A promotion by a plain push counts as a capture for the generators. e7e8 therefore appears
  // here although e8 is empty, and it must be missing from the quiet list, or joining the two
  // lists would hold it twice.
  EXPECT_EQ(generate(gen_captures, board.get()), pawn);
  EXPECT_EQ(generate(gen_quiet_moves, board.get()), (Texts{"a1b1", "a1a2", "a1b2"}));
}

TEST_F(MoveGen, EnPassantRightPawnFirst) {
  auto board = board_from("4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1");
  const Texts captures = generate(gen_captures, board.get());
  EXPECT_EQ(captures, (Texts{"e5d6", "c5d6"}));
  MoveList list;
  gen_captures(&list, board.get());
  // The target d6 is empty, so only the move's own en passant mark tells that a pawn is taken.
  // Both moves must carry it.
  EXPECT_TRUE(move_is_en_passant(list.move[0]));
  EXPECT_TRUE(move_is_en_passant(list.move[1]));
  const Texts all = generate(gen_all_moves, board.get());
  // In the full list en passant comes at the very end, after the ordinary pawn moves, in the same
  // right-then-left order.
  EXPECT_EQ(Texts(all.end() - 2, all.end()), (Texts{"e5d6", "c5d6"}));
}

TEST_F(MoveGen, KingFirstThenPiecesThenPawnsThenSpecials) {
  auto board = board_from("4k3/8/8/8/8/8/4P3/R3K2R w KQ - 0 1");
  const Texts all = generate(gen_all_moves, board.get());
  EXPECT_EQ(all.front(), "e1d1");
  // Castling closes the list, king side before queen side, behind the pawn pushes. The quiet list
  // must end the same way.
  EXPECT_EQ(Texts(all.end() - 4, all.end()), (Texts{"e2e3", "e2e4", "e1g1", "e1c1"}));
  const Texts quiet = generate(gen_quiet_moves, board.get());
  EXPECT_EQ(Texts(quiet.end() - 2, quiet.end()), (Texts{"e1g1", "e1c1"}));
}

TEST_F(MoveGen, CastlingRules) {
  // The passed-over square f1 is attacked: no king side; the queen side stays.
  auto f_attacked = board_from("1k3r2/8/8/8/8/8/8/R3K2R w KQ - 0 1");
  // The rook on f8 looks down an open file to f1. The generator itself must drop e1g1, because a
  // legality test that looks only at the king's final square g1 would not notice the attack on f1.
  Texts all = generate(gen_all_moves, f_attacked.get());
  EXPECT_FALSE(contains(all, "e1g1"));
  EXPECT_TRUE(contains(all, "e1c1"));
  // The destination g1 is attacked: generated, then rejected by legality.
  auto g_attacked = board_from("1k4r1/8/8/8/8/8/8/R3K2R w KQ - 0 1");
  // This splits the work: generation leaves an attacked destination alone and the legal list
  // filters it. Code that uses gen_all_moves directly must still test legality.
  EXPECT_TRUE(contains(generate(gen_all_moves, g_attacked.get()), "e1g1"));
  EXPECT_FALSE(contains(legal_texts(g_attacked.get()), "e1g1"));
  // b1 must be empty but may be attacked.
  auto b_attacked = board_from("1r4k1/8/8/8/8/8/8/R3K2R w KQ - 0 1");
  // The rook on b8 attacks b1, which only the castling rook crosses. The king goes from e1 over d1
  // to c1, and none of those squares is attacked.
  EXPECT_TRUE(contains(legal_texts(b_attacked.get()), "e1c1"));
  auto b_blocked = board_from("6k1/8/8/8/8/8/8/RN2K2R w KQ - 0 1");
  // With a knight on b1 the rook's way from a1 to d1 is blocked, so the move must not even be
  // generated.
  EXPECT_FALSE(contains(generate(gen_all_moves, b_blocked.get()), "e1c1"));
  // Black rows.
  auto black = board_from("r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1");
  const Texts black_moves = generate(gen_all_moves, black.get());
  EXPECT_EQ(Texts(black_moves.end() - 2, black_moves.end()), (Texts{"e8g8", "e8c8"}));
  // In check the legal list comes from the evasions and never castles.
  auto checked = board_from("4r1k1/8/8/8/8/8/8/R3K2R w KQ - 0 1");
  const Texts evasions = legal_texts(checked.get());
  EXPECT_FALSE(contains(evasions, "e1g1"));
  EXPECT_FALSE(contains(evasions, "e1c1"));
}

TEST_F(MoveGen, CheckersAndMate) {
  auto board = board_from("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
  AttackInfo info;
  legal_find_checkers(&info, board.get());
  // The queen on h4 reaches e1 through the empty squares g3 and f2, and is the single checker.
  EXPECT_EQ(info.size, 1);
  EXPECT_EQ(info.square[0], sq("h4"));
  EXPECT_EQ(info.direction[0], 17);
  // The slot after the last checker is expected to hold zero, so the square list ends with a zero
  // as well as having a size.
  EXPECT_EQ(info.square[1], 0);
  MoveList list;
  gen_legal_evasions(&list, board.get(), &info);
  // No evasion while in check is exactly mate, so board_is_mate must agree with this empty list.
  EXPECT_EQ(list.size, 0);
  EXPECT_TRUE(board_is_mate(board.get()));
  EXPECT_TRUE(board_is_check(board.get()));

  // The queen on f7 and the king on g6 cover g8, g7 and h7 but not h8 itself. There is no legal
  // move and no check, so an empty legal list alone must not be read as mate.
  auto stalemate = board_from("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
  EXPECT_FALSE(board_is_mate(stalemate.get()));
  EXPECT_FALSE(board_is_check(stalemate.get()));
  EXPECT_TRUE(legal_texts(stalemate.get()).empty());

  // The rook on e2 checks from the next square but nothing defends it, so the king can take it.
  auto escape = board_from("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
  EXPECT_FALSE(board_is_mate(escape.get()));
}

TEST_F(MoveGen, EvasionsFromARook) {
  // The king may not step straight away from the rook along the file.
  auto file = board_from("4r2k/8/8/8/4K3/8/8/8 w - - 0 1");
  EXPECT_EQ(legal_texts(file.get()), (Texts{"e4d3", "e4f3", "e4d4", "e4f4", "e4d5", "e4f5"}));
  MoveList list;
  AttackInfo info;
  legal_find_checkers(&info, file.get());
  gen_evasions(&list, file.get(), &info, false, false);
  // With legality filtering off, the evasion generator still leaves out e3: that square looks
  // shielded only because the king stands on e4, and the rook on e8 attacks it once the king has
  // left. The step to e5, towards the rook, is generated and left to the legality test.
  EXPECT_FALSE(contains(list_texts(list), "e4e3"));
  EXPECT_TRUE(contains(list_texts(list), "e4e5"));
  // An undefended adjacent checker may be taken, a defended one may not.
  auto adjacent = board_from("7k/8/8/8/8/8/4r3/4K3 w - - 0 1");
  EXPECT_TRUE(contains(legal_texts(adjacent.get()), "e1e2"));
  // The bishop on d1 guards e2 along the diagonal, which makes the capture illegal.
  auto defended = board_from("7k/8/8/8/8/8/4r3/3bK3 w - - 0 1");
  EXPECT_FALSE(contains(legal_texts(defended.get()), "e1e2"));
}

TEST_F(MoveGen, DoubleCheckGivesKingMovesOnly) {
  auto board = board_from("4k3/8/8/8/8/3n4/8/R3K2r w - - 0 1");
  AttackInfo info;
  legal_find_checkers(&info, board.get());
  // The knight on d3 and the rook on h1 both attack e1. The test stops here if the count is wrong,
  // since what follows relies on two checkers.
  ASSERT_EQ(info.size, 2);
  MoveList list;
  gen_evasions(&list, board.get(), &info, false, false);
  // The white rook on a1 has free squares, but no single move of it answers both checkers, so
  // every evasion must start from the king's square.
  for (int i = 0; i < list.size; i++) EXPECT_EQ(move_from(list.move[i]), sq("e1"));
  // f1 and d1 lie on the rook's rank, d1 being exposed once the king leaves e1, and f2 is covered
  // by the knight. That leaves d2 and e2.
  EXPECT_EQ(legal_texts(board.get()), (Texts{"e1d2", "e1e2"}));
}

TEST_F(MoveGen, EnPassantOutOfCheck) {
  // d7-d5 checks the king on e4; e5 and c5 may take it, e5 first.
  auto real = board_from("4k3/8/8/2PpP3/4K3/8/8/8 w - d6 0 1");
  // The capture lands on d6 while the checker stands on d5. It is neither a capture on the
  // checker's square nor a block, so the evasion generator needs a separate case for it.
  ASSERT_EQ(real->ep_square, sq("d6"));
  const Texts moves = legal_texts(real.get());
  const size_t e5 = std::find(moves.begin(), moves.end(), "e5d6") - moves.begin();
  const size_t c5 = std::find(moves.begin(), moves.end(), "c5d6") - moves.begin();
  // When a move is missing, std::find returns the end and the index equals the size. These asserts
  // catch that before the two positions are compared.
  ASSERT_LT(e5, moves.size());
  ASSERT_LT(c5, moves.size());
  EXPECT_EQ(c5, e5 + 1);

  // Set up with a bishop behind the checking pawn: taking it uncovers a check.
  auto uncovered = board_from("4k3/b7/8/1Pp5/3K4/8/8/8 w - c6 0 1");
  // Taking en passant removes the pawn from c5 and lands on c6, which opens a7-b6-c5-d4 for the
  // bishop. The unfiltered evasions below still contain the move; the legality test has to reject
  // it.
  EXPECT_FALSE(contains(legal_texts(uncovered.get()), "b5c6"));
  AttackInfo info;
  legal_find_checkers(&info, uncovered.get());
  MoveList list;
  gen_evasions(&list, uncovered.get(), &info, false, false);
  EXPECT_TRUE(contains(list_texts(list), "b5c6"));
  auto bare = board_from("4k3/8/8/1Pp5/3K4/8/8/8 w - c6 0 1");
  // The same position without the bishop: now the capture is legal, which shows that the bishop
  // was the reason above.
  EXPECT_TRUE(contains(legal_texts(bare.get()), "b5c6"));
}

TEST_F(MoveGen, PinnedMenAndLegality) {
  // The knight on e2 is pinned by the rook on e8.
  auto board = board_from("k3r3/8/8/8/8/8/4N3/4K2r w - - 0 1");
  AttackInfo info;
  legal_find_checkers(&info, board.get());
  ASSERT_EQ(info.size, 1);
  MoveList list;
  // The rook on h1 gives check and g1 is a blocking square, but the knight on e2 may not leave the
  // e-file. With the fourth argument true the generator drops such moves itself; with false it
  // returns them and the caller must test legality.
  gen_evasions(&list, board.get(), &info, true, false);
  EXPECT_FALSE(contains(list_texts(list), "e2g1"));
  gen_evasions(&list, board.get(), &info, false, false);
  EXPECT_TRUE(contains(list_texts(list), "e2g1"));

  EXPECT_TRUE(attack_is_pinned(board.get(), sq("e2"), WHITE));
  auto bishop = board_from("k3b3/8/8/8/8/8/4N3/4K3 w - - 0 1");
  // A bishop on e8 cannot move along the file, so the same geometry is no pin.
  EXPECT_FALSE(attack_is_pinned(bishop.get(), sq("e2"), WHITE));
  auto shielded = board_from("k3r3/8/8/4N3/8/8/4N3/4K3 w - - 0 1");
  // With two white knights between rook and king, either may leave without exposing the king, so
  // neither is pinned.
  EXPECT_FALSE(attack_is_pinned(shielded.get(), sq("e2"), WHITE));

  // En passant that opens the rank to the king.
  auto rank = board_from("7k/8/8/KPp4r/8/8/8/8 w - c6 0 1");
  ASSERT_EQ(rank->ep_square, sq("c6"));
  // Both the pawn on b5 and the one on c5 leave the fifth rank in a single move, which opens it
  // from h5 to the king on a5. A pin test on b5 alone misses this, because c5 still stands in
  // between before the move.
  EXPECT_TRUE(contains(generate(gen_all_moves, rank.get()), "b5c6"));
  EXPECT_FALSE(contains(legal_texts(rank.get()), "b5c6"));

  // A pinned rook may move along the pin line only.
  auto rook = board_from("k3r3/8/8/8/8/8/4R3/4K3 w - - 0 1");
  const Texts rook_moves = legal_texts(rook.get());
  // Capturing the pinning rook ends the pin and e5 stays on its line, while d2 would open the
  // file.
  EXPECT_TRUE(contains(rook_moves, "e2e8"));
  EXPECT_TRUE(contains(rook_moves, "e2e5"));
  EXPECT_FALSE(contains(rook_moves, "e2d2"));
}

TEST_F(MoveGen, AttackTest) {
  auto board = board_from("R7/8/8/8/8/8/8/K6k w - - 0 1");
  // The colour argument names the attacking side. The rook on a8 reaches a5 down the file and h8
  // along the rank; the king on a1 covers b2.
  EXPECT_TRUE(attack_is_attacked(board.get(), sq("a5"), WHITE));
  EXPECT_TRUE(attack_is_attacked(board.get(), sq("h8"), WHITE));
  EXPECT_TRUE(attack_is_attacked(board.get(), sq("b2"), WHITE));
  auto rook = board_from("7k/8/8/8/8/8/8/R3K3 w - - 0 1");
  EXPECT_TRUE(attack_is_attacked(rook.get(), sq("a8"), WHITE));
  auto blocked = board_from("7k/8/8/8/N7/8/8/R3K3 w - - 0 1");
  // The knight on a4 stands between a1 and a8. Its own colour is the attacker's, yet it blocks the
  // line all the same.
  EXPECT_FALSE(attack_is_attacked(blocked.get(), sq("a8"), WHITE));
  auto pawns = board_from("7k/8/8/4p3/4P3/8/8/K7 w - - 0 1");
  EXPECT_TRUE(attack_is_attacked(pawns.get(), sq("d5"), WHITE));
  EXPECT_TRUE(attack_is_attacked(pawns.get(), sq("f5"), WHITE));
  // Pawns attack diagonally forward only: the one on e4 covers d5 and f5, not e5 in front of it.
  // Black's pawn works in the opposite direction.
  EXPECT_FALSE(attack_is_attacked(pawns.get(), sq("e5"), WHITE));
  EXPECT_TRUE(attack_is_attacked(pawns.get(), sq("d4"), BLACK));
  EXPECT_TRUE(attack_is_attacked(pawns.get(), sq("f4"), BLACK));
  EXPECT_FALSE(attack_is_attacked(pawns.get(), sq("e3"), BLACK));
  auto kings = board_from("8/8/8/3k4/8/8/8/K7 w - - 0 1");
  for (const char* name : {"c4", "d4", "e4", "c5", "e5", "c6", "d6", "e6"})
    EXPECT_TRUE(attack_is_attacked(kings.get(), sq(name), BLACK)) << name;
  EXPECT_FALSE(attack_is_attacked(kings.get(), sq("d3"), BLACK));
}

TEST_F(MoveGen, GivesCheck) {
  auto rook = board_from("3k4/8/8/3p4/8/8/8/3RK3 w - - 0 1");
  // The question is asked before the move is made, so the answer must allow for the changed board:
  // here the rook takes the pawn on d5 and stands on an open line to d8.
  EXPECT_TRUE(move_gives_check(legal_move(rook.get(), "d1d5"), rook.get()));
  EXPECT_FALSE(move_gives_check(legal_move(rook.get(), "d1c1"), rook.get()));
  auto discovered = board_from("7k/8/8/8/3N4/8/1B6/K7 w - - 0 1");
  // The knight does not attack h8 from b5. Leaving d4 opens the diagonal from b2 to h8, so the
  // check comes from the bishop.
  EXPECT_TRUE(move_gives_check(legal_move(discovered.get(), "d4b5"), discovered.get()));
  auto castle = board_from("5k2/8/8/8/8/8/8/4K2R w K - 0 1");
  // The checking piece is the rook, which lands on f1 facing the king on f8, not the king that the
  // move names.
  EXPECT_TRUE(move_gives_check(legal_move(castle.get(), "e1g1"), castle.get()));
  auto promote = board_from("k7/4P3/8/8/8/8/8/K7 w - - 0 1");
  // The new piece decides: a queen on e8 checks along the rank to a8, a knight there does not.
  EXPECT_TRUE(move_gives_check(legal_move(promote.get(), "e7e8q"), promote.get()));
  EXPECT_FALSE(move_gives_check(legal_move(promote.get(), "e7e8n"), promote.get()));
  auto knight = board_from("4k3/8/8/8/2N5/8/8/4K3 w - - 0 1");
  EXPECT_TRUE(move_gives_check(legal_move(knight.get(), "c4d6"), knight.get()));
  EXPECT_FALSE(move_gives_check(legal_move(knight.get(), "c4b2"), knight.get()));
  auto pawn = board_from("4k3/8/3P4/8/8/8/8/4K3 w - - 0 1");
  EXPECT_TRUE(move_gives_check(legal_move(pawn.get(), "d6d7"), pawn.get()));
  auto ep = board_from("8/8/8/1k6/2pP4/8/8/4K3 b - d3 0 1");
  ASSERT_EQ(ep->ep_square, sq("d3"));
  EXPECT_FALSE(move_gives_check(legal_move(ep.get(), "c4d3"), ep.get()));
}

// Every generator agrees with making the moves: legality and the legal list
// (evasions in check) with the make test, gives_check with the make test,
// quiet checks with the quiet moves that check, captures plus quiet moves
// with all moves.
TEST_F(MoveGen, GeneratorsAgreeWithEachOther) {
  const char* fens[] = {
      START_FEN,
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
      "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "2k5/8/8/8/3R4/8/3B1N2/R2QK3 w Q - 0 1",
      "8/8/7k/8/8/8/3P4/K1B5 w - - 0 1",
      "4k3/8/8/2P1N3/8/8/8/R3K2R w KQ - 0 1",
  };
  for (const char* fen : fens) {
    auto board = board_from(fen);
    MoveList all, captures, quiet, checks;
    gen_all_moves(&all, board.get());
    gen_captures(&captures, board.get());
    gen_quiet_moves(&quiet, board.get());
    gen_quiet_checks(&checks, board.get());
    // Multisets keep duplicates, so a move that both generators return, or one returns twice,
    // shows up as a difference. Order is left out on purpose, since the joined lists need not
    // follow the order of the full list.
    std::multiset<Move> combined(captures.move, captures.move + captures.size);
    combined.insert(quiet.move, quiet.move + quiet.size);
    EXPECT_EQ(combined, std::multiset<Move>(all.move, all.move + all.size)) << fen;

    // Taken before any move is made. In the third position the bishop on b6 checks g1, so the
    // evasion path of the legal generator is covered too.
    const bool in_check = board_is_check(board.get());
    std::set<Move> checking_quiet, safe;
    for (int i = 0; i < all.size; i++) {
      const Move move = all.move[i];
      UndoRecord undo;
      board_make_move(board.get(), move, &undo);
      // After the move, board_is_legal tells whether the mover's king was left attacked, and
      // board_is_check whether the other side now stands in check. Both must be read before the
      // unmake, and the predicates below need the restored board.
      const bool own_king_safe = board_is_legal(board.get());
      const bool check = board_is_check(board.get());
      board_unmake_move(board.get(), move, &undo);
      // The make test judges only the position after the move and cannot see that castling began
      // in check, so that rule is applied by hand.
      if (own_king_safe && !(in_check && move_is_castle(move))) safe.insert(move);
      // move_is_legal is compared only outside check; in check the legal list is the one measured
      // against the make test.
      if (!in_check) {
        EXPECT_EQ(move_is_legal(move, board.get()), own_king_safe) << fen << " " << move_text(move);
      }
      EXPECT_EQ(move_gives_check(move, board.get()), check) << fen << " " << move_text(move);
      EXPECT_TRUE(move_is_pseudo_legal(move, board.get()));
      // The target square of an en passant capture is empty, so it needs its own test. This reads
      // the board after the unmake, when the captured man is back.
      const bool is_capture = board->square[move_to(move)] != EMPTY || move_is_en_passant(move);
      // Promotions are left out because they belong to the capture generator. own_king_safe is not
      // asked, so a checking move that exposes its own king still counts as expected here.
      if (check && !is_capture && !move_is_promotion(move) && !move_is_en_passant(move)) checking_quiet.insert(move);
    }
    EXPECT_EQ(std::set<Move>(checks.move, checks.move + checks.size), checking_quiet) << fen;
    MoveList legal;
    gen_legal_moves(&legal, board.get());
    EXPECT_EQ(std::set<Move>(legal.move, legal.move + legal.size), safe) << fen;
    // The set comparison above hides duplicates; equal sizes prove that the legal list holds each
    // move once.
    EXPECT_EQ(std::set<Move>(legal.move, legal.move + legal.size).size(), (size_t)legal.size) << fen;
  }
}

TEST_F(MoveGen, QuietChecks) {
  // Knight on a4 shields the a-file: every knight move discovers check.
  auto shield = board_from("k7/8/8/8/N7/8/8/R6K w - - 0 1");
  const Texts checks = quiet_checks(shield.get());
  // From b6 the knight also attacks a8 itself, so that move checks twice over, yet it must be
  // listed once.
  EXPECT_EQ(checks, (Texts{"a4b2", "a4c3", "a4c5", "a4b6"}));
  // The pawn on e3 shields c1-h6: its push discovers check, it has no double push.
  auto pawn = board_from("8/8/7k/8/8/4P3/8/K1B5 w - - 0 1");
  const Texts pawn_checks = quiet_checks(pawn.get());
  EXPECT_TRUE(contains(pawn_checks, "e3e4"));
  EXPECT_FALSE(contains(pawn_checks, "e3e5"));
  // Castling that checks through the rook.
  auto castle = board_from("5k2/8/8/8/8/8/8/4K2R w K - 0 1");
  EXPECT_TRUE(contains(quiet_checks(castle.get()), "e1g1"));
  // A pawn double push onto a checking square.
  auto push = board_from("8/8/8/3k4/8/8/4P3/K7 w - - 0 1");
  // From e4 the pawn attacks d5. The single push to e3 attacks only d4 and f4, so it must be
  // missing.
  EXPECT_EQ(quiet_checks(push.get()), (Texts{"e2e4"}));
}

TEST_F(MoveGen, PseudoLegality) {
  auto board = board_from(START_FEN);
  EXPECT_TRUE(move_is_pseudo_legal(move_from_string("e2e4", board.get()), board.get()));
  EXPECT_FALSE(move_is_pseudo_legal(move_from_string("e2e5", board.get()), board.get()));
  // This is a pawn move of Black while White is to move, so the test must look at the side to move
  // and not only at the geometry.
  EXPECT_FALSE(move_is_pseudo_legal(move_from_string("e7e5", board.get()), board.get()));
  EXPECT_FALSE(move_is_pseudo_legal(MOVE_NONE, board.get()));
  EXPECT_FALSE(move_is_pseudo_legal(MOVE_NULL, board.get()));
  // The promotion kind is part of the move.
  auto promote = board_from("k7/4P3/8/8/8/8/8/K7 w - - 0 1");
  EXPECT_TRUE(move_is_pseudo_legal(move_from_string("e7e8q", promote.get()), promote.get()));
  // Without a piece kind the move has the right squares, but no generator would produce it.
  EXPECT_FALSE(move_is_pseudo_legal(move_from_string("e7e8", promote.get()), promote.get()));
}

// Fifteen queens, far more moves than games reach.
TEST_F(MoveGen, CrowdedPosition) {
  auto board = board_from("6bk/Q1Q3pp/8/1Q1Q1Q1Q/8/Q1Q1Q1Q1/8/1Q1QKQ2 w - - 0 1");
  MoveList list;
  gen_all_moves(&list, board.get());
  // The unfiltered list is at least as long as the legal one, so it is the one to hold against the
  // capacity.
  EXPECT_LE(list.size, MOVE_LIST_CAPACITY);
  gen_legal_moves(&list, board.get());
  EXPECT_EQ(list.size, 186);
}

// More than two checkers only arise from a FEN; the king must still not step
// along a third line.
TEST_F(MoveGen, TripleCheckFromFen) {
  // Two pawns and a rook: the rook's line is not among the two kept directions.
  auto board = board_from("k3r3/8/8/3p1p2/4K3/8/8/8 w - - 0 1");
  AttackInfo info;
  legal_find_checkers(&info, board.get());
  // The count goes on past the two checkers whose directions are kept.
  EXPECT_EQ(info.size, 3);
  const Texts moves = legal_texts(board.get());
  // e3 lies behind the king on the rook's file, so it is attacked once the king leaves e4. Since
  // that line may not be recorded, a direction test alone cannot be relied on to exclude it.
  EXPECT_FALSE(contains(moves, "e4e3"));
  // Neither the rook on e8, the king on a8 nor the other pawn covers d5, so taking the pawn is a
  // real way out, and the position is not mate.
  EXPECT_TRUE(contains(moves, "e4d5"));
  for (const std::string& text : moves) {
    const Move move = move_from_string(text.c_str(), board.get());
    UndoRecord undo;
    board_make_move(board.get(), move, &undo);
    EXPECT_TRUE(board_is_legal(board.get())) << text;
    board_unmake_move(board.get(), move, &undo);
  }
  EXPECT_FALSE(board_is_mate(board.get()));
}

} // namespace
