// The win, draw and loss model: the material count, chances that always add
// up, mirror each other and grow with the value.
#include <gtest/gtest.h>

#include <string>

#include "board_setup.h"
#include "eval/wdl.h"

namespace {

TEST(Wdl, MaterialCountsBothSidesUpToTheStartsCount) {
  const struct {
    const char* fen;
    int material;
  } cases[] = {
      {START_FEN, 78},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 9},
      {"r3k3/1p6/8/8/8/8/8/1N2K2B b - - 0 1", 12},
      // Promoted queens beyond the start's count are held to it.
      {"qqqqqqqk/pppppppp/8/8/8/8/PPPPPPPP/QQQQQQQK w - - 0 1", WDL_MATERIAL_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(wdl_material(board_from(c.fen).get()), c.material) << c.fen;
}

TEST(Wdl, ChancesAddUpMirrorAndGrowWithTheValue) {
  for (int material : {-5, 0, 12, 40, 78, 200}) {
    WdlChances previous = wdl_from_value(-4000, material);
    for (int value = -4000; value <= 4000; value += 5) {
      const WdlChances chances = wdl_from_value(value, material);
      const std::string where = "value " + std::to_string(value) + " material " + std::to_string(material);
      EXPECT_EQ(chances.win + chances.draw + chances.loss, 1000) << where;
      EXPECT_GE(chances.draw, 0) << where;
      EXPECT_GE(chances.win, previous.win) << where;
      EXPECT_LE(chances.loss, previous.loss) << where;
      const WdlChances mirror = wdl_from_value(-value, material);
      EXPECT_EQ(chances.win, mirror.loss) << where;
      EXPECT_EQ(chances.draw, mirror.draw) << where;
      previous = chances;
    }
    // Far from even, the result is all but certain; at even, the chances are even.
    const WdlChances winning = wdl_from_value(4000, material), even = wdl_from_value(0, material);
    EXPECT_EQ(winning.win, 1000) << material;
    EXPECT_EQ(even.win, even.loss) << material;
    EXPECT_GT(even.draw, 0) << material;
  }
  // The largest values the search shows short of a tablebase result.
  for (int value : {29000, -29000}) {
    const WdlChances chances = wdl_from_value(value, 30);
    EXPECT_EQ(chances.win + chances.draw + chances.loss, 1000) << value;
    EXPECT_EQ(value > 0 ? chances.win : chances.loss, 1000) << value;
  }
}

// Coefficients a fit could give outside the data: the floors keep the
// chances a distribution.
TEST(Wdl, CurvesBelowTheirFloorsStillGiveADraw) {
  const WdlModel bad = {{-50.0, 0.0, 0.0, 0.0}, {-10.0, 0.0, 0.0, 0.0}};
  for (double value : {-300.0, 0.0, 0.5, 300.0}) {
    double win = 0.0, loss = 0.0;
    wdl_model_chances(&bad, value, 0.5, &win, &loss);
    EXPECT_GE(win, 0.0);
    EXPECT_GE(loss, 0.0);
    EXPECT_LT(win + loss, 1.0) << value;
  }
}

TEST(Wdl, CurvesAreLowestPowerFirst) {
  const double coefficients[WDL_TERMS] = {1.0, 2.0, -3.0, 4.0};
  EXPECT_DOUBLE_EQ(wdl_curve(coefficients, 0.0), 1.0);
  EXPECT_DOUBLE_EQ(wdl_curve(coefficients, 0.5), 1.0 + 1.0 - 0.75 + 0.5);
  EXPECT_DOUBLE_EQ(wdl_curve(coefficients, 1.0), 4.0);
}

TEST(Wdl, ExpectedScoreCountsADrawAsHalf) {
  EXPECT_DOUBLE_EQ(wdl_expected_score({1000, 0, 0}), 1.0);
  EXPECT_DOUBLE_EQ(wdl_expected_score({0, 1000, 0}), 0.5);
  EXPECT_DOUBLE_EQ(wdl_expected_score({0, 0, 1000}), 0.0);
  EXPECT_DOUBLE_EQ(wdl_expected_score({300, 500, 200}), 0.55);
}

} // namespace
