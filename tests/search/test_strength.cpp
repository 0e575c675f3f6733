// The strength levels: which option decides, and what a limited search may
// and may not play.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/attack.h"
#include "board/tables.h"
#include "board_setup.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/threads.h"
#include "shell/go.h"
#include "shell/option.h"

namespace {

struct StrengthOptions {
  const char* limit;
  const char* elo;
  const char* skill;
  const char* seed;
};

void set_strength(const StrengthOptions& o) {
  option_store(test_engine(), "UCI_LimitStrength", o.limit);
  option_store(test_engine(), "UCI_Elo", o.elo);
  option_store(test_engine(), "Skill Level", o.skill);
  option_store(test_engine(), "Vorn Strength Seed", o.seed);
}

class StrengthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_tests_init();
    trans_reset(test_table());
  }
  void TearDown() override {
    set_strength({"false", "2500", "20", "0"});
    threads_set(test_engine()->search, 1);
  }

  // The move a level plays in the position, searched without a clock.
  Move play(const char* fen, int elo, int seed) {
    board_from_fen(&test_engine()->board, fen);
    return play_current(elo, seed);
  }
  Move play_current(int elo, int seed) {
    set_strength({"true", std::to_string(elo).c_str(), "20", std::to_string(seed).c_str()});
    SearchRequest* request = &test_engine()->request;
    go_read_options(test_engine(), request);
    search_run(test_engine()->search, &test_engine()->board, request, &test_engine()->result);
    return test_engine()->result.best_move;
  }
};

const int LEVELS[] = {1000, 1200, 1500, 1800, 2100, 2400};

TEST_F(StrengthTest, TheLimitPicksTheRatingElseTheSkillLevelDecides) {
  struct Case {
    StrengthOptions options;
    bool limited;
    int elo; // the label whose settings apply
  };
  const Case cases[] = {
      {{"false", "2500", "20", "0"}, false, 2500}, // the defaults: the full engine
      {{"true", "2500", "20", "0"}, false, 2500},
      {{"true", "1400", "3", "0"}, true, 1400},  // the rating wins over the skill level
      {{"false", "1400", "8", "0"}, true, 1600}, // without the limit the rating is ignored
      {{"false", "2500", "0", "0"}, true, 1000},
      {{"false", "2500", "19", "0"}, true, 2425},
      {{"true", "900", "20", "0"}, true, 1000}, // held to the range
      {{"true", "1400", "20", "77"}, true, 1400},
  };
  for (const Case& c : cases) {
    set_strength(c.options);
    SearchStrength got;
    option_strength(test_engine(), &got);
    SearchStrength want;
    strength_from_elo(c.elo, std::stoull(c.options.seed), &want);
    EXPECT_EQ(got.limited, c.limited) << c.options.limit << " " << c.options.elo << " " << c.options.skill;
    if (!c.limited) continue;
    EXPECT_EQ(got.node_budget, want.node_budget) << c.options.elo << " " << c.options.skill;
    EXPECT_EQ(got.temperature, want.temperature) << c.options.elo << " " << c.options.skill;
    EXPECT_EQ(got.seed, want.seed);
  }
}

// A higher label never searches less nor strays further, no level gives up
// a queen for nothing, and from 2000 on none a minor piece.
TEST_F(StrengthTest, LevelsGrowWithTheLabel) {
  SearchStrength previous;
  strength_from_elo(STRENGTH_ELO_MIN, 0, &previous);
  for (int elo = STRENGTH_ELO_MIN; elo < STRENGTH_ELO_MAX; elo += 25) {
    SearchStrength level;
    strength_from_elo(elo, 0, &level);
    EXPECT_TRUE(level.limited) << elo;
    EXPECT_GE(level.node_budget, previous.node_budget) << elo;
    EXPECT_LE(level.max_loss, previous.max_loss) << elo;
    EXPECT_LE(level.temperature, previous.temperature) << elo;
    EXPECT_GE(level.lines, 1) << elo;
    EXPECT_LE(level.lines, STRENGTH_LINES_MAX) << elo;
    EXPECT_LT(level.max_loss, 800) << elo;
    if (elo >= 2000) {
      EXPECT_LT(level.max_loss, 300) << elo;
    }
    previous = level;
  }
  SearchStrength near_top;
  strength_from_elo(STRENGTH_ELO_MAX - 1, 0, &near_top);
  EXPECT_TRUE(near_top.limited);
}

