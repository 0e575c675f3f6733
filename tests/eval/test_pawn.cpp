// The pawn-structure table: terms, passed files, flags and the single-file pawn.
#include <gtest/gtest.h>

#include "eval/pawn.h"
#include "test_eval_helpers.h"

namespace {

enum { ANY = -99999 };

PawnInfo pawns_of(const char* fen) {
  PawnInfo info;
  pawn_compute(test_eval()->params, &info, eval_test_board(fen));
  return info;
}

struct PawnCase {
  const char* fen;
  int opening, endgame;
  int passed_white, passed_black; // file bits, a = 1
  int flags_white, flags_black;
  const char* single_white; // relative square name, or "" for 0
  const char* single_black;
};

int relative_square(const char* name) { return name[0] == '\0' ? 0 : eval_test_square(name); }

const PawnCase pawn_cases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 0, 0, 0, 1, 1, "", ""},
    // Lone pawns: isolated, open and passed.
    {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", -20, -20, 16, 0, 0, 0, "e4", ""},
    {"4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", 20, 20, 0, 16, 0, 0, "", "e4"},
    // Doubled: the rear pawn isolated and closed, the front one doubled, isolated, open.
    {"4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1", -40, -60, 16, 0, 1, 0, "e3", ""},
    // d4 and e3: e3 backward only with a pawn on e4 or a black pawn on d5, f4 or f5.
    {"4k3/8/8/8/3P4/4P3/8/4K3 w - - 0 1", 0, 0, 24, 0, 0, 0, "", ""},
    {"4k3/8/8/3p4/3P4/4P3/8/4K3 w - - 0 1", -6, 10, 0, 0, 0, 0, "", ""},
    {"4k3/8/8/5p2/3P4/4P3/8/4K3 w - - 0 1", 4, 10, 8, 0, 0, 0, "", ""},
    {"4k3/8/8/8/3P1p2/4P3/8/4K3 w - - 0 1", ANY, ANY, 8, 0, 0, 0, "", ""},
    {"4k3/8/5p2/8/3P4/4P3/8/4K3 w - - 0 1", 20, 20, 8, 0, 0, 0, "", ""},
    // c5 is a candidate on the fifth rank: 20 / 40; b6 is isolated and closed.
    {"4k3/8/1p6/2P5/1P6/8/8/4K3 w - - 0 1", 30, 60, 0, 0, 0, 0, "", ""},
    // A second-rank pawn with its neighbour two ranks ahead.
    {"4k3/8/8/8/1P6/8/P7/4K3 w - - 0 1", 0, 0, 3, 0, 1, 0, "", ""},
    {"4k3/8/8/1p6/1P6/8/P7/4K3 w - - 0 1", -6, 10, 0, 0, 1, 0, "", ""},
    // A single-file group with an enemy pawn beside but behind it still counts.
    {"4k3/8/8/7P/7P/6p1/8/4K3 w - - 0 1", ANY, ANY, 128, 64, 0, 0, "h5", "g6"},
    // An enemy pawn beside and ahead of the rearmost pawn cancels it.
    {"4k3/8/8/7P/6p1/8/7P/4K3 w - - 0 1", ANY, ANY, 128, 0, 1, 0, "", ""},
};

TEST(PawnCompute, StructureCases) {
  for (const PawnCase& c : pawn_cases) {
    SCOPED_TRACE(c.fen);
    const PawnInfo info = pawns_of(c.fen);
    if (c.opening != ANY) {
      EXPECT_EQ(info.opening_score, c.opening);
    }
    if (c.endgame != ANY) {
      EXPECT_EQ(info.endgame_score, c.endgame);
    }
    EXPECT_EQ(info.passed_files[WHITE], c.passed_white);
    EXPECT_EQ(info.passed_files[BLACK], c.passed_black);
    EXPECT_EQ(info.pawn_flags[WHITE], c.flags_white);
    EXPECT_EQ(info.pawn_flags[BLACK], c.flags_black);
    EXPECT_EQ(info.single_file_pawn[WHITE], relative_square(c.single_white));
    EXPECT_EQ(info.single_file_pawn[BLACK], relative_square(c.single_black));
  }
}

