// The model's fit: the values read back from vorn-match's comments, the
// samples a game gives, the fit finding a model it is given samples of, and
// the calibration bins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "book/pgn.h"
#include "test_engine.h"
#include "text_file.h"
#include "tools/wdl_fit.h"

namespace {

TEST(WdlFit, ReadsTheValuesVornMatchNotes) {
  const struct {
    const char* comment;
    int kind;
    double value;
  } cases[] = {
      {"+0.35/12 0.21s", WDL_COMMENT_VALUE, 35.0},
      {"-1.07/7 0.12s", WDL_COMMENT_VALUE, -107.0},
      {"+0.00/9 0.10s", WDL_COMMENT_VALUE, 0.0},
      {"2.50/14", WDL_COMMENT_VALUE, 250.0},
      {"+M3/20 1.02s", WDL_COMMENT_MATE, 0.0},
      {"-M1/1 0.00s", WDL_COMMENT_MATE, 0.0},
      {"+294.80/20 0.10s", WDL_COMMENT_MATE, 0.0}, // a tablebase win
      {"end of opening", WDL_COMMENT_NONE, 0.0},
      {"mate", WDL_COMMENT_NONE, 0.0},
      {"", WDL_COMMENT_NONE, 0.0},
      {"+0.35", WDL_COMMENT_NONE, 0.0},
      {"+/5 0.1s", WDL_COMMENT_NONE, 0.0},
      {"-Mx/5", WDL_COMMENT_NONE, 0.0},
      {"+inf/5", WDL_COMMENT_NONE, 0.0},
  };
  for (const auto& c : cases) {
    // No case expects this number, so a reader that reports a value without storing it fails the
    // comparison below.
    double value = 12345.0;
    EXPECT_EQ(wdl_read_comment(c.comment, &value), c.kind) << c.comment;
    // The number is compared only for a plain value, in hundredths of a pawn: "-1.07" must read as
    // -107. For mates and other comments only the kind counts.
    if (c.kind == WDL_COMMENT_VALUE) {
      EXPECT_NEAR(value, c.value, 1e-9) << c.comment;
    }
  }
}

std::vector<WdlSample> samples_of(const std::string& text, WdlTally* tally) {
  std::FILE* file = text_file(text);
  // An EXPECT, because gtest's ASSERT macros return without a value and so cannot stand in a
  // function that returns one.
  EXPECT_NE(file, nullptr);
  static PgnReader reader;
  static PgnGame game;
  // The reader and the game are static and outlive the call, so the reader is set up anew for each
  // text.
  pgn_reader_init(&reader, file);
  // Set for games that start from a FEN tag, such as the drawn one in the test below, whose
  // samples come from that position.
  reader.decode_set_up = true;
  std::vector<WdlSample> samples;
  *tally = WdlTally{};
  while (pgn_read_game(&reader, &game, PGN_MAX_PLIES)) wdl_samples_from_game(&game, &samples, tally);
  std::fclose(file);
  return samples;
}

// Each value is of the position before its move, for the side that moves
// there: the material before a capture, the result seen from that side.
TEST(WdlFit, SamplesAreThePositionsBeforeTheMovesForTheMover) {
  test_engine();
  const std::string text =
      "[Result \"0-1\"]\n1. e4 e5 {end of opening} 2. Nf3 {+0.30/10 0.1s} Nc6 {-0.25/10 0.1s} 3. Bb5 a6\n"
      "4. Bxc6 {+0.10/5 0.1s} dxc6 {+0.20/5 0.1s} 5. O-O {-M9/12 0.1s} 0-1\n"
      "[Result \"*\"]\n1. d4 {+0.10/5 0.1s} *\n"
      "[Result \"1/2-1/2\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 30\"]\n"
      "30... Kd7 {-1.00/5 0.1s} 31. e4 {+1.50/5 0.1s} 1/2-1/2\n";
  WdlTally tally;
  const std::vector<WdlSample> samples = samples_of(text, &tally);
  // White lost the first game, so White's samples there are losses and Black's wins. Both sides'
  // full material counts 78; it is still 78 before Bxc6 and 75 before dxc6, a knight being gone.
  // The third game has one pawn, and its move numbers run on from the FEN's 30. The castling move
  // with a mate value gives no sample.
  const WdlSample expected[] = {
      {30.0, 78, 2, WDL_LOSS}, {-25.0, 78, 2, WDL_WIN},   {10.0, 78, 4, WDL_LOSS},
      {20.0, 75, 4, WDL_WIN},  {-100.0, 1, 30, WDL_DRAW}, {150.0, 1, 31, WDL_DRAW},
  };
  // The loop indexes the expected samples by the size of the real ones, so a different size has to
  // stop the test here.
  ASSERT_EQ(samples.size(), sizeof expected / sizeof expected[0]);
  for (size_t i = 0; i < samples.size(); i++) {
    EXPECT_DOUBLE_EQ(samples[i].value, expected[i].value) << i;
    EXPECT_EQ(samples[i].material, expected[i].material) << i;
    EXPECT_EQ(samples[i].move, expected[i].move) << i;
    EXPECT_EQ(samples[i].outcome, expected[i].outcome) << i;
  }
  EXPECT_EQ(tally.games, 2);
  // The game without a result is counted here alone: its valued d4 is in neither taken nor
  // unvalued.
  EXPECT_EQ(tally.no_result, 1);
  EXPECT_EQ(tally.taken, 6);
  EXPECT_EQ(tally.mates, 1);
  EXPECT_EQ(tally.unvalued, 4); // e4, e5, Bb5, a6
}

// A small deterministic generator, so that the fit sees the same games on every build.
struct Lcg {
  uint64_t state;
  // The product wraps modulo 2^64, which is defined for unsigned numbers. The shift keeps the
  // upper 53 bits, as many as a double holds exactly, and the division by 2^53 puts the result in
  // 0 to 1, with 1 itself excluded.
  double next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
};

// Each sample takes three numbers from the generator in a fixed order: material, value, outcome.
// Another order or an extra draw would change every sample that follows for the same seed.
std::vector<WdlSample> drawn_from(const WdlModel* model, int count, uint64_t seed) {
  Lcg random = {seed};
  std::vector<WdlSample> samples;
  for (int i = 0; i < count; i++) {
    WdlSample sample = {};
    // As next() stays below 1, the cut to an integer gives 0 to WDL_MATERIAL_MAX, both included.
    sample.material = static_cast<int>(random.next() * (WDL_MATERIAL_MAX + 1));
    sample.value = std::round(-600.0 + 1200.0 * random.next());
    // The move is the same in each sample, so it can explain nothing about the outcomes; the
    // comparison with a fit by move rests on this.
    sample.move = 1;
    double win = 0.0, loss = 0.0;
    wdl_model_chances(model, sample.value, wdl_sample_share(&sample, WDL_BY_MATERIAL), &win, &loss);
    const double u = random.next();
    // One number picks the outcome from adjoining stretches: with win 0.5 and loss 0.2, 0.4 is a
    // win, 0.6 a loss and 0.8 a draw.
    sample.outcome = u < win ? WDL_WIN : (u < win + loss ? WDL_LOSS : WDL_DRAW);
    samples.push_back(sample);
  }
  return samples;
}

// Samples of a known model give that model back: its curves, and a fit at
// least as likely as the truth. Flat curves and the wrong variable fit worse.
TEST(WdlFit, FindsTheModelItsSamplesCameFrom) {
  const WdlModel truth = {{300.0, -500.0, 300.0, 0.0}, {60.0, 40.0, 0.0, 0.0}};
  const std::vector<WdlSample> samples = drawn_from(&truth, 60000, 7);
  const WdlFit fit = wdl_fit(samples, WDL_BY_MATERIAL, WDL_TERMS);
  EXPECT_TRUE(fit.converged);
  // The fit minimises the loss on these very samples, so even the true model cannot do better on
  // them; the small allowance is for rounding.
  EXPECT_LE(fit.log_loss, wdl_log_loss(&truth, samples, WDL_BY_MATERIAL) + 1e-9);
  EXPECT_NEAR(fit.log_loss, wdl_log_loss(&fit.model, samples, WDL_BY_MATERIAL), 1e-9);
  // The shares are about 0.1, 0.3, 0.5, 0.7 and 0.9. The bound lies between steps, so rounding in
  // the sum cannot drop the last one.
  for (double share = 0.1; share < 0.95; share += 0.2) {
    // The curves are compared, not their coefficients, since different coefficients can give
    // nearly the same curve over this range.
    EXPECT_NEAR(wdl_curve(fit.model.centre, share), wdl_curve(truth.centre, share), 15.0) << share;
    EXPECT_NEAR(wdl_curve(fit.model.scale, share), wdl_curve(truth.scale, share), 10.0) << share;
    for (double value : {-200.0, 0.0, 150.0}) {
      double win = 0.0, loss = 0.0, true_win = 0.0, true_loss = 0.0;
      wdl_model_chances(&fit.model, value, share, &win, &loss);
      wdl_model_chances(&truth, value, share, &true_win, &true_loss);
      EXPECT_NEAR(win, true_win, 0.02) << share << " " << value;
      EXPECT_NEAR(loss, true_loss, 0.02) << share << " " << value;
    }
  }
  // With one term the curves are constants, and the coefficients after the first must stay at
  // zero.
  const WdlFit flat = wdl_fit(samples, WDL_BY_NONE, 1);
  EXPECT_GT(flat.log_loss, fit.log_loss + 0.005);
  EXPECT_DOUBLE_EQ(flat.model.centre[1], 0.0);
  EXPECT_DOUBLE_EQ(flat.model.scale[1], 0.0);
  EXPECT_GT(wdl_fit(samples, WDL_BY_MOVE, WDL_TERMS).log_loss, fit.log_loss + 0.005);
}

// Bins hold the values between their bounds, both included, and compare the
// model's mean chances with the results.
TEST(WdlFit, BinsByValueAndMaterial) {
  // Only the first coefficients are set, so the chances do not depend on the material share. That
  // is why the checks below can pass a share of 1.0.
  const WdlModel model = {{100.0, 0.0, 0.0, 0.0}, {80.0, 0.0, 0.0, 0.0}};
  // The values -11 and -10, and 10 and 11, lie on either side of a bound between bins; -900 and
  // 900 fall in the open-ended outer bins.
  const std::vector<WdlSample> samples = {
      {-900.0, 10, 1, WDL_LOSS}, {-11.0, 78, 1, WDL_DRAW}, {-10.0, 78, 1, WDL_DRAW},
      {10.0, 78, 1, WDL_WIN},    {11.0, 70, 1, WDL_WIN},   {900.0, 3, 1, WDL_WIN},
  };
  const std::vector<WdlBin> bins = wdl_bins_by_value(&model, samples, WDL_BY_MATERIAL);
  // Bins without samples are not returned, so five remain, from lowest to highest value. The
  // observed shares stand in the order win, draw, loss.
  const struct {
    int low, high, count;
    double observed[3];
  } expected[] = {
      {-100000, -801, 1, {0.0, 0.0, 1.0}}, {-30, -11, 1, {0.0, 1.0, 0.0}},    {-10, 10, 2, {0.5, 0.5, 0.0}},
      {11, 30, 1, {1.0, 0.0, 0.0}},        {801, 100000, 1, {1.0, 0.0, 0.0}},
  };
  ASSERT_EQ(bins.size(), sizeof expected / sizeof expected[0]);
  for (size_t i = 0; i < bins.size(); i++) {
    EXPECT_EQ(bins[i].low, expected[i].low) << i;
    EXPECT_EQ(bins[i].high, expected[i].high) << i;
    EXPECT_EQ(bins[i].count, expected[i].count) << i;
    for (int k = 0; k < 3; k++) EXPECT_DOUBLE_EQ(bins[i].observed[k], expected[i].observed[k]) << i;
    EXPECT_NEAR(bins[i].predicted[0] + bins[i].predicted[1] + bins[i].predicted[2], 1.0, 1e-12) << i;
  }
  double win = 0.0, loss = 0.0;
  wdl_model_chances(&model, -10.0, 1.0, &win, &loss);
  double win_10 = 0.0, loss_10 = 0.0;
  wdl_model_chances(&model, 10.0, 1.0, &win_10, &loss_10);
  // The third bin holds the samples at -10 and 10, so its predicted win chance is the mean of the
  // two.
  EXPECT_NEAR(bins[2].predicted[0], (win + win_10) / 2.0, 1e-12);
  // Half wins and half draws score 0.5 + 0.5 / 2 = 0.75.
  EXPECT_NEAR(wdl_bin_score(bins[2].observed), 0.75, 1e-12);

  const std::vector<WdlBin> by_material = wdl_bins_by_material(&model, samples, WDL_BY_MATERIAL);
  ASSERT_EQ(by_material.size(), 4u); // 0..7, 8..15, 64..71, 72..78
  EXPECT_EQ(by_material[0].count, 1);
  EXPECT_EQ(by_material[1].low, 8);
  EXPECT_EQ(by_material[3].low, 72);
  // The bins are 8 wide, but the last one ends at the largest material and so spans only 72 to 78.
  EXPECT_EQ(by_material[3].high, WDL_MATERIAL_MAX);
  EXPECT_EQ(by_material[3].count, 3);
}

} // namespace
