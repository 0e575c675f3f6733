// The model's fit: samples from games, maximum likelihood by a quasi-Newton
// descent, and the calibration tables.
#include "tools/wdl_fit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/makemove.h"
#include "book/pgn.h"
#include "search/search.h"

// Writes *value only when it returns WDL_COMMENT_VALUE. The mate form is tested first, since
// strtod would find no number in "-M3".
int wdl_read_comment(const char* comment, double* value) {
  const char* p = comment;
  const bool sign = *p == '+' || *p == '-';
  if (sign && p[1] == 'M') return std::isdigit(static_cast<unsigned char>(p[2])) ? WDL_COMMENT_MATE : WDL_COMMENT_NONE;
  if (!sign && !std::isdigit(static_cast<unsigned char>(*p))) return WDL_COMMENT_NONE;
  char* end = nullptr;
  const double pawns = std::strtod(p, &end);
  // strtod stops at the first character outside the number, which must be the slash before the
  // depth: "+0.35/12" gives 35 centipawns, while "12 moves" is no value. The finite test refuses
  // an overflow or a signed "inf".
  if (end == p || *end != '/' || !std::isfinite(pawns)) return WDL_COMMENT_NONE;
  // Tablebase results come as values beyond every evaluation.
  if (std::fabs(pawns) * 100.0 > SCORE_TB_BOUND) return WDL_COMMENT_MATE;
  *value = pawns * 100.0;
  return WDL_COMMENT_VALUE;
}

namespace {

// The caller has already dropped unknown results, so whatever is neither a draw nor White's win
// counts as Black's.
int outcome_for(int result, int mover) {
  if (result == PGN_RESULT_DRAW) return WDL_DRAW;
  const int winner = result == PGN_RESULT_WHITE_WINS ? WHITE : BLACK;
  return mover == winner ? WDL_WIN : WDL_LOSS;
}

// The set-up's full-move number, 1 without one.
int start_move_number(const PgnGame* game) {
  const char* fen = game->start_fen;
  int fields = 0;
  const char* last = fen;
  for (const char* p = fen; *p != '\0'; p++) {
    // A field starts at a non-space that opens the string or follows a space, so runs of spaces
    // count once. Testing p == fen first keeps p[-1] inside the string.
    if (*p != ' ' && (p == fen || p[-1] == ' ')) {
      fields++;
      last = p;
    }
  }
  const int number = fields == 6 ? std::atoi(last) : 1;
  return number > 0 ? number : 1;
}

} // namespace

// Replays the game from its start position, because material and side to move are known only on
// the board. Each comment belongs to the position before its move, so the sample is taken before
// the move is made.
void wdl_samples_from_game(const PgnGame* game, std::vector<WdlSample>* samples, WdlTally* tally) {
  if (game->result == PGN_RESULT_UNKNOWN) {
    tally->no_result++;
    return;
  }
  tally->games++;
  // One board serves every call, so calls must not overlap.
  static Board board;
  char message[64];
  pgn_start_board(game, &board, message, sizeof message);
  int move_number = start_move_number(game);
  for (int i = 0; i < game->ply_count; i++) {
    double value = 0.0;
    const int kind = wdl_read_comment(game->comment[i], &value);
    if (kind == WDL_COMMENT_MATE) tally->mates++;
    if (kind == WDL_COMMENT_NONE) tally->unvalued++;
    const int mover = board.side_to_move;
    if (kind == WDL_COMMENT_VALUE) {
      samples->push_back({value, wdl_material(&board), move_number, outcome_for(game->result, mover)});
      tally->taken++;
    }
    UndoRecord undo;
    board_make_move(&board, game->move[i], &undo);
    // The number rises after Black's move only: from a set-up with Black to move at 20, the
    // samples run 20, 21, 21, 22.
    if (mover == BLACK) move_number++;
  }
}

const char* wdl_variable_name(int variable) {
  switch (variable) {
  case WDL_BY_MATERIAL: return "material";
  case WDL_BY_MOVE: return "move number";
  default: return "none";
  }
}

double wdl_sample_share(const WdlSample* sample, int variable) {
  switch (variable) {
  case WDL_BY_MATERIAL:
    // The cap keeps the share at 1 or below, and the double divisor avoids integer division. By
    // move number, 60 of 120 gives 0.5 and 150 gives 1.
    return std::min(sample->material, static_cast<int>(WDL_MATERIAL_MAX)) / double(WDL_MATERIAL_MAX);
  case WDL_BY_MOVE: return std::min(sample->move, static_cast<int>(WDL_MOVE_MAX)) / double(WDL_MOVE_MAX);
  default: return 0.0;
  }
}

