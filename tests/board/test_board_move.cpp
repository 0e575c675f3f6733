// Move text, and making and unmaking moves and the null move.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "board/perft.h"
#include "board/tables.h"
#include "board_setup.h"

namespace {

// SetUpTestSuite runs once before the first test of this suite. MakeMove has its own call, so
// either suite can be run alone with a filter.
class MoveText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { board_tests_init(); }
};

TEST_F(MoveText, FromText) {
  auto start = board_from(START_FEN);
  // The low 12 bits hold from * 64 + to on the 0..63 board: e2 is 12 and e4 is 28, so 12 * 64 + 28
  // = 796.
  EXPECT_EQ(move_from_string("e2e4", start.get()), 796);
  EXPECT_EQ(move_text(796), "e2e4");

  auto castle = board_from("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
  EXPECT_EQ(move_from_string("e1g1", castle.get()), 0x4000 | (4 * 64 + 6));
  EXPECT_EQ(move_from_string("e1f1", castle.get()), 4 * 64 + 5);
  // The position has neither the queen-side right nor a rook on a1, yet the text still yields a
  // castling move. Parsing does not prove legality; the tests that play moves go through
  // legal_move instead.
  EXPECT_EQ(move_from_string("e1c1", castle.get()), 0x4000 | (4 * 64 + 2));

  auto promote = board_from("k7/4P3/8/8/8/8/4p3/K7 w - - 0 1");
  const Move queen = move_from_string("e7e8q", promote.get());
  EXPECT_EQ(queen, 0xB000 | (52 * 64 + 60));
  EXPECT_EQ(move_promotion_piece(queen), WHITE_QUEEN);
  EXPECT_EQ(move_text(queen), "e7e8q");
  // White is to move here, yet Black's promotion is read as well. The promoted piece takes its
  // colour from the move itself, not from side_to_move.
  const Move knight = move_from_string("e2e1n", promote.get());
  EXPECT_EQ(knight, 0x8000 | (12 * 64 + 4));
  EXPECT_EQ(move_promotion_piece(knight), BLACK_KNIGHT);
  EXPECT_EQ(move_text(knight), "e2e1n");
  EXPECT_EQ(move_text(move_from_string("e7e8b", promote.get())), "e7e8b");
  EXPECT_EQ(move_text(move_from_string("e7e8r", promote.get())), "e7e8r");

  auto ep = board_from("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  EXPECT_EQ(move_from_string("e5d6", ep.get()), 0xC000 | (36 * 64 + 43));
  // The same text and the same men, but no en passant square in the FEN: the 0xC000 flag
  // disappears and a plain move e5 (36) to d6 (43) remains.
  auto no_ep = board_from("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(move_from_string("e5d6", no_ep.get()), 36 * 64 + 43);

  // Covers an upper-case or unknown promotion letter, squares off the board, and texts that are
  // too short or too long. Each gives MOVE_NONE.
  for (const char* bad : {"e7e8Q", "e7e8x", "i2i4", "e9e1", "e2", "", "e2e4qq", "e2e", "a0a1"}) {
    EXPECT_EQ(move_from_string(bad, promote.get()), MOVE_NONE) << bad;
  }
}

TEST_F(MoveText, ToText) {
  char buffer[6];
  ASSERT_TRUE(move_to_string(MOVE_NULL, buffer, 6));
  EXPECT_STREQ(buffer, "null");
  ASSERT_TRUE(move_to_string(MOVE_NONE, buffer, 6));
  EXPECT_STREQ(buffer, "a1a1");
  // "e2e4" and its terminator would fit in five bytes, but the call still refuses: the buffer must
  // have room for a promotion letter whatever the move. On refusal the first byte stays untouched.
  char small[5] = {'x', 'x', 'x', 'x', 'x'};
  EXPECT_FALSE(move_to_string(796, small, 5));
  EXPECT_EQ(small[0], 'x');
}

TEST_F(MoveText, SquareFromText) {
  EXPECT_EQ(square_from_string("a1"), 68);
  EXPECT_EQ(square_from_string("h8"), 187);
  // Zero can mean failure because index 0 lies in the border of the 16-wide board, outside a1 = 68
  // to h8 = 187.
  for (const char* bad : {"a", "a9", "i1", "a1 ", "A1", ""}) EXPECT_EQ(square_from_string(bad), 0) << bad;
}

class MakeMove : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { board_tests_init(); }

  // Plays the moves, checking each against a full recomputation.
  static void play(Board* board, const char* moves) {
    // Words are separated by exactly one space. A failed ASSERT leaves play() but not the calling
    // test, which goes on with the board as it then stands.
    std::string text = moves;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find(' ', at);
      if (end == std::string::npos) end = text.size();
      const std::string word = text.substr(at, end - at);
      const Move move = legal_move(board, word.c_str());
      ASSERT_NE(move, MOVE_NONE) << word;
      // The record is dropped after each move, so moves made through play() cannot be unmade.
      UndoRecord undo;
      board_make_move(board, move, &undo);
      ASSERT_TRUE(board_verify(board)) << word;
      at = end + 1;
    }
  }
};

TEST_F(MakeMove, KeysFollowTheBookKeys) {
  auto board = board_from(START_FEN);
  play(board.get(), "e2e4");
  EXPECT_EQ(board->key, 0x823C9B50FD114196ULL);
  // A double step sets ep_square only if an enemy pawn stands ready to capture. No black pawn is
  // beside e4, so it stays 0; after f7f5 the white pawn on e5 makes it f6.
  EXPECT_EQ(board->ep_square, 0);
  EXPECT_EQ(board->halfmove_clock, 0);
  play(board.get(), "d7d5");
  EXPECT_EQ(board->key, 0x0756B94461C50FB0ULL);
  play(board.get(), "e4e5 f7f5");
  EXPECT_EQ(board->ep_square, sq("f6"));
  EXPECT_EQ(board->key, 0x22A48B5A8E47FF78ULL);
  play(board.get(), "e1e2");
  EXPECT_EQ(board->key, 0x652A607CA3F242C1ULL);
  EXPECT_EQ(board->castling, 4 | 8);
  play(board.get(), "e8f7");
  EXPECT_EQ(board->key, 0x00FDD303C946BDD9ULL);
  EXPECT_EQ(board->castling, 0);
  // Entry i holds the key from before move i. Entry 0 is therefore the starting key, and entry 5
  // is the key reached by e1e2, just before e8f7.
  EXPECT_EQ(board->history_size, 6);
  EXPECT_EQ(board->key_history[0], 0x463B96181691FC9CULL);
  EXPECT_EQ(board->key_history[5], 0x652A607CA3F242C1ULL);

  auto other = board_from(START_FEN);
  play(other.get(), "a2a4 b7b5 h2h4 b5b4 c2c4");
  EXPECT_EQ(other->ep_square, sq("c3"));
  EXPECT_EQ(other->key, 0x3C8123EA7B067637ULL);
  play(other.get(), "b4c3 a1a3");
  EXPECT_EQ(other->key, 0x5C3F9B829B279560ULL);
}

TEST_F(MakeMove, EnPassantCapture) {
  auto board = board_from(START_FEN);
  play(board.get(), "e2e4 d7d5 e4e5 f7f5");
  const Move ep = legal_move(board.get(), "e5f6");
  ASSERT_TRUE(move_is_en_passant(ep));
  UndoRecord undo;
  board_make_move(board.get(), ep, &undo);
  EXPECT_TRUE(board_verify(board.get()));
  EXPECT_EQ(board->square[sq("f5")], EMPTY);
  EXPECT_EQ(board->square[sq("f6")], WHITE_PAWN);
  EXPECT_EQ(board->recapture_square, sq("f6"));
  EXPECT_EQ(board->halfmove_clock, 0);
  EXPECT_TRUE(undo.capture);
  // En passant is the case where the captured man is not on the destination: capture_square is f5,
  // while recapture_square is f6, where the capturing pawn now stands.
  EXPECT_EQ(undo.capture_square, sq("f5"));
  EXPECT_EQ(board->pawn_count[BLACK], 7);
}

TEST_F(MakeMove, CastlingMovesTheRookInPlace) {
  auto board = board_from("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  const int rook_index = board->list_index[sq("h1")];
  const uint64_t key = board->key;
  const Move castle = legal_move(board.get(), "e1g1");
  ASSERT_TRUE(move_is_castle(castle));
  UndoRecord undo;
  board_make_move(board.get(), castle, &undo);
  EXPECT_TRUE(board_verify(board.get()));
  EXPECT_EQ(board->square[sq("f1")], WHITE_ROOK);
  EXPECT_EQ(board->square[sq("h1")], EMPTY);
  // The rook keeps its slot in the piece list and just the square stored there changes, so the
  // list order survives castling.
  EXPECT_EQ(board->list_index[sq("f1")], rook_index);
  EXPECT_EQ(board->castling, 4 | 8);
  const int king = sq("e1"), to = sq("g1"), rook = sq("h1"), rook_to = sq("f1");
  // piece_to_index12 puts White on even and Black on odd indexes, while random64 has the two
  // colours swapped; ^ 1 converts between them. The white king, index 10, thus uses block 11.
  auto term = [](int piece, int s) { return random64[64 * (piece_to_index12[piece] ^ 1) + sq256_to_sq64[s]]; };
  // Rights go from 15 to 12, so the lost bits are 1 | 2 = 3, hence castle_key[3]. The four terms
  // lift and drop king and rook, and random64[780] accounts for the change of side.
  EXPECT_EQ(board->key, key ^ castle_key[3] ^ random64[780] ^ term(WHITE_KING, king) ^ term(WHITE_KING, to) ^
                            term(WHITE_ROOK, rook) ^ term(WHITE_ROOK, rook_to));

  auto rook_move = board_from("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  play(rook_move.get(), "h1h5");
  EXPECT_EQ(rook_move->castling, 2 | 4 | 8);
  auto capture = board_from("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  play(capture.get(), "a1a8");
  // One move can cost both sides a right: leaving a1 clears 2 and capturing on a8 clears 8, so 15
  // becomes 5.
  EXPECT_EQ(capture->castling, 1 | 4);
}

TEST_F(MakeMove, PromotionWithCaptureInsertsAfterTheOldQueen) {
  auto board = board_from("1r2k3/P7/8/8/8/8/8/Q3K1N1 w - - 0 1");
  const Board before = *board;
  const Move move = legal_move(board.get(), "a7b8q");
  ASSERT_NE(move, MOVE_NONE);
  UndoRecord undo;
  board_make_move(board.get(), move, &undo);
  ASSERT_TRUE(board_verify(board.get()));
  EXPECT_EQ(board->piece_list[WHITE][0], sq("e1"));
  EXPECT_EQ(board->piece_list[WHITE][1], sq("a1"));
  // The new queen goes in behind the queen on a1 and pushes the knight from slot 2 to slot 3.
  // Unmaking has to close that gap again, which the comparison with the full copy checks.
  EXPECT_EQ(board->piece_list[WHITE][2], sq("b8"));
  EXPECT_EQ(board->piece_list[WHITE][3], sq("g1"));
  EXPECT_EQ(board->kind_count[8], 2);
  EXPECT_EQ(board->recapture_square, sq("b8"));
  board_unmake_move(board.get(), move, &undo);
  EXPECT_TRUE(board_same(*board, before));
}

TEST_F(MakeMove, QuietKnightMoveRaisesTheClock) {
  auto board = board_from("4k3/8/8/8/8/8/8/4K1N1 w - - 5 20");
  play(board.get(), "g1f3");
  EXPECT_EQ(board->halfmove_clock, 6);
  EXPECT_EQ(board->recapture_square, 0);
  // The history starts at the FEN's halfmove clock, not at zero: 5 plies before the position plus
  // this move make 6.
  EXPECT_EQ(board->history_size, 6);
}

TEST_F(MakeMove, NullMove) {
  auto board = board_from("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3");
  ASSERT_EQ(board->ep_square, sq("f6"));
  const Board before = *board;
  UndoRecord undo;
  board_make_null(board.get(), &undo);
  EXPECT_EQ(board->side_to_move, BLACK);
  EXPECT_EQ(board->ep_square, 0);
  EXPECT_EQ(board->halfmove_clock, 0);
  EXPECT_EQ(board->pawn_key, before.pawn_key);
  EXPECT_EQ(board->material_key, before.material_key);
  EXPECT_TRUE(board_verify(board.get()));
  EXPECT_EQ(board->key_history[board->history_size - 1], before.key);
  board_unmake_null(board.get(), &undo);
  EXPECT_TRUE(board_same(*board, before));
}

// The keys foreseen before a move must be the keys the move makes, or the
// search loads the wrong table entries ahead of each child.
// Counts the moves of the tree whose keys differ; first names the first one.
int keys_after_mismatches(Board* board, int depth, std::string* first) {
  MoveList list;
  gen_legal_moves(&list, board);
  int mismatches = 0;
  for (int i = 0; i < list.size; i++) {
    const Move move = list.move[i];
    uint64_t pawn_key = 0;
    // Must be called before the move is made, since it works from the position the move starts in.
    const uint64_t key = board_key_after(board, move, &pawn_key);
    UndoRecord undo;
    board_make_move(board, move, &undo);
    if (key != board->key || pawn_key != board->pawn_key) {
      if (first->empty()) *first = move_text(move) + " at ply " + std::to_string(board->history_size);
      mismatches++;
    }
    // The recursion runs while the move is still on the board. Each level has its own list and
    // undo record, so deeper moves cannot overwrite what this level needs to unmake.
    if (depth > 1) mismatches += keys_after_mismatches(board, depth - 1, first);
    board_unmake_move(board, move, &undo);
  }
  return mismatches;
}

TEST_F(MakeMove, KeysAfterAMoveAreTheKeysItMakes) {
  // Every rule's position (en passant, castling, promotions, rights lost to a
  // capture) and the Chess960 middle games (castling onto a man's square).
  const struct {
    const char* file;
    bool chess960;
  } suites[] = {{"/perft-rules.epd", false}, {"/perft-classic.epd", false}, {"/perft960-middle.epd", true}};
  int positions = 0;
  for (const auto& suite : suites) {
    std::ifstream file(std::string(VORN_TEST_DATA) + suite.file);
    ASSERT_TRUE(file.good()) << suite.file;
    std::string line;
    // The loop has no step of its own: number rises only past the check for blank and # lines, so
    // those do not use up the limit of 40 positions per file.
    for (int number = 0; std::getline(file, line) && number < 40;) {
      if (line.empty() || line[0] == '#') continue;
      number++;
      char fen[512];
      uint64_t expected[PERFT_MAX_DEPTH + 1];
      ASSERT_TRUE(perft_parse_line(line.c_str(), fen, sizeof(fen), expected)) << line;
      auto board = suite.chess960 ? board_from_chess960(fen) : board_from(fen);
      ASSERT_NE(board, nullptr) << fen;
      std::string first;
      EXPECT_EQ(keys_after_mismatches(board.get(), 3, &first), 0) << fen << ": " << first;
      positions++;
    }
  }
  // Guards against passing on nearly empty data files. Three files of at most 40 positions give
  // 120 at the most.
  EXPECT_GT(positions, 60);
}

} // namespace
