#include "eval/wdl.h"

#include <algorithm>
#include <cmath>

#include "board/tables.h"

namespace {

constexpr double CENTRE_MIN = 1.0; // centipawns
constexpr double SCALE_MIN = 10.0;

} // namespace

// Fitted by vorn-tool wdl fit wdl-selfplay.pgn --hold-out-after 2000
// on 2000 self-play games of this engine (5 s + 0.05 s, one thread, no book,
// 1000 named opening lines with both colours; 257483 positions), checked on
// 400 more from 200 other lines.
const WdlModel WDL_MODEL = {{293.746, -812.439, 1043.354, -434.051}, {63.807, 36.700, -76.006, 105.626}};

double wdl_curve(const double* coefficients, double share) {
  double sum = 0.0;
  for (int i = WDL_TERMS - 1; i >= 0; i--) sum = sum * share + coefficients[i];
  return sum;
}

void wdl_model_chances(const WdlModel* model, double value, double share, double* win, double* loss) {
  const double centre = std::max(CENTRE_MIN, wdl_curve(model->centre, share));
  const double scale = std::max(SCALE_MIN, wdl_curve(model->scale, share));
  *win = 1.0 / (1.0 + std::exp(-(value - centre) / scale));
  *loss = 1.0 / (1.0 + std::exp(-(-value - centre) / scale));
}

int wdl_material(const Board* board) {
  static const int worth[KIND_KING + 1] = {1, 3, 3, 5, 9, 0}; // by kind
  int material = 0;
  for (int piece = 0; piece < 12; piece++) material += board->kind_count[piece] * worth[piece / 2];
  return std::min(material, static_cast<int>(WDL_MATERIAL_MAX));
}

WdlChances wdl_from_value(int value, int material) {
  double win = 0.0, loss = 0.0;
  const int clamped = std::min(std::max(material, 0), static_cast<int>(WDL_MATERIAL_MAX));
  wdl_model_chances(&WDL_MODEL, value, clamped / static_cast<double>(WDL_MATERIAL_MAX), &win, &loss);
  // Each rounded alone: with win + loss below 1 they never sum past 1000.
  const int win_mille = static_cast<int>(std::lround(1000.0 * win));
  const int loss_mille = static_cast<int>(std::lround(1000.0 * loss));
  return {win_mille, 1000 - win_mille - loss_mille, loss_mille};
}

double wdl_expected_score(WdlChances chances) { return (chances.win + chances.draw / 2.0) / 1000.0; }
