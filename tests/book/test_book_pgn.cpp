// PGN reading and SAN decoding for the book maker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/legal.h"
#include "board/move.h"
#include "book/pgn.h"
#include "case_names.h"
#include "shell/uci.h"
#include "test_engine.h"
#include "text_file.h"

namespace {

// The longest text is a promotion such as "b7b8q", five characters and the terminator, so 8 bytes
// are enough.
std::string move_text(Move move) {
  char text[8];
  move_to_string(move, text, sizeof text);
  return text;
}

// A copy of what the tests look at in a game, kept because the reader fills the same PgnGame again
// for the next one.
struct GameSummary {
  int result;
  bool set_up;
  std::string moves; // coordinate texts separated by blanks
  std::string warning;
  int first_line;
};

// Reads the text to its end and returns its games in order. The default limit is the capacity of a
// game. decode_set_up is left as pgn_reader_init sets it, so games from set-up positions come back
// without moves.
std::vector<GameSummary> read_games(const std::string& text, int max_plies = PGN_MAX_PLIES) {
  std::FILE* file = text_file(text);
  // EXPECT and not ASSERT, because ASSERT can be used only in functions returning void.
  EXPECT_NE(file, nullptr);
  static PgnReader reader;
  static PgnGame game;
  pgn_reader_init(&reader, file);
  std::vector<GameSummary> games;
  while (pgn_read_game(&reader, &game, max_plies)) {
    GameSummary summary = {game.result, game.set_up, "", game.warning, game.first_line};
    for (int i = 0; i < game.ply_count; i++) {
      if (i > 0) summary.moves += " ";
      summary.moves += move_text(game.move[i]);
    }
    games.push_back(summary);
    // Stops after 101 games, far more than any text here holds, so that a reader stuck in place
    // fails a size check instead of hanging the run.
    if (games.size() > 100) break; // a reader that never ends
  }
  std::fclose(file);
  return games;
}

class PgnTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { test_engine(); }
};

// One SAN text to decode in one position. The expected text gives the king's target for castling,
// e1g1, unlike the book's e1h1.
struct SanCase {
  const char* fen;
  const char* san;
  const char* expected; // coordinate text, or "" when the text must be refused
};

// Rooks on a1, a5 and h1, with the king on e2 leaving the first rank open: a1 and h1 both reach
// d1, a1 and a5 both reach a3.
const char* const ROOKS = "4k3/8/8/R7/8/8/4K3/R6R w - - 0 1";
// The knight on c3 stands between its king on a1 and the bishop on e5, so it cannot move; the one
// on g3 can.
const char* const PINNED_KNIGHT = "4k3/8/8/4b3/8/2N3N1/8/K7 w - - 0 1";
const char* const PAWNS = "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1";
const char* const EN_PASSANT = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1";
// The pawn on b7 can push to b8 or take the rook on a8, so the file letter matters as well as the
// piece.
const char* const PROMOTION = "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1";
const char* const CASTLES = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
const char* const CASTLES_BLACK = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1";
const char* const NO_CASTLES = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w - - 0 1";
// Knights on b1, b3 and f3 all reach d2: b1 is named by its rank, b3 by its square, f3 by its file.
const char* const KNIGHTS = "4k3/8/8/8/8/1N3N2/8/1N2K3 w - - 0 1";
const char* const MATE_IN_ONE = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1";
const char* const PROMOTE_CHECK = "3k4/1P6/8/8/8/8/8/4K3 w - - 0 1";

// The positions' names in the names of the cases.
const char* position_name(const char* fen) {
  const struct {
    const char* fen;
    const char* name;
  } names[] = {{START_FEN, "Start"},
               {ROOKS, "Rooks"},
               {PINNED_KNIGHT, "PinnedKnight"},
               {PAWNS, "Pawns"},
               {EN_PASSANT, "EnPassant"},
               {PROMOTION, "Promotion"},
               {CASTLES, "Castles"},
               {CASTLES_BLACK, "CastlesBlack"},
               {NO_CASTLES, "NoCastles"},
               {KNIGHTS, "Knights"},
               {MATE_IN_ONE, "MateInOne"},
               {PROMOTE_CHECK, "PromoteCheck"}};
  for (const auto& entry : names) {
    if (entry.fen == fen) return entry.name;
  }
  return "Other";
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of SanCase.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const SanCase& c, std::ostream* os) { *os << "\"" << c.san << "\" in " << c.fen; }

