// vorn-match: a match between two UCI engines from varied opening lines, each
// line played twice with the colours swapped; the result from engine A's side.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/tables.h"
#include "shell/uci.h"
#include "tools/match.h"

namespace {

// Plays a match on several threads and reports it from engine A's side. The main thread parses the
// arguments, picks the opening lines and starts each engine once for its name, all before any game
// thread runs. The threads then claim game numbers from a shared counter, play without holding the
// lock, and take it again to tally, print and append the PGN. The game number alone fixes both the
// line and the colours. The summary is read without the lock, because it comes after every thread
// has been joined.
enum {
  DEFAULT_LINES = 100,
  DEFAULT_PLIES_MIN = 4,
  DEFAULT_PLIES_MAX = 8,
  DEFAULT_MAX_PLIES = 600,
  MAX_CONCURRENCY = 64
};

// Filled by read_arguments and afterwards only read; the game threads reach it through a const
// pointer, so it needs no lock.
struct MatchConfig {
  MatchEngineSetup engine[2]; // A and B
  MatchSettings settings;
  std::vector<std::string> opening_files;
  int lines, plies_min, plies_max, concurrency;
  std::string pgn_path; // "" writes none
};

// Totals from engine A's side, per engine index where it says so.
struct MatchTally {
  // Their sum is the number of games tallied, which print_summary relies on.
  int wins, draws, losses;
  int time_losses[2], illegal_moves[2], disconnects[2];
  int ends[END_KINDS];
  double used_ms[2];
  int engine_moves[2];
  double lowest_clock_ms[2]; // 0 until a game is tallied
  // Fractions, where 0.25 is a quarter; print_summary multiplies them by 100.
  double longest_share[2], longest_share_past_increment[2], longest_reported_share[2];
};

// What the game threads share; everything else is their own.
struct MatchShared {
  const MatchConfig* config;
  const std::vector<MatchOpening>* openings;
  std::string names[2];
  std::string date;
  // Null when no PGN was asked for. The threads write to it only while holding the lock, so the
  // texts of two games cannot mix.
  std::FILE* pgn;
  std::mutex lock; // guards everything below
  // Zero-based number of the next game to hand out. It is read and advanced under one lock, so no
  // two threads get the same game.
  int next_game;
  int games_done;
  bool failed; // an engine would not restart, or the PGN could not be written
  MatchTally tally;
};

// Returns the exit status for bad arguments, so that main can pass it straight on.
int match_usage() {
  std::fprintf(
      stderr,
      "usage: vorn-match --a ENGINE --b ENGINE --tc SECONDS+INCREMENT [options] OPENINGS.tsv|POSITIONS.epd...\n"
      "  --a-option NAME=VALUE, --b-option NAME=VALUE  a setoption for one engine (repeatable)\n"
      "  --option NAME=VALUE      a setoption for both\n"
      "  --a-name NAME, --b-name NAME  names in the PGN (default: the engine's id name, A or B)\n"
      "  --lines N                opening lines, each played twice (default %d)\n"
      "  --plies MIN-MAX          plies of the lines chosen (default %d-%d)\n"
      "  --max-plies N            a game this long is a draw (default %d)\n"
      "  --concurrency N          games at the same time (default 1)\n"
      "  --pgn FILE               append the games to FILE\n"
      "Opening files: tab-separated eco, name and SAN moves, one line each after a header.\n",
      DEFAULT_LINES, DEFAULT_PLIES_MIN, DEFAULT_PLIES_MAX, DEFAULT_MAX_PLIES);
  return 2;
}

// Accepts a whole decimal number within low to high and nothing after it; *value keeps its old
// content on failure. The range is checked on the long, before the narrowing to int could change
// the number.
bool read_count(const char* text, int low, int high, int* value) {
  char* end = nullptr;
  long number = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || number < low || number > high) return false;
  *value = static_cast<int>(number);
  return true;
}

