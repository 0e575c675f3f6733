#include "eval/wdl.h"

#include <algorithm>
#include <cmath>

#include "board/tables.h"

namespace {

// A provisional model until one is fitted: P(win) = 1 / (1 + exp(-(v - centre) / scale)).
struct WdlModel {
  double centre_at_max, centre_slope; // centre = centre_at_max + centre_slope * (material - max)
  double scale_at_max, scale_slope;
};
constexpr WdlModel MODEL = {250.0, 2.0, 90.0, 0.5};

double win_chance(double value, int material) {
  const double offset = material - WDL_MATERIAL_MAX;
  const double centre = std::max(50.0, MODEL.centre_at_max + MODEL.centre_slope * offset);
  const double scale = std::max(20.0, MODEL.scale_at_max + MODEL.scale_slope * offset);
  return 1.0 / (1.0 + std::exp(-(value - centre) / scale));
}

} // namespace

int wdl_material(const Board* board) {
  static const int worth[KIND_KING + 1] = {1, 3, 3, 5, 9, 0}; // by kind
  int material = 0;
  for (int piece = 0; piece < 12; piece++) material += board->kind_count[piece] * worth[piece / 2];
  return std::min(material, static_cast<int>(WDL_MATERIAL_MAX));
}

WdlChances wdl_from_value(int value, int material) {
  const int win = static_cast<int>(std::lround(1000.0 * win_chance(value, material)));
  const int loss = static_cast<int>(std::lround(1000.0 * win_chance(-value, material)));
  return {win, 1000 - win - loss, loss};
}

double wdl_expected_score(WdlChances chances) { return (chances.win + chances.draw / 2.0) / 1000.0; }