class PgnSanTest : public PgnTest, public testing::WithParamInterface<SanCase> {};

// GoogleTest wants test names unique within the suite and made of letters, digits and underscores,
// so a SAN such as "O-O" cannot be used as it is. The same SAN may appear under several positions,
// since the position is part of the name.
std::string san_case_name(const testing::TestParamInfo<SanCase>& info) {
  return std::string(position_name(info.param.fen)) + "_" + case_name(info.param.san);
}

TEST_P(PgnSanTest, Decodes) {
  const SanCase& c = GetParam();
  static Board board;
  board_from_fen(&board, c.fen);
  Move move = pgn_move_from_san(c.san, &board);
  // A refusal must be MOVE_NONE exactly. Other moves are compared as text, which leaves their
  // flags unchecked; CastlingKeepsItsFlag looks at those.
  if (c.expected[0] == '\0') {
    EXPECT_EQ(move, MOVE_NONE) << c.san << " gave " << move_text(move);
  } else {
    EXPECT_EQ(move_text(move), c.expected) << c.san;
  }
}

// A text is accepted when exactly one legal move fits it. In ROOKS, Ra3 fits a1a3 and a5a3 and is
// refused, while Rb5 fits a5b5 alone. A wrong origin is refused even if another piece could go
// there: Nbf3 and R1b5. Extra detail is allowed, as in Ng1f3, but castling written as Kg1 is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, PgnSanTest,
    testing::Values(
        // Plain moves, marks, long forms, refusals.
        SanCase{START_FEN, "e4", "e2e4"}, SanCase{START_FEN, "Nf3", "g1f3"}, SanCase{START_FEN, "Nf3+!?", "g1f3"},
        SanCase{START_FEN, "Ng1f3", "g1f3"}, SanCase{START_FEN, "e2-e4", "e2e4"}, SanCase{START_FEN, "e5", ""},
        SanCase{START_FEN, "Ke2", ""}, SanCase{START_FEN, "Nd2", ""}, SanCase{START_FEN, "", ""},
        SanCase{START_FEN, "Z9", ""}, SanCase{START_FEN, "e9", ""}, SanCase{START_FEN, "--", ""},
        SanCase{START_FEN, "Nbf3", ""}, SanCase{START_FEN, "e2e3e4", ""},
        // Disambiguation by file, rank and square; ambiguity refused.
        SanCase{ROOKS, "Rd1", ""}, SanCase{ROOKS, "Rad1", "a1d1"}, SanCase{ROOKS, "Rhd1", "h1d1"},
        SanCase{ROOKS, "Ra3", ""}, SanCase{ROOKS, "R1a3", "a1a3"}, SanCase{ROOKS, "R5a3", "a5a3"},
        SanCase{ROOKS, "Ra1a3", "a1a3"}, SanCase{ROOKS, "Rb5", "a5b5"}, SanCase{ROOKS, "R1b5", ""},
        // Only legal moves count: the pinned knight needs no naming.
        SanCase{PINNED_KNIGHT, "Ne4", "g3e4"}, SanCase{PINNED_KNIGHT, "Nce4", ""},
        // Pawns: captures name their file, pushes go straight.
        SanCase{PAWNS, "exd5", "e4d5"}, SanCase{PAWNS, "ed5", "e4d5"}, SanCase{PAWNS, "e5", "e4e5"},
        SanCase{PAWNS, "d5", ""}, SanCase{PAWNS, "xd5", ""}, SanCase{EN_PASSANT, "exd6", "e5d6"},
        SanCase{EN_PASSANT, "e6", "e5e6"},
        // Promotions need their piece.
        SanCase{PROMOTION, "b8=Q", "b7b8q"}, SanCase{PROMOTION, "b8Q", "b7b8q"}, SanCase{PROMOTION, "b8=N+", "b7b8n"},
        SanCase{PROMOTION, "b8=q", "b7b8q"}, SanCase{PROMOTION, "bxa8=R", "b7a8r"}, SanCase{PROMOTION, "b8", ""},
        SanCase{PROMOTION, "b8=K", ""}, SanCase{PROMOTION, "Qb8", ""},
        // Castling, with letters or zeros.
        SanCase{CASTLES, "O-O", "e1g1"}, SanCase{CASTLES, "O-O-O", "e1c1"}, SanCase{CASTLES, "0-0", "e1g1"},
        SanCase{CASTLES, "0-0-0+", "e1c1"}, SanCase{CASTLES_BLACK, "O-O", "e8g8"},
        SanCase{CASTLES_BLACK, "O-O-O", "e8c8"}, SanCase{NO_CASTLES, "O-O", ""}, SanCase{CASTLES, "Kg1", ""},
        SanCase{CASTLES, "O-O-O-O", ""}, SanCase{CASTLES, "O-", ""}),
    san_case_name);

