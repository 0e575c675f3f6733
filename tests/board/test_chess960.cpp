// Chess960 on the board: castling fields with rook files, the castling of
// kings and rooks that start anywhere on the first rank, and its move text.
#include <gtest/gtest.h>

#include <string>

#include "board/see.h"
#include "board_setup.h"
#include "search/sort.h"

namespace {

class Chess960 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { board_tests_init(); }
};

// The place of character k of the castling field.
int castling_field_pos(const std::string& fen, int k) { return (int)fen.find(' ', fen.find(' ') + 1) + 1 + k; }

TEST_F(Chess960, CastlingFieldsNameTheRooks) {
  struct Case {
    const char* fen;
    int castling;
    const char* rooks; // king side and queen side, white then black
  };
  const Case cases[] = {
      // X-FEN: the outermost rook on each side.
      {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1", 15, "h1 f1 h8 f8"},
      // Shredder-FEN, the same position.
      {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1", 15, "h1 f1 h8 f8"},
      // A file letter for a rook that is not the outermost one; Q still takes a1.
      {"r1r1k2r/8/8/8/8/8/8/R1R1K2R w KCkq - 0 1", 15, "h1 c1 h8 a8"},
      {"r1r1k2r/8/8/8/8/8/8/R1R1K2R w KQkc - 0 1", 15, "h1 a1 h8 c8"},
      // Rights of one side only, letters in any order.
      {"1r4kr/8/8/8/8/8/8/1R4KR w bH - 0 1", 1 | 8, "h1 a1 h8 b8"},
      // The standard field on the standard position.
      {START_FEN, 15, "h1 a1 h8 a8"},
      {"rk6/8/8/8/8/8/8/RK6 w - - 0 1", 0, "h1 a1 h8 a8"},
  };
  for (const Case& c : cases) {
    auto board = board_from_chess960(c.fen);
    ASSERT_NE(board, nullptr) << c.fen;
    EXPECT_EQ(board->castling, c.castling) << c.fen;
    std::string rooks;
    for (int colour = 0; colour < 2; colour++) {
      for (int side = 0; side < 2; side++) {
        if (!rooks.empty()) rooks += ' ';
        rooks += square_name(board->castle_rook[colour][side]);
      }
    }
    EXPECT_EQ(rooks, c.rooks) << c.fen;
    EXPECT_TRUE(board->chess960);
    EXPECT_TRUE(board_verify(board.get())) << c.fen;
  }
  // Both forms of one position are one position.
  EXPECT_EQ(board_from_chess960(cases[0].fen)->key, board_from_chess960(cases[1].fen)->key);
}

// The key holds the four rights whatever the files, so a standard position
// reads the same in both modes, masks included.
TEST_F(Chess960, StandardPositionsReadAsInStandardChess) {
  for (const char* fen : {START_FEN, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                          "r3k2r/8/8/8/8/8/8/R3K2R b Kq - 0 1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"}) {
    auto standard = board_from(fen);
    auto chess960 = board_from_chess960(fen);
    ASSERT_NE(chess960, nullptr) << fen;
    EXPECT_EQ(chess960->key, standard->key) << fen;
    EXPECT_EQ(chess960->castling, standard->castling) << fen;
    EXPECT_FALSE(chess960->castle_shuffled) << fen;
    for (int s = 0; s < 256; s++) {
      EXPECT_EQ(standard->castle_mask[s], castle_mask[s]) << fen << " square " << s;
      EXPECT_EQ(chess960->castle_mask[s], castle_mask[s]) << fen << " square " << s;
    }
  }
}

TEST_F(Chess960, BadCastlingFieldsNameTheLetter) {
  struct Case {
    const char* fen;
    int letter; // place of the faulty letter in the castling field
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/R3K3 w K - 0 1", 0},   // no rook on the king side
      {"4k3/8/8/8/8/8/8/4K2R w Q - 0 1", 0},   // none on the queen side
      {"4k3/8/8/8/8/8/8/R3K2R w KB - 0 1", 1}, // no rook on b1
      {"r3k2r/8/8/8/8/8/8/4K3 w H - 0 1", 0},  // h8's rook is black
      {"4k3/8/8/8/8/8/4K3/R6R w K - 0 1", 0},  // the king is off its first rank
      {"4k3/8/8/8/8/8/8/R3K2R w KH - 0 1", 1}, // the king side twice
      {"4k3/8/8/8/8/8/8/R3K2R w KX - 0 1", 1}, // no such letter
      {"4k3/8/8/8/8/8/8/R3K2R w E - 0 1", 0},  // the king's own file
      {"4k3/8/8/8/8/8/8/R3K2R w K- - 0 1", 1},
  };
  for (const Case& c : cases) {
    Board board;
    char message[64];
    EXPECT_FALSE(board_read_fen(&board, c.fen, true, message, sizeof message)) << c.fen;
    EXPECT_EQ(std::string(message),
              "board_from_fen(): bad FEN (pos=" + std::to_string(castling_field_pos(c.fen, c.letter)) + ")")
        << c.fen;
  }
  // Without Chess960 file letters stay faults and rights without their pieces are dropped.
  Board board;
  char message[64];
  EXPECT_FALSE(board_read_fen(&board, "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1", false, message,
                              sizeof message));
  EXPECT_EQ(board_from("4k3/8/8/8/8/8/8/R3K3 w K - 0 1")->castling, 0);
}

struct CastleCase {
  const char* fen;
  const char* move;  // the king onto its own rook
  const char* after; // the position it reaches
};

// Kings and rooks that start on their destinations, beside each other or on
// each other's destination: the squares, the rights, the key from scratch,
// and unmake restoring every field.
TEST_F(Chess960, CastlingWhereKingAndRookOverlap) {
  const CastleCase cases[] = {
      {"4k3/8/8/8/8/8/8/1R4KR w HB - 0 1", "g1h1", "4k3/8/8/8/8/8/8/1R3RK1 b - - 1 1"}, // king stays
      {"4k3/8/8/8/8/8/8/1R4KR w HB - 0 1", "g1b1", "4k3/8/8/8/8/8/8/2KR3R b - - 1 1"},
      {"4k3/8/8/8/8/8/8/3RKR2 w FD - 0 1", "e1f1", "4k3/8/8/8/8/8/8/3R1RK1 b - - 1 1"}, // rook stays
      {"4k3/8/8/8/8/8/8/3RKR2 w FD - 0 1", "e1d1", "4k3/8/8/8/8/8/8/2KR1R2 b - - 1 1"},
      {"4k3/8/8/8/8/8/8/2R2KR1 w GC - 0 1", "f1g1", "4k3/8/8/8/8/8/8/2R2RK1 b - - 1 1"}, // a swap
      {"4k3/8/8/8/8/8/8/2R2KR1 w GC - 0 1", "f1c1", "4k3/8/8/8/8/8/8/2KR2R1 b - - 1 1"}, // king onto the rook's start
      {"4k3/8/8/8/8/8/8/RK4R1 w GA - 0 1", "b1a1", "4k3/8/8/8/8/8/8/2KR2R1 b - - 1 1"},  // king beside its rook
      {"4k3/8/8/8/8/8/8/RK4R1 w GA - 0 1", "b1g1", "4k3/8/8/8/8/8/8/R4RK1 b - - 1 1"},
      {"2r2kr1/8/8/8/8/8/8/4K3 b gc - 0 1", "f8g8", "2r2rk1/8/8/8/8/8/8/4K3 w - - 1 2"},
      {"rk4r1/8/8/8/8/8/8/4K3 b ga - 0 1", "b8a8", "2kr2r1/8/8/8/8/8/8/4K3 w - - 1 2"},
  };
  for (const CastleCase& c : cases) {
    auto board = board_from_chess960(c.fen);
    ASSERT_NE(board, nullptr) << c.fen;
    const Move move = legal_move(board.get(), c.move);
    ASSERT_NE(move, MOVE_NONE) << c.fen << " " << c.move;
    EXPECT_TRUE(move_is_castle(move)) << c.move;
    const Board before = *board;
    UndoRecord undo;
    board_make_move(board.get(), move, &undo);
    EXPECT_TRUE(board_verify(board.get())) << c.fen << " " << c.move;
    auto expected = board_from_chess960(c.after);
    ASSERT_NE(expected, nullptr) << c.after;
    for (int i = 0; i < 64; i++) {
      EXPECT_EQ(board->square[sq64_to_sq256[i]], expected->square[sq64_to_sq256[i]]) << c.move << " square " << i;
    }
    EXPECT_EQ(board->castling, expected->castling) << c.move;
    EXPECT_EQ(board->key, expected->key) << c.move;
    board_unmake_move(board.get(), move, &undo);
    EXPECT_TRUE(board_same(*board, before)) << c.fen << " " << c.move;
  }
}

// The rule's conditions, each with a position where it alone decides.
TEST_F(Chess960, CastlingConditions) {
  struct Case {
    const char* fen;
    const char* move;
    bool legal;
  };
  const Case cases[] = {
      // The king's destination is attacked only once its own rook has left b1.
      {"4k3/8/8/8/8/8/8/rR1K4 w B - 0 1", "d1b1", false},
      {"4k3/8/8/8/8/8/8/nR1K4 w B - 0 1", "d1b1", true},
      // A square the king crosses is attacked, or one the rook crosses is taken.
      {"4r1k1/8/8/8/8/8/8/1K5R w H - 0 1", "b1h1", false},
      {"6k1/8/8/8/8/8/8/1K3B1R w H - 0 1", "b1h1", false},
      // The king's destination is taken; the rook's way passes a taken square
      // the king never crosses.
      {"4k3/8/8/8/8/8/8/R1BK4 w A - 0 1", "d1a1", false},
      {"4k3/8/8/8/8/8/8/RB1K4 w A - 0 1", "d1a1", false},
      {"4k3/8/8/8/8/8/8/R2K4 w A - 0 1", "d1a1", true},
      // An attacked square the rook alone crosses does not matter.
      {"1r2k3/8/8/8/8/8/8/R2K4 w A - 0 1", "d1a1", true},
      // A king already on its destination needs only to be out of check.
      {"4k3/8/8/8/8/8/8/6KR w H - 0 1", "g1h1", true},
      {"4k1r1/8/8/8/8/8/8/6KR w H - 0 1", "g1h1", false},
  };
  for (const Case& c : cases) {
    auto board = board_from_chess960(c.fen);
    ASSERT_NE(board, nullptr) << c.fen;
    const Move move = legal_move(board.get(), c.move);
    EXPECT_EQ(move != MOVE_NONE && move_is_castle(move), c.legal) << c.fen << " " << c.move;
  }
}

TEST_F(Chess960, MoveTextIsTheKingOntoItsRook) {
  auto board = board_from_chess960("1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1");
  ASSERT_NE(board, nullptr);
  MoveList list;
  gen_legal_moves(&list, board.get());
  std::vector<std::string> castles;
  for (int i = 0; i < list.size; i++) {
    char text[8];
    ASSERT_TRUE(move_to_uci(list.move[i], board.get(), text, sizeof text));
    EXPECT_EQ(move_from_string(text, board.get()), list.move[i]) << text;
    if (move_is_castle(list.move[i])) castles.push_back(text);
  }
  EXPECT_EQ(castles, (std::vector<std::string>{"g1h1", "g1b1"}));
  // The plain king move to f1 stays a plain move.
  EXPECT_FALSE(move_is_castle(move_from_string("g1f1", board.get())));

  // The standard position in Chess960: castling is e1h1, and e1g1 is no castling.
  auto start = board_from_chess960("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  ASSERT_NE(start, nullptr);
  EXPECT_NE(legal_move(start.get(), "e1h1"), MOVE_NONE);
  EXPECT_NE(legal_move(start.get(), "e1a1"), MOVE_NONE);
  EXPECT_EQ(legal_move(start.get(), "e1g1"), MOVE_NONE);
  EXPECT_EQ(legal_move(start.get(), "e1h1q"), MOVE_NONE);
  char text[8];
  ASSERT_TRUE(move_to_uci(legal_move(start.get(), "e1h1"), start.get(), text, sizeof text));
  EXPECT_STREQ(text, "e1h1");
  auto standard = board_from("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  ASSERT_TRUE(move_to_uci(legal_move(standard.get(), "e1g1"), standard.get(), text, sizeof text));
  EXPECT_STREQ(text, "e1g1");
  // Once the right is gone, the king onto its rook is no move at all.
  auto lost = board_from_chess960("1r4kr/8/8/8/8/8/8/1R4KR w Bhb - 0 1");
  ASSERT_NE(lost, nullptr);
  EXPECT_EQ(legal_move(lost.get(), "g1h1"), MOVE_NONE);
}

// The exchange evaluator and the ordering see a castling as quiet, though its
// destination holds its own rook or its king.
TEST_F(Chess960, CastlingIsQuietForExchangeAndOrdering) {
  for (const char* fen : {"4k3/8/8/8/8/8/8/2R2KR1 w GC - 0 1", "4k3/8/8/8/8/8/8/1R4KR w HB - 0 1"}) {
    auto board = board_from_chess960(fen);
    ASSERT_NE(board, nullptr);
    MoveList list;
    gen_legal_moves(&list, board.get());
    for (int i = 0; i < list.size; i++) {
      if (!move_is_castle(list.move[i])) continue;
      EXPECT_EQ(see_move(list.move[i], board.get()), 0) << fen << " " << move_text(list.move[i]);
      EXPECT_FALSE(move_is_tactical(list.move[i], board.get())) << fen << " " << move_text(list.move[i]);
    }
  }
}

} // namespace
