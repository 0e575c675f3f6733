// FEN reading, set-up checks, piece lists and the hash keys.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "board/tables.h"
#include "board_setup.h"
#include "case_names.h"

namespace {

class Fen : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite; the tests then share the tables but build their
  // own boards.
  static void SetUpTestSuite() { board_tests_init(); }
};

// Writes a square list as text in list order, so a comparison checks the order too. The list ends
// at the first 0, which therefore cannot stand for a square.
std::string squares_of(const int* list) {
  std::string text;
  for (; *list != 0; list++) {
    if (!text.empty()) text += ' ';
    text += square_name(*list);
  }
  return text;
}

TEST_F(Fen, StartPosition) {
  auto board = board_from(START_FEN);
  // A fixed number, not one computed by the same code: a change to the hashing that is consistent
  // in itself would still lose the positions stored in opening books.
  EXPECT_EQ(board->key, 0x463B96181691FC9CULL);
  // King first, then queen, rooks, bishops and knights, each kind from the a-file to the h-file.
  // Pawns have a list of their own.
  EXPECT_EQ(squares_of(board->piece_list[WHITE]), "e1 d1 a1 h1 c1 f1 b1 g1");
  EXPECT_EQ(squares_of(board->piece_list[BLACK]), "e8 d8 a8 h8 c8 f8 b8 g8");
  EXPECT_EQ(squares_of(board->pawn_list[WHITE]), "a2 b2 c2 d2 e2 f2 g2 h2");
  EXPECT_EQ(board->piece_count[WHITE], 8);
  EXPECT_EQ(board->pawn_count[BLACK], 8);
  EXPECT_EQ(board->total_count, 32);
  // Pawns count here as well: 800 for them, 1300 for the four minor pieces, 1000 for the rooks and
  // 1000 for the queen make 4100. The king adds nothing.
  EXPECT_EQ(board->piece_material[WHITE], 8 * 100 + 2 * 325 + 2 * 325 + 2 * 500 + 1000);
  EXPECT_EQ(board->castling, 15);
  EXPECT_EQ(board->ep_square, 0);
  EXPECT_EQ(board->side_to_move, WHITE);
  // The place of a1 in the list above, counted from 0 after e1 and d1; an empty square has -1.
  EXPECT_EQ(board->list_index[sq("a1")], 2);
  EXPECT_EQ(board->list_index[sq("e4")], -1);
  // White's e2 and Black's e7 set the same bit, so ranks are counted from each side's own point of
  // view.
  EXPECT_EQ(board->pawn_files[WHITE][square_file(sq("e2"))], bit_at[5]);
  EXPECT_EQ(board->pawn_files[BLACK][square_file(sq("e7"))], bit_at[5]);

  // Builds both keys term by term from the random numbers, independently of the board's own code.
  // The ^ 1 swaps neighbouring piece indices, because the random table holds the two colours of a
  // kind in the other order.
  uint64_t key = 0, pawn_key = 0;
  for (int c = 0; c < 2; c++) {
    for (const int* s = board->piece_list[c]; *s; s++)
      key ^= random64[64 * (piece_to_index12[board->square[*s]] ^ 1) + sq256_to_sq64[*s]];
    for (const int* s = board->pawn_list[c]; *s; s++) {
      // A pawn's term goes into both keys, a piece's only into the full one.
      const uint64_t term = random64[64 * (piece_to_index12[board->square[*s]] ^ 1) + sq256_to_sq64[*s]];
      key ^= term;
      pawn_key ^= term;
    }
  }
  // The four castling rights have the terms 768 to 771, and 780 is the term for White to move.
  // There is no en-passant term in the start position.
  key ^= random64[768] ^ random64[769] ^ random64[770] ^ random64[771] ^ random64[780];
  EXPECT_EQ(board->key, key);
  EXPECT_EQ(board->pawn_key, pawn_key);
  EXPECT_TRUE(board_verify(board.get()));
}