// The coordinate texts e1g1 and e5d6 look like a plain king move and a plain capture, so the flags
// need a test of their own.
TEST_F(PgnTest, CastlingKeepsItsFlag) {
  static Board board;
  board_from_fen(&board, CASTLES);
  EXPECT_TRUE(move_is_castle(pgn_move_from_san("O-O", &board)));
  board_from_fen(&board, EN_PASSANT);
  EXPECT_TRUE(move_is_en_passant(pgn_move_from_san("exd6", &board)));
}

TEST_F(PgnTest, SkipsCommentsVariationsNagsAndEscapes) {
  // The traps are a bracket inside a quoted tag value, a result and brackets inside a comment, a
  // move after a semicolon, a variation within a variation, and loose evaluation signs between the
  // moves. Taking one of them at face value would end the game early or add a move.
  std::string text =
      "% an escaped line: 1. d4 d5\n"
      "[Event \"Test \\\"quoted\\\" ]\"]\n"
      "[White \"A\"]\n"
      "[Result \"1/2-1/2\"]\n"
      "\n"
      "1.e4 {a comment with 1-0 and [brackets] and (parens)} e5 $1 2. Nf3 ; rest of line: Qxf7\n"
      "2... Nc6!? (2... d6 3. d4 (3. Bc4 Be7) exd4) 3.Bb5 a6?! += 4. Ba4 +- 1/2-1/2\n";
  std::vector<GameSummary> games = read_games(text);
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].moves, "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4");
  EXPECT_EQ(games[0].result, PGN_RESULT_DRAW);
  EXPECT_EQ(games[0].warning, "");
  EXPECT_FALSE(games[0].set_up);
}

// Each move keeps the first comment after it; comments before the moves, in
// variations, after a move that was not decoded, or left over are kept by none.
TEST_F(PgnTest, KeepsEachMovesFirstComment) {
  const std::string text =
      "[Result \"1-0\"]\n{before the moves} 1. e4 {+0.35/12\n   0.21s} {second} e5 2. Nf3 (2. f4 {in a variation})\n"
      "{after the variation} Nc6 $1 {after a glyph} 3. Bb5 {" +
      std::string(200, 'x') + "} a6 4. Zz9 {after a bad move} 1-0\n{trailing}\n";
  std::FILE* file = text_file(text);
  ASSERT_NE(file, nullptr);
  static PgnReader reader;
  static PgnGame game;
  pgn_reader_init(&reader, file);
  ASSERT_TRUE(pgn_read_game(&reader, &game, PGN_MAX_PLIES));
  ASSERT_EQ(game.ply_count, 6);
  // The line break and blanks in the first comment shrink to one blank, and {second} is dropped.
  // Nf3 gets the comment behind the variation, not the one inside it. The 200 x's are cut to leave
  // room for the terminator. a6 stays empty: the comment after Zz9 must not fall back to it.
  const std::string expected[] = {
      "+0.35/12 0.21s", "", "after the variation", "after a glyph", std::string(PGN_COMMENT_SIZE - 1, 'x'), ""};
  for (int i = 0; i < game.ply_count; i++) EXPECT_EQ(game.comment[i], expected[i]) << "ply " << i + 1;
  EXPECT_EQ(game.result, PGN_RESULT_WHITE_WINS);
  // The trailing comment alone does not make another game.
  EXPECT_FALSE(pgn_read_game(&reader, &game, PGN_MAX_PLIES));
  std::fclose(file);
}