namespace {

constexpr double CHANCE_FLOOR = 1e-12; // keeps the logarithm of a vanishing chance finite
constexpr double UNIT = 100.0;         // the descent works in pawns: steps of one size in every coefficient

double chance_of(int outcome, double win, double loss) {
  const double p = outcome == WDL_WIN ? win : outcome == WDL_LOSS ? loss : 1.0 - win - loss;
  return std::max(p, CHANCE_FLOOR);
}

// Coefficients in pawns: the centre's, then the scale's.
struct Params {
  int terms;
  // Packed by terms, not by WDL_TERMS: with two terms, x[0] and x[1] are the centre's and x[2] and
  // x[3] the scale's.
  double x[2 * WDL_TERMS];
};

// Returns to centipawns, so a centre of 1.5 becomes 150. Coefficients beyond the fitted terms are
// zero and leave the curve unchanged.
WdlModel model_of(const Params* params) {
  WdlModel model;
  for (int i = 0; i < WDL_TERMS; i++) {
    model.centre[i] = i < params->terms ? UNIT * params->x[i] : 0.0;
    model.scale[i] = i < params->terms ? UNIT * params->x[params->terms + i] : 0.0;
  }
  return model;
}

// The mean negative log-likelihood and its gradient; infinite where a
// curve leaves the positive values at some sample.
double objective(const std::vector<WdlSample>& samples, const std::vector<double>& shares, const Params* params,
                 double* gradient) {
  const int terms = params->terms;
  for (int i = 0; i < 2 * terms; i++) gradient[i] = 0.0;
  double sum = 0.0;
  for (size_t s = 0; s < samples.size(); s++) {
    const double share = shares[s];
    double centre = 0.0, scale = 0.0;
    // Horner's rule from the highest coefficient down: three terms give x0 + share * (x1 + share *
    // x2).
    for (int i = terms - 1; i >= 0; i--) {
      centre = centre * share + params->x[i];
      scale = scale * share + params->x[terms + i];
    }
    // The gradient is incomplete here. The line search refuses an infinite value and shortens its
    // step, so this gradient is never used.
    if (centre <= 0.0 || scale <= 0.0) return INFINITY;
    const double v = samples[s].value / UNIT;
    // A loss is a win seen from the other side, hence -v. With v 1.5, centre 1.5 and scale 1, zw
    // is 0 and zl is -3: win 0.5, loss about 0.047, and the draw takes the remaining 0.453.
    const double zw = (v - centre) / scale, zl = (-v - centre) / scale;
    const double win = 1.0 / (1.0 + std::exp(-zw)), loss = 1.0 / (1.0 + std::exp(-zl));
    const int outcome = samples[s].outcome;
    const double p = chance_of(outcome, win, loss);
    sum -= std::log(p);
    // Derivatives of the win and loss chances by the centre and by the scale.
    const double dw_c = -win * (1.0 - win) / scale, dl_c = -loss * (1.0 - loss) / scale;
    // z is (v - centre) / scale, so its derivative by the scale is z times that by the centre.
    const double dw_s = dw_c * zw, dl_s = dl_c * zl;
    double dp_c, dp_s;
    if (outcome == WDL_WIN) {
      dp_c = dw_c, dp_s = dw_s;
    } else if (outcome == WDL_LOSS) {
      dp_c = dl_c, dp_s = dl_s;
    } else {
      dp_c = -dw_c - dl_c, dp_s = -dw_s - dl_s;
    }
    // A floored chance is constant, so it adds to the loss but has no slope.
    if (p <= CHANCE_FLOOR) continue;
    double power = 1.0;
    for (int i = 0; i < terms; i++) {
      // Chain rule for -ln p: coefficient i enters its curve multiplied by the share to the power
      // i.
      gradient[i] -= dp_c / p * power;
      gradient[terms + i] -= dp_s / p * power;
      power *= share;
    }
  }
  const double n = static_cast<double>(samples.size());
  for (int i = 0; i < 2 * terms; i++) gradient[i] /= n;
  return sum / n;
}

double dot(const double* a, const double* b, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; i++) sum += a[i] * b[i];
  return sum;
}

} // namespace

