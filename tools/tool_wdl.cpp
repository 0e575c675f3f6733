// vorn-tool wdl: fits the win, draw and loss model to games whose moves
// carry the searched values (as vorn-match writes them), or checks the
// built-in model against such games.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "book/pgn.h"
#include "tools/tools.h"
#include "tools/wdl_fit.h"

// Reads the games of the input files into one of two sample sets, by their Round, then either fits
// models to the first set or measures the built-in one. read_games fills a WdlSets, which the
// later steps only read; they choose the variable, print the model as C++ and lay out the tables.
// The held-out set takes no part in a fit, so its figures show how a fitted model does on games it
// has not seen.
void tool_wdl_details(std::FILE* out) {
  std::fprintf(out,
               "  fit    the model of the most likely coefficients, printed as C++ for src/eval/wdl.cpp,\n"
               "         with its calibration tables\n"
               "  check  the built-in model's calibration tables on the games\n"
               "  --hold-out-after R  games whose Round is above R are kept out of the fit and\n"
               "                      reported apart (games without a numeric Round are fitted)\n"
               "  --by material|move  the model printed with its tables (default material, the\n"
               "                      engine's; the log-loss of every variable is printed)\n"
               "Each move's comment gives the value of the search before it, for the mover:\n"
               "\"+0.35/12 0.21s\" in pawns. Mates, tablebase results and moves without a value\n"
               "(an opening line's) are left out; every other position counts, long games too.\n"
               "Log-loss is the mean of -ln P(result) over the positions.\n");
}