TEST(PawnCompute, BackwardPawnOnE3) {
  // Closed behind f4 and f5 and d5, open otherwise; compared with the same
  // structure without the e3 pawn's problem (black pawn on f6).
  const int free_opening = pawns_of("4k3/8/5p2/8/3P4/4P3/8/4K3 w - - 0 1").opening_score;
  EXPECT_EQ(free_opening, 20);
  // f4: e3 backward and open (-16 / -10); black f4 isolated, open (-20 / -20).
  const PawnInfo f4 = pawns_of("4k3/8/8/8/3P1p2/4P3/8/4K3 w - - 0 1");
  EXPECT_EQ(f4.opening_score, -16 + 20);
  EXPECT_EQ(f4.endgame_score, -10 + 20);
}

TEST(PawnCompute, CandidateBonusGrowsWithTheRank) {
  // White pawns b(r-1) and c(r) against a black pawn on b(r+1): c is a candidate.
  const struct {
    const char* fen;
    int opening, endgame; // white's candidate bonus
  } cases[] = {
      {"4k3/8/8/8/1p6/2P5/1P6/4K3 w - - 0 1", 5, 10},
      {"4k3/8/8/1p6/2P5/1P6/8/4K3 w - - 0 1", 10, 20},
      {"4k3/8/1p6/2P5/1P6/8/8/4K3 w - - 0 1", 20, 40},
      {"4k3/1p6/2P5/1P6/8/8/8/4K3 w - - 0 1", 35, 70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    // The black pawn on the b-file is isolated and closed: -10 / -20 for black.
    const PawnInfo info = pawns_of(c.fen);
    EXPECT_EQ(info.opening_score, c.opening + 10);
    EXPECT_EQ(info.endgame_score, c.endgame + 20);
  }
}

TEST(PawnCompute, RankFactor) {
  eval_test_prepare();
  const int expected[16] = {0, 0, 0, 0, 0, 0, 0, 26, 77, 154, 256, 0, 0, 0, 0, 0};
  for (int r = 0; r < 16; r++) EXPECT_EQ(rank_factor[r], expected[r]) << r;
}

TEST(PawnProbe, StoresAndReplaces) {
  eval_test_restore_defaults();
  Board* board = eval_test_board("4k3/8/8/8/4P3/8/8/4K3 w - - 0 1");
  const uint64_t key = board->pawn_key;
  PawnInfo info;
  pawn_probe(&test_eval()->pawns, test_eval()->params, &info, board);
  PawnInfo* entry = &test_eval()->pawns.entries[key & (PAWN_TABLE_SIZE - 1)];
  EXPECT_EQ(entry->key_check, (uint32_t)(key >> 32));
  EXPECT_EQ(info.opening_score, -20);
  entry->opening_score = 5; // a hit is not recomputed
  pawn_probe(&test_eval()->pawns, test_eval()->params, &info, board);
  EXPECT_EQ(info.opening_score, 5);
  entry->key_check ^= 1; // a miss is
  pawn_probe(&test_eval()->pawns, test_eval()->params, &info, board);
  EXPECT_EQ(info.opening_score, -20);
  EXPECT_EQ(entry->key_check, (uint32_t)(key >> 32));
}

class PawnOptions : public ::testing::Test {
 protected:
  void SetUp() override { eval_test_prepare(); } // before any option is stored
  void TearDown() override { eval_test_restore_defaults(); }
};

TEST_F(PawnOptions, WeightZeroKeepsTheFactsAndDoubleWeightDoubles) {
  const char* fen = "4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1";
  option_store(test_engine(), "Pawn Structure", "0");
  eval_test_reinit();
  PawnInfo info = pawns_of(fen);
  EXPECT_EQ(info.opening_score, 0);
  EXPECT_EQ(info.endgame_score, 0);
  EXPECT_EQ(info.passed_files[WHITE], 16);
  EXPECT_EQ(info.pawn_flags[WHITE], 1);
  EXPECT_EQ(info.single_file_pawn[WHITE], eval_test_square("e3"));
  option_store(test_engine(), "Pawn Structure", "200");
  eval_test_reinit();
  info = pawns_of(fen);
  EXPECT_EQ(info.opening_score, -80);
  EXPECT_EQ(info.endgame_score, -120);
}

} // namespace