WdlFit wdl_fit(const std::vector<WdlSample>& samples, int variable, int terms) {
  terms = std::max(1, std::min(terms, static_cast<int>(WDL_TERMS)));
  const int n = 2 * terms;
  std::vector<double> shares(samples.size());
  // The shares don't depend on the coefficients, so they are worked out once for the many calls of
  // objective.
  for (size_t s = 0; s < samples.size(); s++) shares[s] = wdl_sample_share(&samples[s], variable);

  // From flat curves that every sample allows, by BFGS steps with a
  // backtracking line search.
  Params params = {terms, {}};
  params.x[0] = 1.5;
  params.x[terms] = 1.0;
  double gradient[2 * WDL_TERMS], hessian[2 * WDL_TERMS][2 * WDL_TERMS] = {};
  // This matrix estimates the inverse of the Hessian, so a direction needs a product and no
  // solving. Starting from the identity, the first step follows the plain gradient.
  for (int i = 0; i < n; i++) hessian[i][i] = 1.0;
  double value = objective(samples, shares, &params, gradient);
  WdlFit fit = {};
  enum { ITERATIONS_MAX = 1000, HALVINGS_MAX = 60 };
  for (fit.iterations = 0; fit.iterations < ITERATIONS_MAX; fit.iterations++) {
    double largest = 0.0;
    for (int i = 0; i < n; i++) largest = std::max(largest, std::fabs(gradient[i]));
    if (largest < 1e-9) {
      fit.converged = true;
      break;
    }
    double direction[2 * WDL_TERMS];
    for (int i = 0; i < n; i++) direction[i] = -dot(hessian[i], gradient, n);
    double slope = dot(direction, gradient, n);
    if (slope >= 0.0) {
      // Not a descent: start the curvature again from the gradient.
      for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) hessian[i][j] = i == j ? 1.0 : 0.0;
        direction[i] = -gradient[i];
      }
      slope = dot(direction, gradient, n);
    }
    Params next = params;
    double next_gradient[2 * WDL_TERMS];
    double next_value = INFINITY, step = 1.0;
    for (int halving = 0; halving < HALVINGS_MAX; halving++, step /= 2.0) {
      for (int i = 0; i < n; i++) next.x[i] = params.x[i] + step * direction[i];
      next_value = objective(samples, shares, &next, next_gradient);
      // The loss must fall by a small part of what the slope promises: from 0.9 with slope -0.5, a
      // full step must reach 0.89995 or less.
      if (next_value <= value + 1e-4 * step * slope) break;
    }
    // Written as a negation so that a NaN also stops the descent; params still holds the last
    // accepted point.
    if (!(next_value < value)) {
      fit.converged = true; // no step lowers the loss further
      break;
    }
    double s[2 * WDL_TERMS], y[2 * WDL_TERMS];
    for (int i = 0; i < n; i++) {
      s[i] = next.x[i] - params.x[i];
      y[i] = next_gradient[i] - gradient[i];
    }
    const double sy = dot(s, y, n);
    // A positive product keeps the matrix positive definite and its directions downhill. Otherwise
    // the old estimate stays.
    if (sy > 1e-18) {
      // H = (I - r s y') H (I - r y s') + r s s'
      double hy[2 * WDL_TERMS];
      // Computed before the update, which overwrites the matrix in place. As the matrix is
      // symmetric, hy also serves for y' H.
      for (int i = 0; i < n; i++) hy[i] = dot(hessian[i], y, n);
      const double yhy = dot(y, hy, n), r = 1.0 / sy;
      for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
          hessian[i][j] += (1.0 + r * yhy) * r * s[i] * s[j] - r * (hy[i] * s[j] + s[i] * hy[j]);
        }
      }
    }
    const double drop = value - next_value;
    params = next;
    value = next_value;
    std::memcpy(gradient, next_gradient, sizeof gradient);
    // Tested after the step is taken, so even the last tiny gain is kept. Running out of
    // iterations instead leaves converged false.
    if (drop < 1e-15) {
      fit.converged = true;
      break;
    }
  }
  fit.model = model_of(&params);
  fit.log_loss = value;
  return fit;
}

