// The master games that judge the analysis' marks: every move must be read by
// the engine's own PGN reader, or the deep-search reference silently drops the
// rest of a game.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "board/legal.h"
#include "book/pgn.h"
#include "test_engine.h"

namespace {

const std::string GAMES = std::string(VORN_OPENINGS_DIR) + "/../master-games.pgn";

// Describes the final position, not the result: a game that ends quiet was still won.
enum GameEnd { ENDS_QUIET, ENDS_IN_CHECK, ENDS_IN_MATE };

struct MasterGame {
  const char* white;
  const char* black;
  // Odd when White moved last, even when Black did. A move the reader cannot take shows up as a
  // smaller count.
  int plies;
  GameEnd end;
};

// In the file's order; the plies count every half-move of the movetext.
const MasterGame MASTER_GAMES[] = {
    {"Anderssen, Adolf", "Kieseritzky, Lionel", 45, ENDS_IN_MATE},
    {"Anderssen, Adolf", "Dufresne, Jean", 47, ENDS_IN_MATE},
    {"Morphy, Paul", "Duke Karl and Count Isouard", 33, ENDS_IN_MATE},
    {"Steinitz, Wilhelm", "von Bardeleben, Curt", 49, ENDS_IN_CHECK},
    {"Rotlewi, Georg", "Rubinstein, Akiba", 50, ENDS_QUIET},
    {"Reti, Richard", "Tartakower, Savielly", 21, ENDS_IN_MATE},
    {"Levitsky, Stepan", "Marshall, Frank", 46, ENDS_QUIET},
    {"Lasker, Edward", "Thomas, George", 35, ENDS_IN_MATE},
    {"Botvinnik, Mikhail", "Capablanca, Jose Raul", 81, ENDS_QUIET},
    {"Byrne, Donald", "Fischer, Robert James", 82, ENDS_IN_MATE},
    {"Byrne, Robert", "Fischer, Robert James", 42, ENDS_QUIET},
    {"Fischer, Robert James", "Spassky, Boris", 81, ENDS_QUIET},
    {"Karpov, Anatoly", "Kasparov, Garry", 80, ENDS_IN_CHECK},
    {"Short, Nigel", "Timman, Jan", 67, ENDS_QUIET},
    {"Deep Blue", "Kasparov, Garry", 73, ENDS_IN_CHECK},
    {"Deep Blue", "Kasparov, Garry", 89, ENDS_QUIET},
    {"Deep Blue", "Kasparov, Garry", 37, ENDS_QUIET},
    {"Kasparov, Garry", "Topalov, Veselin", 87, ENDS_QUIET},
};
// Follows the table, so a game added to the file needs only its row there, at the same place in
// the order.
const int MASTER_GAME_COUNT = sizeof MASTER_GAMES / sizeof MASTER_GAMES[0];

TEST(MasterGames, EveryMoveIsReadAndEachGameEndsAsPlayed) {
  // Has to run before any game is read, because reading moves and generating them rely on the
  // start-up tables it builds.
  test_engine(); // the tables
  std::FILE* file = std::fopen(GAMES.c_str(), "rb");
  ASSERT_NE(file, nullptr) << GAMES;
  static PgnReader reader;
  static PgnGame game;
  pgn_reader_init(&reader, file);
  int count = 0;
  while (pgn_read_game(&reader, &game, PGN_MAX_PLIES)) {
    // Checked before the index is used, so an extra game stops the test instead of reading past
    // the table.
    ASSERT_LT(count, MASTER_GAME_COUNT) << "more games than the table knows";
    const MasterGame& expected = MASTER_GAMES[count++];
    SCOPED_TRACE(std::string(expected.white) + " - " + expected.black);
    EXPECT_STREQ(pgn_tag_value(&game, "White"), expected.white);
    EXPECT_STREQ(pgn_tag_value(&game, "Black"), expected.black);
    EXPECT_STREQ(game.warning, "");
    EXPECT_FALSE(game.set_up);
    EXPECT_NE(game.result, PGN_RESULT_UNKNOWN);
    EXPECT_EQ(game.ply_count, expected.plies);
    MoveList moves;
    // After the read, game.board holds the final position, so these are the replies left to the
    // side that did not move last.
    gen_legal_moves(&moves, &game.board);
    const bool check = board_is_check(&game.board);
    EXPECT_EQ(check, expected.end != ENDS_QUIET);
    // Having no legal move is not enough, as that is also true of stalemate; mate needs the check
    // as well.
    EXPECT_EQ(check && moves.size == 0, expected.end == ENDS_IN_MATE);
    // Each of these games was won by the side that moved last.
    const int last_mover = game.board.side_to_move ^ 1;
    // After 45 plies Black is to move, so White moved last and must have won; after 50 it is the
    // other way round.
    EXPECT_EQ(game.result, last_mover == WHITE ? PGN_RESULT_WHITE_WINS : PGN_RESULT_BLACK_WINS);
  }
  std::fclose(file);
  // The loop cannot notice games missing at the end of the file; this does.
  EXPECT_EQ(count, MASTER_GAME_COUNT);
}

} // namespace
