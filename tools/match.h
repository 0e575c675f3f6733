// vorn-match: games between two UCI engines, the clocks kept as a GUI keeps
// them, every move checked with the engine's own board code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/move.h"

// An engine process over pipes (match_process_posix.cpp).
struct MatchProcess {
  long long pid = -1;  // -1 when none runs
  int input = -1;      // the engine's standard input
  int output = -1;     // its standard output
  std::string pending; // bytes read but not yet returned as lines
};

enum { MATCH_READ_LINE = 1, MATCH_READ_TIMEOUT = 0, MATCH_READ_CLOSED = -1 };

bool match_process_start(MatchProcess* process, const std::string& path);
bool match_process_write_line(MatchProcess* process, const std::string& line);
// MATCH_READ_LINE with the line (no newline, no CR), or a timeout or the end of output.
int match_process_read_line(MatchProcess* process, std::string* line, int timeout_ms);
// Asks the engine to quit, and kills it when it does not.
void match_process_stop(MatchProcess* process);

// One side of the match as given on the command line.
struct MatchEngineSetup {
  std::string path;
  std::string name;                 // for the PGN; "" takes the engine's "id name"
  std::vector<std::string> options; // "Name=Value"
};

struct MatchEngine {
  const MatchEngineSetup* setup = nullptr;
  MatchProcess process;
  std::string id_name;
  bool ready = false; // past "readyok"; false after a hang or a crash
};

// Starts the engine and gives it its options; false with the reason.
bool match_engine_open(MatchEngine* engine, const MatchEngineSetup* setup, std::string* error);
void match_engine_close(MatchEngine* engine);
// "ucinewgame" and "isready"; restarts an engine that hung or ended.
bool match_engine_new_game(MatchEngine* engine, std::string* error);

struct MatchOpening {
  std::string eco;
  std::string name;
  std::string fen;         // the start position; empty for the standard one
  std::vector<Move> moves; // from the start position
};

struct MatchSettings {
  double base_ms;           // each clock at the start
  double increment_ms;      // added after every move made in time
  int max_plies;            // adjudicated a draw beyond this
  std::string time_control; // for the PGN, "seconds+increment"
};

enum MatchEnd {
  END_MATE,
  END_STALEMATE,
  END_FIFTY_MOVES,
  END_REPETITION,
  END_MATERIAL,
  END_PLY_CAP,
  END_TIME,
  END_ILLEGAL,
  END_DISCONNECT,
  END_KINDS
};

struct MatchGame {
  int round = 0;  // 1-based
  int result = 0; // from white: 1 win, 0 draw, -1 loss
  int end = END_PLY_CAP;
  int loser = -1;           // colour that lost on time, by an illegal move or a crash; -1 otherwise
  std::string illegal_text; // what the loser sent, for an illegal move
  std::vector<Move> moves;  // the opening's and the engines'
  // Beside each engine's move, its value, depth and time ("+0.35/12 0.21s"); "" for the opening's moves.
  std::vector<std::string> comments;
  double used_ms[2] = {0, 0};
  int engine_moves[2] = {0, 0};
  double lowest_clock_ms[2] = {1e300, 1e300}; // each side's clock when asked for a move
  // The largest share of its clock one answered move took, that share with one
  // increment taken off the move's time first, and by the engine's own count of
  // its search time, which leaves out the delays of the pipes and the machine
  // before the search starts and after it ends.
  double longest_share[2] = {0, 0};
  double longest_share_past_increment[2] = {0, 0};
  double longest_reported_share[2] = {0, 0};
  // A time loss: the clock, what the move took, and the engine's own last
  // "info ... time" figure for it (-1 if it printed none).
  double flag_clock_ms = 0, flag_used_ms = 0, flag_reported_ms = -1;
};

// The game over, from the board and the keys of every position so far
// (the current one last); END_KINDS while it goes on.
int match_board_outcome(Board* board, const std::vector<uint64_t>& keys, int max_plies, int plies);
// Plays the opening, then the engines (white first) until the game ends.
void match_play_game(MatchEngine* white, MatchEngine* black, const MatchOpening* opening, const MatchSettings* settings,
                     MatchGame* game);
// The game in PGN, SAN moves from the start position, one blank line after it.
std::string match_pgn_text(const MatchGame* game, const MatchOpening* opening, const std::string& white,
                           const std::string& black, const MatchSettings* settings, const std::string& date);
const char* match_end_text(int end);

// Lines of plies_min to plies_max plies from tab-separated "eco name pgn"
// files, one per final position, and the positions of .epd files (a FEN a
// line, anything after " ;" ignored) as they come; false after a message
// naming the file.
bool match_read_openings(const std::vector<std::string>& files, int plies_min, int plies_max,
                         std::vector<MatchOpening>* openings);

// Elo difference of a score and its 95 % error bar, from the game results.
struct MatchElo {
  double difference;
  double error; // half the width of the interval; infinite at a score of 0 or 1
};
MatchElo match_elo(int wins, int draws, int losses);