// Uses the same chance floor as the fit, so one impossible-looking result can't make the mean
// infinite.
double wdl_log_loss(const WdlModel* model, const std::vector<WdlSample>& samples, int variable) {
  if (samples.empty()) return 0.0;
  double sum = 0.0;
  for (const WdlSample& sample : samples) {
    double win = 0.0, loss = 0.0;
    wdl_model_chances(model, sample.value, wdl_sample_share(&sample, variable), &win, &loss);
    sum -= std::log(chance_of(sample.outcome, win, loss));
  }
  return sum / static_cast<double>(samples.size());
}

namespace {

// Lower bounds of the value bins in centipawns; each bin reaches up to the next.
const int value_edges[] = {-800, -400, -250, -150, -100, -60, -30, -10, 11, 31, 61, 101, 151, 251, 401, 801};
enum { VALUE_BINS = sizeof value_edges / sizeof value_edges[0] + 1, MATERIAL_BIN_WIDTH = 8 };
constexpr int BOUND_OPEN = 100000; // the outer bins' far bounds

// The bins come with their bounds set and are filled as sums, then turned into means. bin_of must
// return an index within them.
std::vector<WdlBin> bins_of(const WdlModel* model, const std::vector<WdlSample>& samples, int variable,
                            std::vector<WdlBin> bins, int (*bin_of)(const WdlSample*)) {
  for (const WdlSample& sample : samples) {
    WdlBin* bin = &bins[bin_of(&sample)];
    double win = 0.0, loss = 0.0;
    wdl_model_chances(model, sample.value, wdl_sample_share(&sample, variable), &win, &loss);
    bin->count++;
    bin->predicted[0] += win;
    bin->predicted[1] += 1.0 - win - loss;
    bin->predicted[2] += loss;
    // Maps win 1, draw 0 and loss -1 to the indices 0, 1 and 2.
    bin->observed[1 - sample.outcome] += 1.0;
    bin->log_loss -= std::log(chance_of(sample.outcome, win, loss));
  }
  std::vector<WdlBin> kept;
  for (WdlBin bin : bins) {
    // Empty bins are dropped, which also avoids dividing by zero. A position in the result is
    // therefore no bin number; read low and high.
    if (bin.count == 0) continue;
    for (int i = 0; i < 3; i++) {
      bin.predicted[i] /= bin.count;
      bin.observed[i] /= bin.count;
    }
    bin.log_loss /= bin.count;
    kept.push_back(bin);
  }
  return kept;
}

int value_bin_of(const WdlSample* sample) {
  // Rounding comes first because the bounds are whole and inclusive: 10.6 becomes 11 and falls in
  // the bin 11 to 30.
  const int value = static_cast<int>(std::lround(sample->value));
  int bin = 0;
  while (bin < VALUE_BINS - 1 && value >= value_edges[bin]) bin++;
  // The bin is the number of edges at or below the value: 35 passes ten of them and lands in bin
  // 10, from 31 to 60.
  return bin;
}

int material_bin_of(const WdlSample* sample) {
  // Clamped so that the index stays within the bins wdl_bins_by_material makes.
  return std::min(std::max(sample->material, 0), static_cast<int>(WDL_MATERIAL_MAX)) / MATERIAL_BIN_WIDTH;
}

} // namespace

std::vector<WdlBin> wdl_bins_by_value(const WdlModel* model, const std::vector<WdlSample>& samples, int variable) {
  std::vector<WdlBin> bins(VALUE_BINS, WdlBin{});
  for (int i = 0; i < VALUE_BINS; i++) {
    bins[i].low = i == 0 ? -BOUND_OPEN : value_edges[i - 1];
    bins[i].high = i == VALUE_BINS - 1 ? BOUND_OPEN : value_edges[i] - 1;
  }
  return bins_of(model, samples, variable, bins, value_bin_of);
}

std::vector<WdlBin> wdl_bins_by_material(const WdlModel* model, const std::vector<WdlSample>& samples, int variable) {
  // The extra bin takes in WDL_MATERIAL_MAX itself, and its upper bound is cut to that limit.
  const int count = WDL_MATERIAL_MAX / MATERIAL_BIN_WIDTH + 1;
  std::vector<WdlBin> bins(count, WdlBin{});
  for (int i = 0; i < count; i++) {
    bins[i].low = i * MATERIAL_BIN_WIDTH;
    bins[i].high = std::min((i + 1) * MATERIAL_BIN_WIDTH - 1, static_cast<int>(WDL_MATERIAL_MAX));
  }
  return bins_of(model, samples, variable, bins, material_bin_of);
}