namespace {

int wdl_usage() {
  std::fprintf(stderr, "usage: wdl fit|check GAMES.pgn... [--hold-out-after R] [--by material|move]\n");
  tool_wdl_details(stderr);
  return 2;
}

struct WdlSets {
  std::vector<WdlSample> fit;
  std::vector<WdlSample> held_out;
  WdlTally fit_tally;
  WdlTally held_out_tally;
};

// Appends to the sets, so they must start empty. The first file that can't be opened or read ends
// the whole run.
bool read_games(const char* name, const std::vector<const char*>& inputs, long hold_out_after, WdlSets* sets) {
  static PgnReader reader;
  static PgnGame game;
  for (const char* input : inputs) {
    std::FILE* file = std::fopen(input, "rb");
    if (file == nullptr) {
      std::fprintf(stderr, "%s: cannot read %s: %s\n", name, input, std::strerror(errno));
      return false;
    }
    pgn_reader_init(&reader, file);
    reader.decode_set_up = true;
    while (pgn_read_game(&reader, &game, PGN_MAX_PLIES)) {
      if (game.warning[0] != '\0') {
        std::fprintf(stderr, "%s:%d: warning: %s; the moves before it are taken\n", input, game.warning_line,
                     game.warning);
      }
      char* end = nullptr;
      const char* round = pgn_tag_value(&game, "Round");
      const long number = std::strtol(round, &end, 10);
      // Held out only when the whole tag is a number above R: with R = 10, Round 11 is held out,
      // while 10, "3.1" and "?" are fitted. A negative R, the default, holds out nothing.
      const bool held = hold_out_after >= 0 && end != round && *end == '\0' && number > hold_out_after;
      wdl_samples_from_game(&game, held ? &sets->held_out : &sets->fit,
                            held ? &sets->held_out_tally : &sets->fit_tally);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
      std::fprintf(stderr, "%s: error reading %s: %s\n", name, input, std::strerror(errno));
      return false;
    }
  }
  return true;
}

void print_tally(const char* name, const WdlTally* tally) {
  std::printf(
      "%s: %d games, %d positions; left out: %d games without a result, %d mate or tablebase values, "
      "%d moves without a value\n",
      name, tally->games, tally->taken, tally->no_result, tally->mates, tally->unvalued);
}

// Writes an initializer to paste into the source, centres first and then scales, which must be the
// order of WdlModel's members. The coefficients are rounded to three decimals here, while the
// tables that follow are worked out with the unrounded model.
void print_model(const WdlModel* model, const char* variable, const std::string& command) {
  std::printf("\n// Fitted by %s\n", command.c_str());
  std::printf("// (curves by %s)\n", variable);
  std::printf("const WdlModel WDL_MODEL = {{");
  for (int i = 0; i < WDL_TERMS; i++) std::printf("%s%.3f", i > 0 ? ", " : "", model->centre[i]);
  std::printf("}, {");
  for (int i = 0; i < WDL_TERMS; i++) std::printf("%s%.3f", i > 0 ? ", " : "", model->scale[i]);
  std::printf("}};\n");
}

// A bin reaching -10000 or 10000 is shown as open at that end: -10000 to -600 prints as "..-600".
// The text is built first so that one width, 11, lines up all three forms.
void print_range(const WdlBin* bin) {
  char text[32];
  if (bin->low <= -10000) {
    std::snprintf(text, sizeof text, "..%d", bin->high);
  } else if (bin->high >= 10000) {
    std::snprintf(text, sizeof text, "%d..", bin->low);
  } else {
    std::snprintf(text, sizeof text, "%d..%d", bin->low, bin->high);
  }
  std::printf("| %11s ", text);
}

// Takes fractions in the order win, draw, loss: 0.4, 0.35 and 0.25 print as 40.0, 35.0 and 25.0.
void print_rates(const double* rates) {
  std::printf("| %5.1f %5.1f %5.1f ", 100.0 * rates[0], 100.0 * rates[1], 100.0 * rates[2]);
}

// The variable must be the one the model was fitted by, as the two go together into the binning.
void print_value_table(const char* title, const WdlModel* model, const std::vector<WdlSample>& samples, int variable) {
  std::printf("\n%s, by value (centipawns for the mover); W D L in %%:\n", title);
  std::printf(
      "|  value (cp) | positions |  predicted W D L  |   observed W D L  | score pred | score obs |  diff  |\n");
  std::printf(
      "|-------------|-----------|-------------------|-------------------|------------|-----------|--------|\n");
  double worst = 0.0;
  for (const WdlBin& bin : wdl_bins_by_value(model, samples, variable)) {
    const double predicted = wdl_bin_score(bin.predicted), observed = wdl_bin_score(bin.observed);
    print_range(&bin);
    std::printf("| %9d ", bin.count);
    print_rates(bin.predicted);
    print_rates(bin.observed);
    std::printf("|   %.3f    |   %.3f   | %+.3f |\n", predicted, observed, predicted - observed);
    // Small bins are printed but don't count here, as chance alone can move them far: 0.080 off in
    // 150 positions is passed over, 0.030 off in 500 counts. Without a bin of 200 the figure
    // printed is 0.000.
    if (bin.count >= 200 && std::fabs(predicted - observed) > worst) worst = std::fabs(predicted - observed);
  }
  std::printf("Largest |diff| in a bin of at least 200 positions: %.3f\n", worst);
}

void print_material_table(const char* title, const WdlModel* model, const std::vector<WdlSample>& samples,
                          int variable) {
  std::printf("\n%s, by material (pawns 1, minor pieces 3, rooks 5, queens 9; both sides):\n", title);
  std::printf("| material | positions |  predicted W D L  |   observed W D L  | log-loss |\n");
  std::printf("|----------|-----------|-------------------|-------------------|----------|\n");
  for (const WdlBin& bin : wdl_bins_by_material(model, samples, variable)) {
    std::printf("| %3d..%-3d ", bin.low, bin.high);
    std::printf("| %9d ", bin.count);
    print_rates(bin.predicted);
    print_rates(bin.observed);
    std::printf("|  %.4f  |\n", bin.log_loss);
  }
}

// Titles and held-out tables go by the samples, not the games: held-out games that gave no sample
// leave "All games" and no second table.
void print_tables(const WdlModel* model, int variable, const WdlSets* sets) {
  print_value_table(sets->held_out.empty() ? "All games" : "Fit set", model, sets->fit, variable);
  if (!sets->held_out.empty()) print_value_table("Held out", model, sets->held_out, variable);
  print_material_table(sets->held_out.empty() ? "All games" : "Fit set", model, sets->fit, variable);
  if (!sets->held_out.empty()) print_material_table("Held out", model, sets->held_out, variable);
}

bool has_every_outcome(const std::vector<WdlSample>& samples) {
  bool seen[3] = {false, false, false};
  // Outcomes run from -1 to 1; adding 1 makes them indexes, and a value outside that range would
  // write past the array.
  for (const WdlSample& sample : samples) seen[sample.outcome + 1] = true;
  return seen[0] && seen[1] && seen[2];
}

int wdl_fit_command(const WdlSets* sets, int shown, const std::string& command) {
  if (!has_every_outcome(sets->fit)) {
    std::fprintf(stderr, "wdl fit: the games need positions won, drawn and lost with values in their comments\n");
    return 1;
  }
  // Material has to come before move: best starts as material, and its log-loss is read when move
  // is compared.
  const int variables[] = {WDL_BY_NONE, WDL_BY_MATERIAL, WDL_BY_MOVE};
  // Indexed by the variable itself, so the three WDL_BY_ values must be 0, 1 and 2 in some order.
  WdlFit fits[3];
  int best = WDL_BY_MATERIAL;
  std::printf("\nLog-loss by the curves' variable (%d coefficients per curve%s):\n", (int)WDL_TERMS,
              sets->held_out.empty() ? "" : "; fit set, held out");
  for (int variable : variables) {
    // Without a variable each curve gets a single term; this fit is the baseline that shows what
    // material or move number gains.
    fits[variable] = wdl_fit(sets->fit, variable, variable == WDL_BY_NONE ? 1 : WDL_TERMS);
    std::printf("  %-12s %.5f", wdl_variable_name(variable), fits[variable].log_loss);
    if (!sets->held_out.empty()) std::printf("  %.5f", wdl_log_loss(&fits[variable].model, sets->held_out, variable));
    std::printf("%s\n", fits[variable].converged ? "" : "  (not converged)");
    // Judged on the fit set alone, and a tie keeps material. The outcome is only reported: the
    // model printed is the one --by asked for.
    if (variable != WDL_BY_NONE && fits[variable].log_loss < fits[best].log_loss) best = variable;
  }
  std::printf("Lower log-loss on the fit set: %s\n", wdl_variable_name(best));
  // The engine knows the material of every position it searches; a move
  // number is only as good as the counter a GUI sends.
  if (shown == WDL_BY_MOVE) std::printf("The engine's model takes material: this one is for comparison only.\n");
  print_model(&fits[shown].model, wdl_variable_name(shown), command);
  print_tables(&fits[shown].model, shown, sets);
  return 0;
}

} // namespace

