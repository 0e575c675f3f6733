// Fitting the win, draw and loss model to games whose moves carry the
// searched value in their comments, and measuring how well a model fits.
#pragma once

#include <vector>

#include "eval/wdl.h"

struct PgnGame;

enum WdlOutcome { WDL_LOSS = -1, WDL_DRAW = 0, WDL_WIN = 1 }; // the mover's

// One searched position of a game.
struct WdlSample {
  double value; // centipawns, the mover's
  int material; // wdl_material of the position searched
  int move;     // its full-move number
  int outcome;  // WdlOutcome: the game's result for the mover
};

// What a comment says about the search before its move.
enum WdlCommentKind {
  WDL_COMMENT_NONE,  // no value: an opening line's move, another program's note
  WDL_COMMENT_VALUE, // a value within the evaluation's range
  WDL_COMMENT_MATE,  // a mate or tablebase result, which the model leaves to the caller
};

// Reads a value as vorn-match notes it, "+0.35/12 0.21s" in pawns for the
// mover (the sign may be left out), "-M3/20 1.02s" for a mate; the value in
// centipawns goes to *value.
int wdl_read_comment(const char* comment, double* value);

// Why the moves of the games read so far gave a sample or none.
struct WdlTally {
  int games;     // with a result, whose positions were taken
  int no_result; // games without one, skipped whole
  int taken;     // positions
  int mates;     // mate and tablebase values
  int unvalued;  // moves whose comment holds no value
};

// Appends the game's valued positions and counts them; a game without a
// result gives none.
void wdl_samples_from_game(const PgnGame* game, std::vector<WdlSample>* samples, WdlTally* tally);

// The variable that moves the curves: none (one centre and one scale), the
// material left, or the move number.
enum WdlVariable { WDL_BY_NONE, WDL_BY_MATERIAL, WDL_BY_MOVE };
enum { WDL_MOVE_MAX = 120 }; // later moves share this one's curves
const char* wdl_variable_name(int variable);
// The sample's share from 0 to 1 in that variable.
double wdl_sample_share(const WdlSample* sample, int variable);

struct WdlFit {
  WdlModel model;
  double log_loss; // mean over the samples, natural logarithm
  int iterations;
  bool converged;
};

// The maximum-likelihood model with that many coefficients per curve (at
// most WDL_TERMS; 1 for flat curves). Needs samples of every outcome.
WdlFit wdl_fit(const std::vector<WdlSample>& samples, int variable, int terms);
// The mean of -ln P(outcome) over the samples; 0 for none.
double wdl_log_loss(const WdlModel* model, const std::vector<WdlSample>& samples, int variable);

// Predicted (the mean of the model's) and observed win, draw and loss rates
// of the samples within a bin.
struct WdlBin {
  int low, high; // bounds, both in the bin
  int count;
  double predicted[3]; // win, draw, loss
  double observed[3];
  double log_loss;
};

// Bins of the samples' value in centipawns (from losing to winning), or of
// their material (from bare kings up); means filled in.
std::vector<WdlBin> wdl_bins_by_value(const WdlModel* model, const std::vector<WdlSample>& samples, int variable);
std::vector<WdlBin> wdl_bins_by_material(const WdlModel* model, const std::vector<WdlSample>& samples, int variable);
// W + D / 2 of a bin's rates.
inline double wdl_bin_score(const double* rates) { return rates[0] + rates[1] / 2.0; }