TEST_F(PgnTest, SeparatesGamesAndReadsResults) {
  std::string text =
      "[Result \"1-0\"]\n1. e4 e5 *\n" // the tag outranks the termination
      "1. d4 d5 0-1\n"                 // no tags at all
      "[Event \"x\"]\n1. c4 c5\n"      // no termination: the next tags end it
      "[Event \"y\"]\r\n[Result \"*\"]\r\n\r\n1. Nf3 Nf6 1/2-1/2\r\n"
      "{only a comment: no game}\n";
  std::vector<GameSummary> games = read_games(text);
  ASSERT_EQ(games.size(), 4u);
  EXPECT_EQ(games[0].moves, "e2e4 e7e5");
  EXPECT_EQ(games[0].result, PGN_RESULT_WHITE_WINS);
  EXPECT_EQ(games[1].moves, "d2d4 d7d5");
  EXPECT_EQ(games[1].result, PGN_RESULT_BLACK_WINS);
  EXPECT_EQ(games[2].moves, "c2c4 c7c5");
  EXPECT_EQ(games[2].result, PGN_RESULT_UNKNOWN);
  EXPECT_EQ(games[3].moves, "g1f3 g8f6");
  // Here the tag says "*" and the moves end in 1/2-1/2. An unknown result in the tag gives way to
  // the termination, though the 1-0 tag of the first game outranked its "*".
  EXPECT_EQ(games[3].result, PGN_RESULT_DRAW);
  // Lines are counted from 1 over the whole file, and a game starts at its first tag: the [Event
  // "y"] line is the sixth.
  EXPECT_EQ(games[3].first_line, 6);
  EXPECT_TRUE(read_games("").empty());
  EXPECT_TRUE(read_games("  \n{comment}\n; line\n").empty());
}

// After a move that cannot be played, the rest of the game is passed over, even Nc6 and Qh5, since
// the position they belong to is unknown. The moves before it and the result are kept, and the
// next game is read normally.
TEST_F(PgnTest, IllegalMoveEndsOnlyItsGame) {
  std::string text =
      "[Result \"0-1\"]\n1. e4 e5 2. Ke3 Nc6 3. Qh5 0-1\n"
      "[Result \"1-0\"]\n1. d4 Nf6 2. Nf3 1-0\n"
      "1. e4 e5 2. Nf3 Nc6 3. Nf3 *\n" // a knight that is not there
      "1. e4 {unterminated comment";
  std::vector<GameSummary> games = read_games(text);
  ASSERT_EQ(games.size(), 4u);
  EXPECT_EQ(games[0].moves, "e2e4 e7e5");
  EXPECT_NE(games[0].warning.find("\"Ke3\""), std::string::npos) << games[0].warning;
  // Plies count single moves from 1: e4, e5, then Ke3 as the third.
  EXPECT_NE(games[0].warning.find("ply 3"), std::string::npos) << games[0].warning;
  EXPECT_EQ(games[0].result, PGN_RESULT_BLACK_WINS);
  EXPECT_EQ(games[1].moves, "d2d4 g8f6 g1f3");
  EXPECT_EQ(games[1].warning, "");
  EXPECT_EQ(games[2].moves, "e2e4 e7e5 g1f3 b8c6");
  EXPECT_NE(games[2].warning, "");
  // The open comment swallows the rest of the file, yet the game is still delivered with the move
  // before it.
  EXPECT_EQ(games[3].moves, "e2e4");
}

TEST_F(PgnTest, PlyLimitAndSetUpPositions) {
  std::string text =
      "1. e4 e5 2. Nf3 Nc6 3. Zz9 *\n"
      "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n1. e4 Kd7 *\n";
  // The limit of 3 stops decoding after Nf3, so Zz9 at ply 5 is never tried and brings no warning.
  std::vector<GameSummary> games = read_games(text, 3);
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(games[0].moves, "e2e4 e7e5 g1f3");
  EXPECT_EQ(games[0].warning, ""); // moves past the limit are not decoded
  // The flag tells the caller why the game has no moves: its position was not read.
  EXPECT_TRUE(games[1].set_up);
  EXPECT_EQ(games[1].moves, "");
}

