// The evaluation driver: lazy test, draw scales, bounds, option weights and
// colour-mirror symmetry.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board/legal.h"
#include "board/makemove.h"
#include "board/move.h"
#include "test_eval_helpers.h"

namespace {

// Black lacks only its queen, so the bare material difference is 1000 for White, well outside a
// window of -50 to 50.
const char* const QUEEN_UP = "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const NINE_QUEENS = "QQQQQQQQ/QRRBBNN1/8/8/8/8/8/k3K3 b - - 0 1";

// Reference score for the driver tests: the lazy argument is false and the window is wide, so
// neither bound can replace the real result. The score is seen from the side to move, so the same
// men give opposite signs for White and Black to move.
int full_eval(const Board* board) {
  EvalTrace trace;
  return eval_explain(test_eval(), board, -30000, 30000, false, &trace);
}

// The trace comes back by value, so it stays valid when the next call loads another position into
// the one static board behind eval_test_board.
EvalTrace trace_of(const char* fen) {
  EvalTrace trace;
  eval_explain(test_eval(), eval_test_board(fen), -30000, 30000, false, &trace);
  return trace;
}

// Blank lines and lines starting with '#' are skipped. A file that cannot be opened gives an empty
// list, not a failure, so a test looping over the result needs its own check that there was
// something to loop over.
std::vector<std::string> fixture_positions() {
  std::vector<std::string> fens;
  std::ifstream in(std::string(VORN_TEST_DATA) + "/eval_positions.fen");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') fens.push_back(line);
  }
  return fens;
}