// "1+0.01": seconds and increment in seconds.
bool read_time_control(const char* text, MatchSettings* settings) {
  char* end = nullptr;
  double base = std::strtod(text, &end);
  if (end == text || *end != '+') return false;
  const char* rest = end + 1;
  double increment = std::strtod(rest, &end);
  // The negated comparisons also turn away NaN, which strtod accepts as text and which would pass
  // a plain "base <= 0" test. The upper bounds turn away infinity.
  if (end == rest || *end != '\0' || !(base > 0) || !(increment >= 0) || base > 1e6 || increment > 1e4) return false;
  // "1+0.01" gives base_ms 1000 and increment_ms 10.
  settings->base_ms = base * 1000.0;
  settings->increment_ms = increment * 1000.0;
  // The text is kept as typed, for the summary.
  settings->time_control = text;
  return true;
}

// False after a message on standard error.
bool read_arguments(int argc, char** argv, MatchConfig* config) {
  config->lines = DEFAULT_LINES;
  config->plies_min = DEFAULT_PLIES_MIN;
  config->plies_max = DEFAULT_PLIES_MAX;
  config->concurrency = 1;
  config->settings.max_plies = DEFAULT_MAX_PLIES;
  // Marks --tc as not given. read_time_control stores only positive bases, so a negative value at
  // the end means that the option was missing.
  config->settings.base_ms = -1;
  // Shared options are held back until all arguments are read, so their place on the command line
  // does not matter.
  std::vector<std::string> both;
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    // Only a double dash makes an option; an argument with a single dash is taken as an opening
    // file.
    if (arg.compare(0, 2, "--") != 0) {
      config->opening_files.push_back(arg);
      continue;
    }
    // Every option takes a value, so one check here serves them all. The next argument is taken as
    // the value even if it starts with dashes itself.
    if (i + 1 >= argc) {
      std::fprintf(stderr, "vorn-match: %s needs a value\n", arg.c_str());
      return false;
    }
    const char* value = argv[++i];
    bool ok = true;
    // The comparison doubles as the engine index: "--a" gives false, index 0, and "--b" gives
    // true, index 1. The name and option branches work the same way.
    if (arg == "--a" || arg == "--b") config->engine[arg == "--b"].path = value;
    else if (arg == "--a-name" || arg == "--b-name") config->engine[arg == "--b-name"].name = value;
    else if (arg == "--a-option" || arg == "--b-option") config->engine[arg == "--b-option"].options.push_back(value);
    else if (arg == "--option") both.push_back(value);
    else if (arg == "--tc") ok = read_time_control(value, &config->settings);
    else if (arg == "--lines") ok = read_count(value, 1, 1000000, &config->lines);
    else if (arg == "--max-plies") ok = read_count(value, 1, KEY_HISTORY_LIMIT / 2, &config->settings.max_plies);
    else if (arg == "--concurrency") ok = read_count(value, 1, MAX_CONCURRENCY, &config->concurrency);
    else if (arg == "--pgn") config->pgn_path = value;
    else if (arg == "--plies") {
      const char* dash = std::strchr(value, '-');
      // "4-8" is split into "4" and "8". The minimum must be read first, since it is the lower
      // limit for the maximum: "8-4" fails because 4 is below 8.
      ok = dash != nullptr && read_count(std::string(value, dash).c_str(), 1, 200, &config->plies_min) &&
           read_count(dash + 1, config->plies_min, 200, &config->plies_max);
    } else {
      std::fprintf(stderr, "vorn-match: unknown option %s\n", arg.c_str());
      return false;
    }
    if (!ok) {
      std::fprintf(stderr, "vorn-match: bad value \"%s\" for %s\n", value, arg.c_str());
      return false;
    }
  }
  if (config->engine[0].path.empty() || config->engine[1].path.empty() || config->settings.base_ms < 0 ||
      config->opening_files.empty()) {
    std::fprintf(stderr, "vorn-match: --a, --b, --tc and at least one openings file are needed\n");
    return false;
  }
  // Shared options first, so that one engine's own can override them.
  for (MatchEngineSetup& setup : config->engine) setup.options.insert(setup.options.begin(), both.begin(), both.end());
  return true;
}