// wdl fit|check GAMES.pgn... [--hold-out-after R] [--by material|move]
int tool_wdl(Engine*, int argc, char** argv) {
  if (argc < 3) return wdl_usage();
  const bool fit = std::strcmp(argv[1], "fit") == 0;
  if (!fit && std::strcmp(argv[1], "check") != 0) return wdl_usage();
  std::string command = "vorn-tool wdl";
  // Rebuilt from the arguments to be printed above the model, which then records the games and
  // options it came from.
  for (int i = 1; i < argc; i++) command += std::string(" ") + argv[i];
  std::vector<const char*> inputs;
  // -1 stands for no hold-out, which is why a negative round is refused below; 0 is allowed and
  // holds out every game whose Round is a whole number above 0.
  long hold_out_after = -1;
  int shown = WDL_BY_MATERIAL;
  for (int i = 2; i < argc; i++) {
    if (std::strcmp(argv[i], "--hold-out-after") == 0 && i + 1 < argc) {
      char* end = nullptr;
      hold_out_after = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || hold_out_after < 0) {
        std::fprintf(stderr, "wdl %s: --hold-out-after takes a round number, not \"%s\"\n", argv[1], argv[i]);
        return 2;
      }
    } else if (std::strcmp(argv[i], "--by") == 0 && i + 1 < argc && fit) {
      i++;
      if (std::strcmp(argv[i], "material") == 0) {
        shown = WDL_BY_MATERIAL;
      } else if (std::strcmp(argv[i], "move") == 0) {
        shown = WDL_BY_MOVE;
      } else {
        std::fprintf(stderr, "wdl fit: --by takes material or move, not \"%s\"\n", argv[i]);
        return 2;
      }
    } else if (argv[i][0] == '-') {
      // Also reached by --by with check, and by an option that lacks its value.
      return wdl_usage();
    } else {
      inputs.push_back(argv[i]);
    }
  }
  if (inputs.empty()) return wdl_usage();
  static WdlSets sets;
  // The sets are static and read_games appends, so a second call would otherwise add to the games
  // of the first.
  sets = WdlSets{};
  const char* name = fit ? "wdl fit" : "wdl check";
  if (!read_games(name, inputs, hold_out_after, &sets)) return 1;
  print_tally(sets.held_out_tally.games > 0 ? "Fit set" : "Games", &sets.fit_tally);
  if (sets.held_out_tally.games > 0) print_tally("Held out", &sets.held_out_tally);
  if (sets.fit.empty()) {
    std::fprintf(stderr, "%s: no position with a value in %s%s\n", name, inputs[0],
                 inputs.size() > 1 ? " and the rest" : "");
    return 1;
  }
  if (fit) return wdl_fit_command(&sets, shown, command);
  // The built-in model goes by material, so check has no choice of variable.
  std::printf("\nBuilt-in model: log-loss %.5f", wdl_log_loss(&WDL_MODEL, sets.fit, WDL_BY_MATERIAL));
  if (!sets.held_out.empty()) std::printf(", held out %.5f", wdl_log_loss(&WDL_MODEL, sets.held_out, WDL_BY_MATERIAL));
  std::printf("\n");
  print_tables(&WDL_MODEL, WDL_BY_MATERIAL, &sets);
  return 0;
}