TEST_F(StrengthTest, ALimitedSearchPlaysLegalMoves) {
  const char* fens[] = {
      START_FEN,
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", // castling both ways
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",        // en passant
      "8/1P6/8/8/8/8/6k1/K7 w - - 0 1",                                       // promotion
      "4k3/8/8/8/8/8/3q4/4K3 w - - 0 1",                                      // one reply to check
      "7k/8/8/8/8/8/r7/6rK w - - 0 1",                                        // in check, one move
  };
  for (const char* fen : fens) {
    auto board = board_from(fen);
    for (int elo : LEVELS) {
      for (int seed = 0; seed < 3; seed++) {
        Move move = play(fen, elo, seed);
        EXPECT_NE(legal_move(board.get(), move_text(move).c_str()), MOVE_NONE) << fen << " " << elo << " " << seed;
        EXPECT_EQ(test_engine()->result.pv[0], move) << fen << " " << elo;
      }
    }
  }
}

TEST_F(StrengthTest, EveryLevelTakesAMateInOne) {
  struct Case {
    const char* fen;
    const char* mate;
  };
  const Case cases[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8"}, // back rank, among quiet rook moves
      {"r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "f3f7"},
      {"k7/8/1K6/8/8/8/7Q/8 w - - 0 1", "h2h8"}, // other moves win too
  };
  for (const Case& c : cases) {
    for (int elo : LEVELS) {
      for (int seed = 0; seed < 4; seed++) EXPECT_EQ(move_text(play(c.fen, elo, seed)), c.mate) << elo << " " << seed;
    }
  }
}

// The queen attacked by a pawn goes to a square no man of the other side attacks.
TEST_F(StrengthTest, EveryLevelAnswersAQueenAttackedByAPawn) {
  const char* fens[] = {
      "rnb1kbnr/pppp1ppp/8/4p3/3q4/2P5/PP1PPPPP/RNBQKBNR b KQkq - 0 3",
      "rnb1kbnr/ppp2ppp/8/3qp3/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3", // taking the pawn is safe
      "rnbqkbnr/ppp2ppp/8/3p4/4p3/3Q4/PPP1PPPP/RNB1KBNR w KQkq - 0 4",
  };
  for (const char* fen : fens) {
    for (int elo : LEVELS) {
      for (int seed = 0; seed < 4; seed++) {
        Move move = play(fen, elo, seed);
        auto board = board_from(fen);
        int side = board->side_to_move;
        UndoRecord undo;
        board_make_move(board.get(), move, &undo);
        int queen = -1;
        for (int square = 0; square < 256; square++) {
          if (board->square[square] == (side == WHITE ? WHITE_QUEEN : BLACK_QUEEN)) queen = square;
        }
        ASSERT_GE(queen, 0) << fen << " " << elo << " " << seed << " " << move_text(move);
        EXPECT_FALSE(attack_is_attacked(board.get(), queen, side ^ 1)) << fen << " " << elo << " " << move_text(move);
      }
    }
  }
}

// A game of a level against itself replays move for move from a fresh table
// with its seed; another seed plays another game.
TEST_F(StrengthTest, TheSeedReplaysAGame) {
  auto game = [this](int seed) {
    std::vector<std::string> moves;
    trans_reset(test_table());
    Board* board = &test_engine()->board;
    board_from_fen(board, "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    for (int ply = 0; ply < 16; ply++) {
      Move move = play_current(1200, seed);
      if (move == MOVE_NONE) break;
      moves.push_back(move_text(move));
      UndoRecord undo;
      board_make_move(board, move, &undo);
    }
    return moves;
  };
  std::vector<std::string> first = game(5);
  EXPECT_EQ(game(5), first);
  bool differs = false;
  for (int seed = 6; seed < 9 && !differs; seed++) differs = game(seed) != first;
  EXPECT_TRUE(differs);
}

// The threads share the level's budget: one stops on it exactly, four within
// an eighth of it.
TEST_F(StrengthTest, TheNodeBudgetHoldsWithOneAndFourThreads) {
  for (int threads : {1, 4}) {
    ASSERT_EQ(threads_set(test_engine()->search, threads), THREADS_ALL_STARTED);
    for (int elo : {1800, 2100, 2400}) {
      SearchStrength level;
      strength_from_elo(elo, 0, &level);
      trans_reset(test_table());
      play("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", elo, 0);
      uint64_t nodes = test_engine()->result.nodes;
      EXPECT_GE(nodes, level.node_budget) << threads << " " << elo;
      if (threads == 1) {
        EXPECT_EQ(nodes, level.node_budget) << elo;
      }
      EXPECT_LE(nodes, level.node_budget + level.node_budget / 8) << threads << " " << elo;
    }
  }
}

} // namespace