void tally_game(MatchTally* tally, const MatchGame* game, int a_colour) {
  // game->result is positive when White won, so the sign is turned when A had Black: a negative
  // result with A as Black counts as a win for A.
  const int score = a_colour == WHITE ? game->result : -game->result;
  if (score > 0) tally->wins++;
  else if (score < 0) tally->losses++;
  else tally->draws++;
  tally->ends[game->end]++;
  // The loser is a colour, or negative when the game has none. It is turned into an engine index
  // here, because the colours swap from game to game while the totals stay with the engine.
  if (game->loser >= 0) {
    const int engine = game->loser == a_colour ? 0 : 1;
    if (game->end == END_TIME) tally->time_losses[engine]++;
    if (game->end == END_ILLEGAL) tally->illegal_moves[engine]++;
    if (game->end == END_DISCONNECT) tally->disconnects[engine]++;
  }
  for (int colour = WHITE; colour <= BLACK; colour++) {
    const int engine = colour == a_colour ? 0 : 1;
    tally->used_ms[engine] += game->used_ms[colour];
    tally->engine_moves[engine] += game->engine_moves[colour];
    // A stored 0 means no clock yet, so the first figure is taken whatever its size; after that
    // only a lower one replaces it, as 250 does 400. A side with no moves counted is left out.
    if (game->engine_moves[colour] > 0 &&
        (tally->lowest_clock_ms[engine] == 0 || game->lowest_clock_ms[colour] < tally->lowest_clock_ms[engine])) {
      tally->lowest_clock_ms[engine] = game->lowest_clock_ms[colour];
    }
    if (game->longest_share[colour] > tally->longest_share[engine]) {
      tally->longest_share[engine] = game->longest_share[colour];
    }
    if (game->longest_share_past_increment[colour] > tally->longest_share_past_increment[engine]) {
      tally->longest_share_past_increment[engine] = game->longest_share_past_increment[colour];
    }
    if (game->longest_reported_share[colour] > tally->longest_reported_share[engine]) {
      tally->longest_reported_share[engine] = game->longest_reported_share[colour];
    }
  }
}

