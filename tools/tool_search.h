// What the tools that run searches share: the limits from the command line,
// one search of a position, the SAN of a line, and the progress line.
#pragma once

#include <cstdint>
#include <string>

#include "board/board.h"
#include "board/move.h"
#include "search/search.h"
#include "shell/engine.h"

enum {
  TOOL_DEFAULT_MOVE_TIME_MS = 1000, // when no limit is given
  TOOL_MOVE_TIME_MAX_MS = 86400000,
};

// Any of the limits may be given; the first one reached ends a search. 0 is absent.
struct ToolLimits {
  int depth;
  int move_time_ms;
  uint64_t nodes;
  int threads;
};

struct ToolSearchResult {
  Move best_move;      // MOVE_NONE when the position has no legal move
  int value;           // from the side to move's point of view
  int depth;           // of the best line
  Move pv[MAX_HEIGHT]; // zero-ended, begins with best_move
  double seconds;
  uint64_t nodes;
};

void tool_limits_init(ToolLimits* limits);
// Reads the limit option at argv[*index] and its value, moving *index onto
// the value. 1: read; 0: not a limit option; -1: a bad value, reported on
// standard error under the command's name.
int tool_parse_limit(const char* command, int argc, char** argv, int* index, ToolLimits* limits);
// "depth 12", "movetime 500 ms, 2 threads": the limits in words.
std::string tool_limits_text(const ToolLimits* limits);

// Before a run of searches: the threads, no book, no protocol output (the
// engine's sink is kept in saved), no reading of standard input.
// tool_search_end undoes the thread count and gives the sink back.
void tool_search_begin(Engine* engine, const ToolLimits* limits, Sink* saved);
void tool_search_end(Engine* engine, const Sink* saved);
// Forgets what earlier searches left in the table and the ordering tables:
// each game or position is then analysed as if alone, by any engine.
void tool_search_forget(Engine* engine);
// Searches the board (its key history included, for repetitions) within the
// limits; a position with one legal move is searched within them too.
void tool_search(Engine* engine, const Board* board, const ToolLimits* limits, ToolSearchResult* result);
// The legal move alone, to the depth: its value beside the best move's from
// a search to that depth, from the same table.
void tool_search_move(Engine* engine, const Board* board, Move move, int depth, ToolSearchResult* result);

// "+1.25", "-0.40", "+M3" (the side mates in 3 moves), "-M2" (the other side
// mates in 2), whichever side is to move: a value written from one side's view.
void tool_value_text(int value, char* text, int text_size);

// The line in SAN from the board's position, with move numbers ("12. Nf3 Nc6
// 13. d4", or "12... Nc6 13. d4" for black to move; ply is the position's
// ply from the game's start), up to max_plies or the first move that is not
// legal. The board is as before on return.
std::string tool_line_san(Board* board, const Move* line, int max_plies, int ply);

// A line on standard error that rewrites itself, shown only when standard
// error is a terminal. Messages printed meanwhile clear it first.
struct ToolProgress {
  bool shown;   // standard error is a terminal
  int width;    // characters of the line on screen now
  double start; // seconds, now_real
};

void progress_init(ToolProgress* progress);
void progress_show(ToolProgress* progress, const char* format, ...) __attribute__((format(printf, 2, 3)));
void progress_clear(ToolProgress* progress);
// "3m20s left" at the pace so far; "" before anything is done.
void progress_time_left(const ToolProgress* progress, double done, double total, char* text, int text_size);