TEST_F(Fen, RandomNumbersAreTheBookOnes) {
  EXPECT_EQ(random64[0], 0x9D39247E33776D41ULL);
  EXPECT_EQ(random64[3], 0x9C15F73E62A76AE2ULL);
  EXPECT_EQ(random64[768], 0x31D71DCE64B2C310ULL);
  EXPECT_EQ(random64[771], 0x1EF6E6DBB1961EC9ULL);
  EXPECT_EQ(random64[772], 0x70CC73D90BC26E24ULL);
  EXPECT_EQ(random64[780], 0xF8D626AAAF278509ULL);
  EXPECT_EQ(castle_key[0], 0u);
  // A set of rights is the xor of its single terms: 5 is 1 | 4, White's and Black's king side,
  // hence terms 768 and 770.
  EXPECT_EQ(castle_key[5], random64[768] ^ random64[770]);
  // En-passant terms go by file from 772 on, so the h-file has 772 + 7 = 779.
  EXPECT_EQ(key_en_passant(sq("h6")), random64[779]);
}

// Keys that opening books in this format carry for these positions.
TEST_F(Fen, KeysMatchBookFiles) {
  struct Case {
    const char* fen;
    uint64_t key;
  };
  // The e3 and d6 squares of the first two rows have no pawn able to take there and must add
  // nothing to the key, while f6 and c3 can be taken on and must add their file's term.
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0x823C9B50FD114196ULL},
      {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", 0x0756B94461C50FB0ULL},
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", 0x662FAFB965DB29D4ULL},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 0x22A48B5A8E47FF78ULL},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3", 0x652A607CA3F242C1ULL},
      {"rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4", 0x00FDD303C946BDD9ULL},
      {"rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3", 0x3C8123EA7B067637ULL},
      {"rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4", 0x5C3F9B829B279560ULL},
  };
  for (const Case& c : cases) {
    auto board = board_from(c.fen);
    EXPECT_EQ(board->key, c.key) << c.fen;
    EXPECT_TRUE(board_verify(board.get())) << c.fen;
  }
}