// One thread's games: its own pair of engines, kept from game to game.
void match_worker(MatchShared* shared) {
  const MatchConfig* config = shared->config;
  // A null setup marks an engine not yet opened. Each is opened for the thread's first game, and
  // later games only reset it.
  MatchEngine engines[2];
  const int games = 2 * static_cast<int>(shared->openings->size());
  for (;;) {
    int index;
    {
      // The guard lives only in this block. Held any longer, it would make the threads play one
      // after another. A failure anywhere stops new games here, while games already running are
      // finished and tallied.
      std::lock_guard<std::mutex> guard(shared->lock);
      if (shared->failed || shared->next_game >= games) break;
      index = shared->next_game++;
    }
    std::string error;
    bool ready = true;
    // Stops at the first engine that fails, so that error keeps the message of that one.
    for (int e = 0; e < 2 && ready; e++) {
      ready = engines[e].setup != nullptr ? match_engine_new_game(&engines[e], &error)
                                          : match_engine_open(&engines[e], &config->engine[e], &error);
    }
    if (!ready) {
      std::lock_guard<std::mutex> guard(shared->lock);
      std::fprintf(stderr, "vorn-match: %s\n", error.c_str());
      shared->failed = true;
      break;
    }
    // The line's first game has A as white, its second B.
    const MatchOpening* opening = &(*shared->openings)[index / 2];
    const int a_colour = index % 2 == 0 ? WHITE : BLACK;
    MatchEngine* white = &engines[a_colour == WHITE ? 0 : 1];
    MatchEngine* black = &engines[a_colour == WHITE ? 1 : 0];
    MatchGame game;
    game.round = index + 1;
    // Runs without the lock, working on this thread's engines and its own game record.
    match_play_game(white, black, opening, &config->settings, &game);

    // Held to the end of the round, so that the running score printed with a game includes that
    // game and no later one. Games are printed and saved in the order they finish, which need not
    // be the order of their numbers.
    std::lock_guard<std::mutex> guard(shared->lock);
    MatchTally* tally = &shared->tally;
    tally_game(tally, &game, a_colour);
    shared->games_done++;
    const std::string& white_name = shared->names[a_colour == WHITE ? 0 : 1];
    const std::string& black_name = shared->names[a_colour == WHITE ? 1 : 0];
    std::printf("game %d/%d %s: %s - %s %s (%s, %zu plies)  A +%d =%d -%d\n", game.round, games, opening->eco.c_str(),
                white_name.c_str(), black_name.c_str(),
                game.result > 0   ? "1-0"
                : game.result < 0 ? "0-1"
                                  : "1/2",
                match_end_text(game.end), game.moves.size(), tally->wins, tally->draws, tally->losses);
    std::fflush(stdout);
    if (shared->pgn != nullptr) {
      std::string text = match_pgn_text(&game, opening, white_name, black_name, &config->settings, shared->date);
      // Flushing after each game makes a write error show at that game rather than when the file
      // is closed.
      if (std::fputs(text.c_str(), shared->pgn) < 0 || std::fflush(shared->pgn) != 0) {
        std::fprintf(stderr, "vorn-match: %s: cannot write: %s\n", config->pgn_path.c_str(), std::strerror(errno));
        // There is no break here: the next pass of the loop sees the flag and ends this thread
        // like the others.
        shared->failed = true;
      }
    }
  }
  // Each way out of the loop leads here, also after a failed start, when one or both engines may
  // never have been opened.
  for (MatchEngine& engine : engines) {
    if (engine.setup != nullptr) match_engine_close(&engine);
  }
}