TEST_F(PgnTest, LongGamesStopAtTheCapacity) {
  // Knights shuffling out and back: 1200 plies, more than a game keeps.
  std::string text;
  const char* cycle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
  // The texts carry no move numbers, which the reader does not need. The four plies return to the
  // start position again and again, and that repetition must not end the game either.
  for (int ply = 0; ply < 1200; ply++) text += std::string(cycle[ply % 4]) + " ";
  text += "1/2-1/2\n1. e4 *\n";
  // The limit asked for lies far above the capacity, so it is the capacity that has to stop the
  // storing. The reader must still go through the remaining moves to find the result and the next
  // game.
  std::vector<GameSummary> games = read_games(text, 100000);
  ASSERT_EQ(games.size(), 2u);
  // Moves are joined by single blanks, so their number is the blanks plus one.
  EXPECT_EQ((int)std::count(games[0].moves.begin(), games[0].moves.end(), ' ') + 1, (int)PGN_MAX_PLIES);
  EXPECT_EQ(games[0].result, PGN_RESULT_DRAW);
  EXPECT_EQ(games[1].moves, "e2e4");
}

TEST_F(PgnTest, KeepsTagsAndReadsSetUpsOnlyWhenAsked) {
  const std::string text =
      "[Event \"Club \\\"A\\\"\"]\n[White \"Ann\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 7\"]\n"
      "7... Kd7 8. e4 *\n"
      "[FEN \"4k3/8/8 w - - 0 1\"]\n1. e4 *\n";
  std::FILE* file = text_file(text);
  ASSERT_NE(file, nullptr);
  static PgnReader reader;
  static PgnGame game;
  // The same file is read twice, with set-up positions ignored and then decoded. Tags, their count
  // and the set_up flag must agree in both passes; moves and warnings may differ.
  for (bool decode : {false, true}) {
    std::rewind(file);
    pgn_reader_init(&reader, file);
    reader.decode_set_up = decode;
    ASSERT_TRUE(pgn_read_game(&reader, &game, PGN_MAX_PLIES));
    EXPECT_STREQ(pgn_tag_value(&game, "Event"), "Club \"A\"");
    EXPECT_STREQ(pgn_tag_value(&game, "White"), "Ann");
    // A tag the game does not have gives an empty string, not a null pointer.
    EXPECT_STREQ(pgn_tag_value(&game, "Black"), "");
    EXPECT_EQ(game.tag_count, 4);
    EXPECT_TRUE(game.set_up);
    // The FEN has black to move, so the first stored move is black's e8d7 and white's e2e4
    // follows.
    EXPECT_EQ(game.ply_count, decode ? 2 : 0);
    if (decode) {
      EXPECT_EQ(move_text(game.move[0]), "e8d7");
      EXPECT_EQ(move_text(game.move[1]), "e2e4");
    }
    ASSERT_TRUE(pgn_read_game(&reader, &game, PGN_MAX_PLIES));
    EXPECT_EQ(game.ply_count, 0);
    EXPECT_EQ(std::string(game.warning).find("bad FEN tag") == 0, decode) << game.warning;
    EXPECT_EQ(game.warning_line, decode ? 6 : 0);
  }
  std::fclose(file);
}

// The way back: a move in coordinate text and the SAN that must be written for it, check and mate
// signs included.
struct SanWriteCase {
  const char* fen;
  const char* move; // coordinate text
  const char* san;
};

void PrintTo(const SanWriteCase& c, std::ostream* os) { *os << c.move << " in " << c.fen; }

class PgnSanWriteTest : public PgnTest, public testing::WithParamInterface<SanWriteCase> {};

// Coordinate texts hold just letters and digits, so they can go into the test name unchanged.
std::string san_write_case_name(const testing::TestParamInfo<SanWriteCase>& info) {
  return std::string(position_name(info.param.fen)) + "_" + info.param.move;
}