TEST_F(Fen, EnPassantSquareIsDroppedWithoutACapture) {
  // No black pawn beside e4: neither the square nor its key term is kept.
  auto board = board_from("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  EXPECT_EQ(board->ep_square, 0);
  // Recomputing from the finished board shows that no term of the dropped square was left in the
  // key.
  EXPECT_EQ(board->key, board_compute_key(board.get()));
  auto kept = board_from("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3");
  EXPECT_EQ(kept->ep_square, sq("f6"));
  // The target square must be empty and the pushed pawn must be there.
  EXPECT_EQ(board_from("4k3/8/5n2/4Pp2/8/8/8/4K3 w - f6 0 1")->ep_square, 0);
  // The pawn on e5 could take on f6, but there is no black pawn on f5 to be taken.
  EXPECT_EQ(board_from("4k3/8/8/4P3/8/8/8/4K3 w - f6 0 1")->ep_square, 0);
  EXPECT_EQ(board_from("4k3/8/8/4Pp2/8/8/8/4K3 w - f6 0 1")->ep_square, sq("f6"));
  // The same rule for Black: the pawn on d4 stands beside the pushed pawn on e4.
  EXPECT_EQ(board_from("4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1")->ep_square, sq("e3"));
}

TEST_F(Fen, CastlingNeedsKingAndRook) {
  // The rights are bits: 1 and 2 for White's king and queen side, 4 and 8 for Black's. With no
  // rook on h1 bit 1 goes and 2 | 4 | 8 stays.
  EXPECT_EQ(board_from("r3k2r/8/8/8/8/8/8/R3K3 w KQkq - 0 1")->castling, 2 | 4 | 8);
  // All rooks and kings are at home, yet only the rights the FEN names are set.
  EXPECT_EQ(board_from("r3k2r/8/8/8/8/8/8/R3K2R w Qk - 0 1")->castling, 2 | 4);
  // A king away from its home square loses both rights, whatever its rooks do.
  EXPECT_EQ(board_from("r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1")->castling, 4 | 8);
  EXPECT_EQ(board_from("1r2k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1")->castling, 1 | 2 | 4);
  // An empty field is no rights.
  EXPECT_EQ(board_from("r3k2r/8/8/8/8/8/8/R3K2R w  - 0 1")->castling, 0);
}

TEST_F(Fen, ClockAndHistory) {
  // The two counters at the end may be left out; the clock is then 0.
  auto short_fen = board_from("4k3/8/8/8/8/8/8/4K3 w - -");
  EXPECT_EQ(short_fen->halfmove_clock, 0);
  EXPECT_EQ(short_fen->history_size, 0);
  auto clocked = board_from("4k3/8/8/8/8/8/8/4K3 w - - 37 12");
  EXPECT_EQ(clocked->halfmove_clock, 37);
  // The clock says that 37 positions came before, but the FEN cannot tell which, so the history
  // gets that many zero keys and its size agrees with the clock.
  EXPECT_EQ(clocked->history_size, 37);
  for (int i = 0; i < 37; i++) EXPECT_EQ(clocked->key_history[i], 0u);
  // A clock beyond what the history holds is clamped, leaving the search its room.
  auto huge = board_from("4k3/8/8/8/8/8/8/4K3 w - - 99999999999 1");
  // The number is also beyond the int range, so it must be clamped and not wrapped while it is
  // read.
  EXPECT_EQ(huge->halfmove_clock, KEY_HISTORY_LIMIT);
  EXPECT_EQ(huge->history_size, KEY_HISTORY_LIMIT);
  // A clock that is no number reads as 0 and is not an error.
  EXPECT_EQ(board_from("4k3/8/8/8/8/8/8/4K3 w - - x 1")->halfmove_clock, 0);
}

// Written back as read, but for what the reader drops: a right without its
// rook, an en-passant square no pawn can take on.
TEST_F(Fen, WrittenBackAsRead) {
  struct Case {
    const char* fen;
    bool chess960;
    // The writer takes the move number from its caller and not from the board: the row with two
    // kings is read with move 1 and written with 71.
    int move_number;
    const char* written;
  };
  // Rights come back in a fixed order, king side first. In Chess960 they are written as rook
  // files, so "BFbf" returns as "FBfb".
  const Case cases[] = {
      {START_FEN, false, 1, START_FEN},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", false, 3,
       "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", false, 1,
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
      {"r3k2r/8/8/8/8/8/8/R3K3 b KQkq - 12 40", false, 40, "r3k2r/8/8/8/8/8/8/R3K3 b Qkq - 12 40"},
      {"8/8/8/8/8/8/8/K6k w - - 0 1", false, 71, "8/8/8/8/8/8/8/K6k w - - 0 71"},
      {"1r2kr2/8/8/8/8/8/8/1R2KR2 w BFbf - 0 1", true, 1, "1r2kr2/8/8/8/8/8/8/1R2KR2 w FBfb - 0 1"},
  };
  for (const Case& c : cases) {
    auto board = c.chess960 ? board_from_chess960(c.fen) : board_from(c.fen);
    char text[128];
    ASSERT_TRUE(board_write_fen(board.get(), c.move_number, text, sizeof text)) << c.fen;
    EXPECT_STREQ(text, c.written) << c.fen;
  }
  // The start position needs far more than 19 characters; the writer must report that with false.
  char small[20];
  EXPECT_FALSE(board_write_fen(board_from(START_FEN).get(), 1, small, sizeof small));
}

TEST_F(Fen, TwoKingsAlone) {
  auto board = board_from("8/8/8/8/8/8/8/K6k w - - 0 1");
  // The pawn key has terms for pawns only, so without pawns it is exactly 0.
  EXPECT_EQ(board->pawn_key, 0u);
  EXPECT_EQ(board->material_key, random64[160] ^ random64[176]);
  EXPECT_EQ(board->total_count, 2);
  EXPECT_EQ(board->piece_material[WHITE], 0);
}

TEST_F(Fen, PieceListsSortByKindKeepingSquareOrder) {
  auto board = board_from("4k3/8/8/8/8/8/8/NBRQKRBN w - - 0 1");
  // The rank reads N B R Q K R B N from a1, so sorting by kind moves the king on e1 to the front,
  // while equal pieces keep their order: c1 before f1, a1 before h1.
  EXPECT_EQ(squares_of(board->piece_list[WHITE]), "e1 d1 c1 f1 b1 g1 a1 h1");
  // The index must be the exact inverse of the list, so that a piece's entry can be found from its
  // square without a search.
  for (int i = 0; i < board->piece_count[WHITE]; i++) EXPECT_EQ(board->list_index[board->piece_list[WHITE][i]], i);
  EXPECT_EQ(board->kind_count[2], 2);
  EXPECT_EQ(board->kind_count[10], 1);
}

// The board prints nothing: the position command warns (its protocol test).
TEST_F(Fen, TenWhiteBishopsAreAcceptedSilently) {
  testing::internal::CaptureStdout();
  auto board = board_from("4k3/8/8/8/8/2BBBBB1/BBBBB3/4K3 w - - 0 1");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "");
  // Index 4 counts White's bishops. Ten is the most a game can give: two from the start and eight
  // promoted pawns.
  EXPECT_EQ(board->kind_count[4], 10);
}