void print_summary(const MatchShared* shared) {
  const MatchTally* t = &shared->tally;
  const int games = t->wins + t->draws + t->losses;
  std::printf("\nA: %s\nB: %s\ntime control %s, %d games\n", shared->names[0].c_str(), shared->names[1].c_str(),
              shared->config->settings.time_control.c_str(), games);
  // Without a game, the score below would divide by zero.
  if (games == 0) return;
  MatchElo elo = match_elo(t->wins, t->draws, t->losses);
  // A draw counts half: 10 wins, 5 draws and 5 losses give 12.5 of 20, or 62.5 %.
  std::printf("A: %d wins, %d draws, %d losses, score %.1f %%\n", t->wins, t->draws, t->losses,
              100.0 * (t->wins + 0.5 * t->draws) / games);
  // The error can come back infinite or undefined, and is then put in words instead of a number.
  if (std::isfinite(elo.error)) {
    std::printf("Elo difference (A - B): %+.1f +/- %.1f (95 %%)\n", elo.difference, elo.error);
  } else {
    std::printf("Elo difference (A - B): %+.1f, error bar unbounded\n", elo.difference);
  }
  std::printf("time losses: A %d, B %d\nillegal moves: A %d, B %d\ndisconnects or hangs: A %d, B %d\n",
              t->time_losses[0], t->time_losses[1], t->illegal_moves[0], t->illegal_moves[1], t->disconnects[0],
              t->disconnects[1]);
  for (int e = 0; e < 2; e++) {
    std::printf("%s: %.1f ms a move on average, lowest clock when asked for a move %.1f ms\n", e == 0 ? "A" : "B",
                t->engine_moves[e] > 0 ? t->used_ms[e] / t->engine_moves[e] : 0.0, t->lowest_clock_ms[e]);
  }
  // What one move may take is bounded by a share of the clock plus the increment.
  for (int e = 0; e < 2; e++) {
    std::printf("%s: longest move %.1f %% of the clock, %.1f %% past one increment, %.1f %% by its own count\n",
                e == 0 ? "A" : "B", 100.0 * t->longest_share[e], 100.0 * t->longest_share_past_increment[e],
                100.0 * t->longest_reported_share[e]);
  }
  std::printf("endings:");
  for (int end = 0; end < END_KINDS; end++) {
    if (t->ends[end] > 0) std::printf(" %s %d;", match_end_text(end), t->ends[end]);
  }
  std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
  static MatchConfig config;
  if (!read_arguments(argc, argv, &config)) return match_usage();
  // Done once on the main thread, before the openings are read and any game thread starts.
  engine_build_tables();

  std::vector<MatchOpening> all;
  if (!match_read_openings(config.opening_files, config.plies_min, config.plies_max, &all)) return 1;
  // With at least as many lines as asked for, the spread below never picks one twice.
  if (static_cast<int>(all.size()) < config.lines) {
    std::fprintf(stderr, "vorn-match: only %zu distinct lines of %d to %d plies, %d asked for\n", all.size(),
                 config.plies_min, config.plies_max, config.lines);
    return 1;
  }
  // Spread over the whole list, so that every file and family has its share.
  std::vector<MatchOpening> openings;
  // With 250 lines and 100 wanted, i = 1 picks index 2 and i = 99 picks index 247. The cast makes
  // the product a size_t, as an int could overflow.
  for (int i = 0; i < config.lines; i++) openings.push_back(all[static_cast<size_t>(i) * all.size() / config.lines]);
  std::printf("%d opening lines chosen from %zu distinct ones of %d to %d plies\n", config.lines, all.size(),
              config.plies_min, config.plies_max);

  // Static storage starts the counters, the failure flag and the tally at zero; nothing below sets
  // them.
  static MatchShared shared;
  shared.config = &config;
  shared.openings = &openings;
  shared.pgn = nullptr;
  if (!config.pgn_path.empty()) {
    // Appended: games already in the file stay.
    shared.pgn = std::fopen(config.pgn_path.c_str(), "a");
    if (shared.pgn == nullptr) {
      std::fprintf(stderr, "vorn-match: %s: cannot open: %s\n", config.pgn_path.c_str(), std::strerror(errno));
      return 1;
    }
  }
  // The names come from the engines themselves unless given.
  for (int e = 0; e < 2; e++) {
    // Opened and closed before the match, so an engine that cannot start is reported before any
    // game is played.
    MatchEngine probe;
    std::string error;
    if (!match_engine_open(&probe, &config.engine[e], &error)) {
      std::fprintf(stderr, "vorn-match: %s\n", error.c_str());
      return 1;
    }
    match_engine_close(&probe);
    // A given name is used as it stands. The suffix goes only on an engine's own name, and keeps
    // the two apart when both report the same one.
    shared.names[e] =
        !config.engine[e].name.empty() ? config.engine[e].name : probe.id_name + (e == 0 ? " (A)" : " (B)");
  }
  char date[16];
  std::time_t now = std::time(nullptr);
  // The date is in UTC and taken once, so all games of a match carry the same one even past
  // midnight.
  std::strftime(date, sizeof date, "%Y.%m.%d", std::gmtime(&now));
  shared.date = date;

  std::vector<std::thread> threads;
  for (int i = 0; i < config.concurrency; i++) threads.emplace_back(match_worker, &shared);
  // The threads hold pointers to shared and, through it, to the local openings, so main must not
  // leave before they end.
  for (std::thread& thread : threads) thread.join();

  print_summary(&shared);
  // Closing can still report a write error, so its result counts towards the exit status.
  bool closed = shared.pgn == nullptr || std::fclose(shared.pgn) == 0;
  if (!closed)
    std::fprintf(stderr, "vorn-match: %s: cannot write: %s\n", config.pgn_path.c_str(), std::strerror(errno));
  if (shared.failed || !closed) {
    std::fprintf(stderr, "vorn-match: stopped after %d of %zu games\n", shared.games_done, 2 * openings.size());
    return 1;
  }
  // Output lost on the way, for instance to a full disk, also makes the run fail; ferror remembers
  // errors from earlier prints.
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