// Seeded random legal playouts: every position on the way.
std::vector<std::string> playout_positions(int games, int plies, uint32_t seed) {
  std::vector<std::string> fens;
  std::unique_ptr<Board> board(new Board);
  uint32_t state = seed;
  auto next = [&state] {
    // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same games on every platform. The
    // lowest bit of such a generator merely alternates, which is why the low eight bits are
    // dropped before the remainder picks a move.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  MoveList list;
  for (int g = 0; g < games; g++) {
    board_from_fen(board.get(), START_FEN);
    for (int ply = 0; ply < plies; ply++) {
      gen_legal_moves(&list, board.get());
      // Mate or stalemate ends the game early, so fewer than games * plies positions may come
      // back. The check must precede the move choice, where a size of 0 would be a division by
      // zero.
      if (list.size == 0) break;
      UndoRecord undo;
      board_make_move(board.get(), list.move[next() % list.size], &undo);
      // Stored after the move, so the starting position itself is not recorded by this line. The
      // generator state runs on from game to game, which makes the games differ although they
      // share a start.
      fens.push_back(eval_test_fen(board.get(), false));
    }
  }
  return fens;
}

TEST(EvalDriver, LazyTestReturnsTheMaterialDifference) {
  eval_test_prepare();
  ASSERT_TRUE(test_eval()->params->lazy);
  Board* board = eval_test_board(QUEEN_UP);
  EXPECT_EQ(eval_board(test_eval(), board, -50, 50), 1000);
  // Shows that the 1000 above came from the lazy test and is not also the full score by
  // coincidence.
  EXPECT_NE(full_eval(board), 1000);
  // From the side a queen down: at most alpha.
  board = eval_test_board("rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
  EXPECT_EQ(eval_board(test_eval(), board, -50, 50), -1000);
  // Inside the margin the full evaluation runs.
  EXPECT_EQ(eval_board(test_eval(), board, -1100, -900), full_eval(board));
}

// A second evaluation of a position may be answered from the cache of full
// evaluations; the lazy test must still answer for its own window.
TEST(EvalDriver, RepeatedEvaluationsMatchTheFullEvaluation) {
  eval_test_prepare();
  Board* board = eval_test_board(QUEEN_UP);
  const int full = full_eval(board);
  EXPECT_EQ(eval_board(test_eval(), board, -30000, 30000), full);
  EXPECT_EQ(eval_board(test_eval(), board, -30000, 30000), full);
  // The two calls above have just produced the full score of this position. The narrow window must
  // still give the material difference, not that score.
  EXPECT_EQ(eval_board(test_eval(), board, -50, 50), 1000);
  for (const std::string& fen : playout_positions(8, 80, 7)) {
    board = eval_test_board(fen.c_str());
    const int expected = full_eval(board);
    ASSERT_EQ(eval_board(test_eval(), board, -30000, 30000), expected) << fen;
    ASSERT_EQ(eval_board(test_eval(), board, -30000, 30000), expected) << fen;
  }
}

// Both sides need at least four men other than pawns, the king included. The second position has
// exactly four each; the other two leave one side or both with three or fewer.
TEST(EvalDriver, LazyTestNeedsMoreThanThreePiecesEachSide) {
  const char* fens[] = {
      "4k3/pppppppp/8/8/8/8/PPPPPPPP/QR2K3 w - - 0 1",       // white: king, queen, rook
      "1nb1k1n1/pppppppp/8/8/8/8/PPPPPPPP/QRB1K3 w - - 0 1", // four pieces each, kings counted
      "2b1k1n1/pppppppp/8/8/8/8/PPPPPPPP/QRB1K3 w - - 0 1",  // black: king and two
  };
  const bool lazy[] = {false, true, false};
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(fens[i]);
    EvalTrace trace;
    // Lazy evaluation is requested in all three cases; the trace tells whether the position
    // allowed it.
    eval_explain(test_eval(), eval_test_board(fens[i]), -50, 50, true, &trace);
    EXPECT_EQ(trace.lazy_enabled, lazy[i]);
    const Board* board = eval_test_board(fens[i]);
    // Only the positions without the lazy test must give the full score. In the remaining one the
    // material difference is a legitimate answer for this window.
    if (!lazy[i]) {
      EXPECT_EQ(eval_board(test_eval(), board, -50, 50), full_eval(board));
    }
  }
}

TEST(EvalDriver, BothScalesZeroStopsAtZero) {
  // Rook against rook without pawns: neither side is given winning chances, so the driver returns
  // before the components are computed and their trace entries stay 0.
  const EvalTrace trace = trace_of("3rk3/8/8/8/8/8/8/R3K3 w - - 0 1");
  EXPECT_TRUE(trace.scales_zero);
  EXPECT_EQ(trace.result, 0);
  EXPECT_EQ(trace.pieces.opening, 0); // nothing after the draw tests ran
  EXPECT_EQ(eval_board(test_eval(), eval_test_board("3rk3/8/8/8/8/8/8/R3K3 w - - 0 1"), -30000, 30000), 0);
  // A lone minor against a bare king: both scales 0 as well.
  EXPECT_EQ(trace_of("4k3/8/8/8/8/8/8/4KN2 w - - 0 1").result, 0);
}

TEST(EvalDriver, OppositeColouredBishopsHalveOnlyAFullScale) {
  // Bishop and pawn each, bishops on opposite colours: 4 stays 4.
  EvalTrace trace = trace_of("6k1/4p3/4b3/8/8/8/4P3/2B3K1 w - - 0 1");
  EXPECT_EQ(trace.final_scale[WHITE], 4);
  EXPECT_EQ(trace.final_scale[BLACK], 4);
  // Three pawns against two: 16 becomes 8.
  trace = trace_of("4k3/p3p3/4b3/8/8/8/PPP5/2B1K3 w - - 0 1");
  // draw_scale is the value before the bishop rule and final_scale the one after it. The bishops
  // stand on c1, a dark square, and e6, a light one, so 16 is halved for both sides.
  EXPECT_EQ(trace.draw_scale[WHITE], 16);
  EXPECT_EQ(trace.final_scale[WHITE], 8);
  EXPECT_EQ(trace.final_scale[BLACK], 8);
  // Bishops on the same colour keep 16.
  trace = trace_of("4k3/p3p3/5b2/8/8/8/PPP5/2B1K3 w - - 0 1");
  EXPECT_EQ(trace.final_scale[WHITE], 16);
}

TEST(EvalDriver, BlendScaleAndSide) {
  // Blend truncates toward zero, the scale divides by 16, black gets the negation.
  const EvalTrace trace = trace_of("4k3/p3p3/4b3/8/8/8/PPP5/2B1K3 w - - 0 1");
  // The total is rebuilt from the seven components in the trace, so a component added to the
  // evaluation must be added to this list too.
  EvalScore total = {0, 0};
  for (const EvalScore* part :
       {&trace.material_score, &trace.pst, &trace.pawn, &trace.pieces, &trace.king, &trace.passers, &trace.patterns}) {
    total.opening += part->opening;
    total.endgame += part->endgame;
  }
  const int phase = trace.material.phase;
  // Phase 0 is pure opening and 256 pure endgame. With opening 40, endgame 80 and phase 64 this
  // gives (80 * 64 + 40 * 192) / 256 = 50, which a scale of 8 then turns into 50 * 8 / 16 = 25.
  const int blended = (total.endgame * phase + total.opening * (256 - phase)) / 256;
  EXPECT_EQ(trace.blended, blended);
  // The scale belongs to the side that is ahead: White's for a positive blend, Black's otherwise.
  // At 0 the choice makes no difference.
  const int scale = blended > 0 ? trace.final_scale[WHITE] : trace.final_scale[BLACK];
  EXPECT_EQ(trace.scaled, blended * scale / 16);
  EXPECT_EQ(trace.result, trace.scaled);
  Board* black = eval_test_board("4k3/p3p3/4b3/8/8/8/PPP5/2B1K3 b - - 0 1");
  EXPECT_EQ(full_eval(black), -trace.scaled);
}

// The options live in the engine shared by the tests, so a changed value would leak into whichever
// test runs next. TearDown runs even after a failed ASSERT, which keeps the tests independent of
// their order.
class EvalOptions : public ::testing::Test {
 protected:
  void SetUp() override { eval_test_prepare(); } // before any option is stored
  void TearDown() override { eval_test_restore_defaults(); }
};

// Options change the evaluation: nothing evaluated before may be reused.
TEST_F(EvalOptions, ReinitialisationForgetsEarlierEvaluations) {
  eval_test_restore_defaults();
  const std::vector<std::string> fens = playout_positions(4, 60, 11);
  // Evaluates every position under the default weights first, so that stale results would be there
  // to be found after the re-initialisation.
  for (const std::string& fen : fens) eval_board(test_eval(), eval_test_board(fen.c_str()), -30000, 30000);
  option_store(test_engine(), "Piece Activity", "0");
  option_store(test_engine(), "King Safety", "400");
  eval_test_reinit();
  int changed = 0;
  for (const std::string& fen : fens) {
    const Board* board = eval_test_board(fen.c_str());
    // Computed after the re-initialisation, so it reflects the new weights; a score left over from
    // the first pass would differ from it wherever the weights matter.
    const int expected = full_eval(board);
    EXPECT_EQ(eval_board(test_eval(), board, -30000, 30000), expected) << fen;
    changed += expected != 0;
  }
  EXPECT_GT(changed, 0);
}

TEST_F(EvalOptions, ResultStaysWithinTheMateBound) {
  eval_test_restore_defaults();
  // Black is to move and hopelessly behind, hence the negative sign. The default weights already
  // take the score below -10000; the raised ones below must drive it exactly onto the limit.
  EXPECT_LT(eval_board(test_eval(), eval_test_board(NINE_QUEENS), -30000, 30000), -10000);
  for (const char* name : {"Material", "Piece Activity", "King Safety", "Pawn Structure", "Passed Pawns"}) {
    option_store(test_engine(), name, "400");
  }
  eval_test_reinit();
  EXPECT_EQ(eval_board(test_eval(), eval_test_board(NINE_QUEENS), -30000, 30000), -EVAL_SCORE_LIMIT);
  // The same position with colours swapped and White to move, so the side to move is again the one
  // losing and the sign stays negative.
  EXPECT_EQ(eval_board(test_eval(), eval_test_board("qqqqqqqq/qrrbbnn1/8/8/8/8/8/K3k3 w - - 0 1"), -30000, 30000),
            -EVAL_SCORE_LIMIT);
  // The weights are still at 400 here, so ordinary positions are held to the limit under the
  // enlarged scores as well.
  for (const std::string& fen : playout_positions(20, 120, 99)) {
    const int score = eval_board(test_eval(), eval_test_board(fen.c_str()), -30000, 30000);
    ASSERT_LE(score, EVAL_SCORE_LIMIT) << fen;
    ASSERT_GE(score, -EVAL_SCORE_LIMIT) << fen;
  }
}

// The weighted component of each percentage option.
struct WeightedTerm {
  const char* option;
  // A pointer to member picks the component out of a trace, as in trace.*term.part, so one loop
  // can serve every option.
  EvalScore EvalTrace::*part;
};

const WeightedTerm weighted_terms[] = {
    {"Material", &EvalTrace::material_score}, {"Piece Activity", &EvalTrace::pieces}, {"King Safety", &EvalTrace::king},
    {"Pawn Structure", &EvalTrace::pawn},     {"Passed Pawns", &EvalTrace::passers},
};

TEST_F(EvalOptions, WeightZeroRemovesATermAndTwoHundredDoublesIt) {
  const std::vector<std::string> fens = fixture_positions();
  // With an empty or very short list the loops below would pass without proving anything.
  ASSERT_GT(fens.size(), 40u);
  for (const WeightedTerm& term : weighted_terms) {
    SCOPED_TRACE(term.option);
    // Starts each term from the defaults; otherwise the 0 stored for the previous term would still
    // be in force.
    eval_test_restore_defaults();
    std::vector<EvalScore> base;
    bool nonzero = false;
    for (const std::string& fen : fens) {
      base.push_back(trace_of(fen.c_str()).*term.part);
      nonzero = nonzero || base.back().opening != 0 || base.back().endgame != 0;
    }
    // At least one position must score on this term, since doubling or removing 0 would show
    // nothing.
    EXPECT_TRUE(nonzero);
    option_store(test_engine(), term.option, "200");
    // A stored option takes effect only when the preparation runs again, so each option_store here
    // needs this call before the next trace.
    eval_test_reinit();
    for (size_t i = 0; i < fens.size(); i++) {
      const EvalScore doubled = trace_of(fens[i].c_str()).*term.part;
      EXPECT_EQ(doubled.opening, 2 * base[i].opening) << fens[i];
      EXPECT_EQ(doubled.endgame, 2 * base[i].endgame) << fens[i];
    }
    option_store(test_engine(), term.option, "0");
    eval_test_reinit();
    for (const std::string& fen : fens) {
      const EvalScore gone = trace_of(fen.c_str()).*term.part;
      EXPECT_EQ(gone.opening, 0) << fen;
      EXPECT_EQ(gone.endgame, 0) << fen;
    }
  }
}

TEST_F(EvalOptions, OptionsChangedAfterThePreparationHaveNoEffect) {
  eval_test_restore_defaults();
  const std::vector<std::string> fens = fixture_positions();
  std::vector<int> before;
  // The narrow window lets the lazy test take part, so the comparison covers the lazy settings as
  // well as the weights.
  for (const std::string& fen : fens) before.push_back(eval_board(test_eval(), eval_test_board(fen.c_str()), -50, 50));
  for (const char* name : {"Material", "Piece Activity", "King Safety", "Pawn Structure", "Passed Pawns"}) {
    option_store(test_engine(), name, "0");
  }
  option_store(test_engine(), "Vorn Lazy Eval", "false");
  option_store(test_engine(), "Vorn Lazy Eval Margin", "0");
  option_store(test_engine(), "Vorn Exchange Bonus", "0");
  option_store(test_engine(), "Vorn King Safety", "false");
  option_store(test_engine(), "Vorn King Safety Margin", "2500");
  // Results kept from the first pass could otherwise answer the second one and hide an effect of
  // the stored options.
  eval_context_clear(test_eval());
  for (size_t i = 0; i < fens.size(); i++) {
    EXPECT_EQ(eval_board(test_eval(), eval_test_board(fens[i].c_str()), -50, 50), before[i]) << fens[i];
  }
}

TEST_F(EvalOptions, LazyMarginZeroFiresAtEitherBound) {
  option_store(test_engine(), "Vorn Lazy Eval Margin", "0");
  eval_test_reinit();
  // White a pawn up with full pieces: the material difference is 100.
  const char* fen = "rnbqkbnr/ppppppp1/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  Board* board = eval_test_board(fen);
  const int full = full_eval(board);
  // If the full score were 100 too, the checks below could not tell the two paths apart.
  ASSERT_NE(full, 100);
  EXPECT_EQ(eval_board(test_eval(), board, 100, 200), 100); // at alpha
  EXPECT_EQ(eval_board(test_eval(), board, 0, 100), 100);   // at beta
  // Strictly between the bounds the lazy test stays out: 100 is above 0 and below 101. The two
  // calls before this have 100 equal to a bound, which is enough to fire with a margin of 0.
  EXPECT_EQ(eval_board(test_eval(), board, 0, 101), full);
  EXPECT_EQ(eval_board(test_eval(), board, 99, 101), full);
}

TEST_F(EvalOptions, LazySwitchOff) {
  option_store(test_engine(), "Vorn Lazy Eval", "false");
  eval_test_reinit();
  Board* board = eval_test_board(QUEEN_UP);
  // The material difference of 1000 is far above beta, yet with the switch off the full score
  // comes back.
  EXPECT_EQ(eval_board(test_eval(), board, -50, 50), full_eval(board));
}

TEST_F(EvalOptions, AlternativeKingSafetyScaling) {
  // A bare white king on g1 against a full set of black pieces: shelter 144.
  const char* fen = "rnbqkbnr/8/8/8/8/8/8/6K1 w - - 0 1";
  // 144 * 206 / 100 is 296.64 and is cut to 296; the sign is negative because the penalty falls on
  // White's king.
  EXPECT_EQ(trace_of(fen).king.opening, -296); // x 206 / 100
  option_store(test_engine(), "Vorn King Safety Margin", "2500");
  eval_test_reinit();
  EXPECT_EQ(trace_of(fen).king.opening, -190); // x 132 / 100
  option_store(test_engine(), "Vorn King Safety", "false");
  eval_test_reinit();
  // Without the alternative scaling the plain shelter penalty remains, even though the margin of
  // 2500 is still stored.
  EXPECT_EQ(trace_of(fen).king.opening, -144);
}

// The evaluation of a position equals that of its colour-flipped mirror.
void expect_mirror_symmetry(const std::vector<std::string>& fens) {
  // Two separate boards are needed because both positions must exist at once, and eval_test_board
  // has just one to offer.
  std::unique_ptr<Board> board(new Board);
  std::unique_ptr<Board> flipped(new Board);
  // Each position is checked ten times, five windows with lazy off and on. The narrow windows
  // matter because bounds have to be treated alike for both colours.
  const int windows[][2] = {{-30000, 30000}, {-50, 50}, {0, 1}, {-400, -300}, {250, 600}};
  int checked = 0;
  for (const std::string& fen : fens) {
    board_from_fen(board.get(), fen.c_str());
    const std::string mirror = eval_test_fen(board.get(), true);
    board_from_fen(flipped.get(), mirror.c_str());
    for (const auto& w : windows) {
      for (bool lazy : {false, true}) {
        EvalTrace a, b;
        const int score = eval_explain(test_eval(), board.get(), w[0], w[1], lazy, &a);
        const int mirrored = eval_explain(test_eval(), flipped.get(), w[0], w[1], lazy, &b);
        // The scores are equal rather than opposite because the flip also swaps the side to move.
        // A failure here ends only this helper, not the calling test.
        ASSERT_EQ(score, mirrored) << fen << " / " << mirror << " lazy " << lazy << " window " << w[0];
        ASSERT_GE(score, -EVAL_SCORE_LIMIT);
        ASSERT_LE(score, EVAL_SCORE_LIMIT);
        checked++;
      }
    }
  }
  EXPECT_GT(checked, 0);
}

TEST(EvalMirror, FixturePositions) {
  eval_test_prepare();
  expect_mirror_symmetry(fixture_positions());
}

TEST(EvalMirror, RandomPlayouts) {
  eval_test_prepare();
  const std::vector<std::string> fens = playout_positions(40, 100, 12345);
  // Forty games of up to 100 plies give at most 4000 positions; this guards against playouts that
  // end too early to cover much.
  ASSERT_GT(fens.size(), 2000u);
  expect_mirror_symmetry(fens);
}

TEST(EvalMirror, IncrementalBoardMatchesFreshSetUp) {
  // The piece-square sums kept by make and unmake give the same score as a
  // board set up from scratch.
  eval_test_prepare();
  std::unique_ptr<Board> board(new Board);
  std::unique_ptr<Board> fresh(new Board);
  uint32_t state = 777;
  MoveList list;
  for (int g = 0; g < 10; g++) {
    board_from_fen(board.get(), START_FEN);
    for (int ply = 0; ply < 100; ply++) {
      gen_legal_moves(&list, board.get());
      if (list.size == 0) break;
      state = state * 1664525u + 1013904223u;
      UndoRecord undo;
      // This board is carried on move by move through the whole game, while the other is rebuilt
      // from its FEN after each ply, so an error in the running sums shows at the first move that
      // causes it.
      board_make_move(board.get(), list.move[(state >> 8) % list.size], &undo);
      board_from_fen(fresh.get(), eval_test_fen(board.get(), false).c_str());
      ASSERT_EQ(full_eval(board.get()), full_eval(fresh.get())) << eval_test_fen(board.get(), false);
    }
  }
}

// The command goes through the shell, so a FEN passed as one argument needs quotes. Error output
// is merged into the lines, and a pipe that cannot be opened gives an empty list.
std::vector<std::string> tool_lines(const std::string& arguments) {
  std::vector<std::string> lines;
  FILE* pipe = popen((std::string(VORN_TOOL_PATH) + " eval " + arguments + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return lines;
  char buffer[512];
  // fgets takes at most 511 characters at a time, so a longer output line would arrive as several
  // entries. Only the piece that ends the line carries a newline to strip.
  while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  pclose(pipe);
  return lines;
}

bool has_line_starting(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& line : lines) {
    // A line shorter than the prefix simply compares unequal; starting at position 0 is valid even
    // for an empty line.
    if (line.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

TEST(EvalTool, ExplainsAPosition) {
  // The tool runs as its own process and does not see options stored here, so this process has to
  // be at the defaults for the scores to agree.
  eval_test_restore_defaults();
  const char* fen = "r1b2rk1/ppq2ppp/2n1p3/3pP3/3P2Q1/2PB1N2/P4PPP/R3K2R b KQ - 0 13";
  const std::vector<std::string> lines = tool_lines(std::string("\"") + fen + "\"");
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(std::atoi(lines[0].c_str()), eval_board(test_eval(), eval_test_board(fen), -30000, 30000));
  // atoi stops at the first character that is not a digit, so "35 x" would pass the check above;
  // converting the number back and comparing exposes such a tail.
  EXPECT_EQ(lines[0], std::to_string(std::atoi(lines[0].c_str()))); // the score alone
  for (const char* prefix :
       {"score, white's view:", "  material", "  piece-square", "  pawns", "  piece activity", "  king safety",
        "  passed pawns", "  patterns", "phase:", "scale white:", "scale black:", "lazy test:"}) {
    EXPECT_TRUE(has_line_starting(lines, prefix)) << prefix;
  }
}

TEST(EvalTool, LazyWindowAndTheStartPosition) {
  // A window far from the material difference: the first line is what the lazy test returns.
  std::vector<std::string> lines = tool_lines(std::string("--window -50 50 ") + QUEEN_UP);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "1000");
  EXPECT_TRUE(has_line_starting(lines, "lazy test: returns 1000"));
  lines = tool_lines("");
  ASSERT_FALSE(lines.empty());
  // Without arguments the tool takes the start position, where both sides mirror each other and
  // the score is 0.
  EXPECT_EQ(lines[0], "0");
}

} // namespace