TEST_P(PgnSanWriteTest, Writes) {
  const SanWriteCase& c = GetParam();
  static Board board;
  board_from_fen(&board, c.fen);
  const uint64_t key = board.key;
  Move move = move_from_string(c.move, &board);
  char text[16];
  pgn_san_from_move(&board, move, text, sizeof text);
  EXPECT_STREQ(text, c.san);
  // Writing a text must leave the caller's board as it was: the key is the same and the board
  // still verifies.
  EXPECT_EQ(board.key, key);
  EXPECT_TRUE(board_verify(&board));
}

// The origin is named as briefly as possible: by file, else by rank, else by square. R1a3 needs
// the rank because a5 shares the file. Nbd4 does with the file although b1 also has a knight,
// since that one cannot reach d4. Ne4 names nothing, the other knight being pinned.
INSTANTIATE_TEST_SUITE_P(
    Cases, PgnSanWriteTest,
    testing::Values(SanWriteCase{START_FEN, "e2e4", "e4"}, SanWriteCase{START_FEN, "g1f3", "Nf3"},
                    SanWriteCase{ROOKS, "a1d1", "Rad1"}, SanWriteCase{ROOKS, "h1d1", "Rhd1"},
                    SanWriteCase{ROOKS, "a1a3", "R1a3"}, SanWriteCase{ROOKS, "a5a3", "R5a3"},
                    SanWriteCase{ROOKS, "a5b5", "Rb5"}, SanWriteCase{KNIGHTS, "b1d2", "N1d2"},
                    SanWriteCase{KNIGHTS, "b3d2", "Nb3d2"}, SanWriteCase{KNIGHTS, "f3d2", "Nfd2"},
                    SanWriteCase{KNIGHTS, "b3d4", "Nbd4"}, SanWriteCase{PINNED_KNIGHT, "g3e4", "Ne4"},
                    SanWriteCase{PAWNS, "e4d5", "exd5"}, SanWriteCase{PAWNS, "e1e2", "Ke2"},
                    SanWriteCase{EN_PASSANT, "e5d6", "exd6"}, SanWriteCase{PROMOTION, "b7a8q", "bxa8=Q+"},
                    SanWriteCase{PROMOTION, "b7b8n", "b8=N"}, SanWriteCase{PROMOTE_CHECK, "b7b8q", "b8=Q+"},
                    SanWriteCase{PROMOTE_CHECK, "b7b8r", "b8=R+"}, SanWriteCase{CASTLES, "e1g1", "O-O"},
                    SanWriteCase{CASTLES, "e1c1", "O-O-O"}, SanWriteCase{CASTLES_BLACK, "e8c8", "O-O-O"},
                    SanWriteCase{MATE_IN_ONE, "a1a8", "Ra8#"}, SanWriteCase{MATE_IN_ONE, "a1a7", "Ra7"}),
    san_write_case_name);

// Every legal move's text reads back as that move, and no two moves share a text.
TEST_F(PgnTest, SanRoundTripsOverAllLegalMoves) {
  // The two positions spelled out add hard cases: a pawn on b7 that can promote by taking on a8 or
  // c8, and four queens. On d1 the queens from a4, d4 and a1 meet; a4 shares its file with one and
  // its rank with the other, so it needs its full square.
  const char* fens[] = {START_FEN,
                        KNIGHTS,
                        CASTLES,
                        EN_PASSANT,
                        PROMOTION,
                        ROOKS,
                        "r1bqk2r/pPp2ppp/2n2n2/3pp3/1bB1P3/2N2N2/P1PP1PPP/R1BQK2R w KQkq d6 0 7",
                        "1k6/8/8/8/Q2Q4/8/8/Q3K2Q w - - 0 1"};
  static Board board;
  for (const char* fen : fens) {
    board_from_fen(&board, fen);
    MoveList list;
    gen_legal_moves(&list, &board);
    std::vector<std::string> texts;
    for (int i = 0; i < list.size; i++) {
      char text[16];
      pgn_san_from_move(&board, list.move[i], text, sizeof text);
      // Compares the moves themselves, not their texts, so lost castling, en passant or promotion
      // information would show here.
      EXPECT_EQ(pgn_move_from_san(text, &board), list.move[i]) << text << " in " << fen;
      texts.push_back(text);
    }
    // Sorting puts equal texts side by side, where adjacent_find sees them; it returns the end
    // when all differ.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end()), texts.end()) << fen;
  }
}

} // namespace