// Each FEN error names the position of the offending character.
struct BadFen {
  // Becomes part of the test's name, for which GoogleTest wants letters and digits only and no
  // duplicates.
  const char* name;
  const char* fen;
  // Counted from 0. It may lie one past the last character when the text ends too early: "k7/8"
  // fails at 4.
  int pos;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; without it a failure would show the raw bytes of the record.
void PrintTo(const BadFen& c, std::ostream* os) { *os << "\"" << c.fen << "\" at " << c.pos; }

// Death tests re-run the binary for the one test, so that what earlier tests
// left in the process (allocations the leak checker reports at exit) cannot
// change the child's exit.
class FenErrors : public ::testing::TestWithParam<BadFen> {
 protected:
  static void SetUpTestSuite() { board_tests_init(); }
  // Set before each test, as GoogleTest restores its flags after each one.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(FenErrors, NameThePosition) {
  const BadFen& c = GetParam();
  Board* board = new Board;
  // The message is used as a regular expression, so its parentheses are escaped; the anchors added
  // below allow no other output.
  const std::string message = "board_from_fen\\(\\): bad FEN \\(pos=" + std::to_string(c.pos) + "\\)\n";
  // Only the child process executes the call. The parent's board is never filled, but it is still
  // the parent's to delete.
  EXPECT_EXIT(board_from_fen(board, c.fen), ::testing::ExitedWithCode(1), "^" + message + "$") << c.fen;
  delete board;
}

// The position is where reading cannot go on, not always where the mistake began. In "43/8/..."
// both digits are accepted, and the slash at 2 fails because the rank has only 4 + 3 = 7 squares;
// in "ppppppp2" the 2 at 7 would run past the eighth square.
const BadFen bad_fens[] = {
    {"NineInARank", "9/8/8/8/8/8/8/8 w - - 0 1", 0},
    {"TwoDigitsInARow", "43/8/8/8/8/8/8/8 w - - 0 1", 2},
    {"RankPastTheEdge", "ppppppp2/8/8/8/8/8/8/8 w - - 0 1", 7},
    {"ZeroSquares", "0k6/8/8/8/8/8/8/K7 w - - 0 1", 0},
    {"LetterPastTheLastRank", "k7/8/8/8/8/8/8/K7x w - - 0 1", 17},
    {"NoSideToMove", "k7/8/8/8/8/8/8/K7", 17},
    {"TwoRanks", "k7/8", 4},
    {"Empty", "", 0},
    {"ShortLastRank", "k7/8/8/8/8/8/8/K6/ w - - 0 1", 17},
    {"DoubleBlank", "k7/8/8/8/8/8/8/K7  w - - 0 1", 18},
    {"BadSideToMove", "k7/8/8/8/8/8/8/K7 x - - 0 1", 18},
    {"NoCastlingField", "k7/8/8/8/8/8/8/K7 w", 19},
    {"NoBlankAfterTheSide", "k7/8/8/8/8/8/8/K7 w-", 19},
    {"CastlingOutOfOrder", "r3k2r/8/8/8/8/8/8/R3K2R w QK - 0 1", 27},
    {"CastlingRepeated", "r3k2r/8/8/8/8/8/8/R3K2R w KQkqK - 0 1", 30},
    {"NoEnPassantField", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq", 30},
    {"DoubleDash", "r3k2r/8/8/8/8/8/8/R3K2R w -- - 0 1", 27},
    {"BlackToMoveEnPassantOnE6", "k7/8/8/8/8/8/8/K7 b - e6 0 1", 23},
    {"WhiteToMoveEnPassantOnE3", "k7/8/8/8/8/8/8/K7 w - e3 0 1", 23},
    {"EnPassantWithoutRank", "k7/8/8/8/8/8/8/K7 w - e", 23},
    {"EnPassantBadFile", "k7/8/8/8/8/8/8/K7 w - x6 0 1", 22},
    {"NothingAfterTheLastBlank", "k7/8/8/8/8/8/8/K7 w - ", 22},
};
INSTANTIATE_TEST_SUITE_P(Board, FenErrors, ::testing::ValuesIn(bad_fens), CaseNameField());

struct IllegalFen {
  const char* name;
  const char* fen;
};

void PrintTo(const IllegalFen& c, std::ostream* os) { *os << c.fen; }

class IllegalPositions : public ::testing::TestWithParam<IllegalFen> {
 protected:
  static void SetUpTestSuite() { board_tests_init(); }
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// These texts are well formed, so the FEN reader gets through them and the check of the finished
// set-up stops the program. Its message therefore has no position.
TEST_P(IllegalPositions, AreFatal) {
  Board* board = new Board;
  EXPECT_EXIT(board_from_fen(board, GetParam().fen), ::testing::ExitedWithCode(1),
              "^board_init_list\\(\\): illegal position\n$");
  delete board;
}

// Each row breaks a rule of the set-up. In the first, Black is to move while the rook on e2
// already attacks White's king. The last has ten pieces and eight pawns, each number allowed by
// itself, but together more than 16 men.
const IllegalFen illegal_fens[] = {
    {"SideNotToMoveInCheck", "4k3/8/8/8/8/8/4r3/4K3 b - - 0 1"},
    {"TwoWhiteKings", "4k3/8/8/8/8/8/8/3KK3 w - - 0 1"},
    {"NoBlackKing", "8/8/8/8/8/8/8/4K3 w - - 0 1"},
    {"NineWhitePawns", "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1"},
    {"PawnOnRank8", "3Pk3/8/8/8/8/8/8/4K3 w - - 0 1"},
    {"PawnOnRank1", "4k3/8/8/8/8/8/8/p3K3 w - - 0 1"},
    {"SeventeenWhitePieces", "QQQQk3/QQQQ4/QQQQ4/8/8/8/QQQQ4/4K3 w - - 0 1"},
    {"SeventeenWhiteMen", "4k3/8/8/8/QQQQ4/QQQQ4/PPPPPPPP/Q3K3 w - - 0 1"},
};
INSTANTIATE_TEST_SUITE_P(Board, IllegalPositions, ::testing::ValuesIn(illegal_fens), CaseNameField());

TEST_F(Fen, TrimHistoryKeepsTheNewestKeys) {
  auto board = board_from("4k3/8/8/8/8/8/8/4K3 w - - 10 1");
  // Numbers the ten keys 1 to 10 from oldest to newest; keeping four must leave 7 to 10, moved to
  // the front of the history.
  for (int i = 0; i < 10; i++) board->key_history[i] = (uint64_t)i + 1;
  board_trim_history(board.get(), 4);
  EXPECT_EQ(board->history_size, 4);
  // The clock shrinks with the history, so it never points back beyond the keys that are kept.
  EXPECT_EQ(board->halfmove_clock, 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(board->key_history[i], (uint64_t)i + 7);
  // A limit above the present size changes nothing.
  board_trim_history(board.get(), 8);
  EXPECT_EQ(board->history_size, 4);
}

} // namespace
