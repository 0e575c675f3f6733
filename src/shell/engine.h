// One engine: everything an instance changes after start-up, made and freed
// by its own functions. A program may hold several; each reads its commands
// from its own input and writes every line it prints to its own sink.
#pragma once

#include <cstddef>

#include "base/util.h"
#include "board/board.h"
#include "book/book.h"
#include "search/search.h"

enum { OPTION_COUNT = 45 };

// Where an engine reads its commands: one line without its newline (false at
// the end of input; a line longer than the buffer minus one arrives in
// pieces, whole false for all but the last), and whether one is waiting.
struct EngineInput {
  bool (*read_line)(void* context, char* buffer, int size, bool* whole);
  bool (*ready)(void* context);
  void* context;
};

struct UciState {
  bool init_done;     // the one-time preparation has run
  bool searching;     // a go command is being executed
  bool hold_bestmove; // keep the best move of a search that ends by itself
  bool bestmove_held; // a finished search's best move waits for "stop" or "ponderhit"
  bool table_told;    // the kind of memory the table got has been told since it was made
  bool quit;          // "quit" or the end of input: the engine takes no more commands
};

struct Engine {
  Sink out;
  EngineInput in;
  UciState state;
  char* option_values[OPTION_COUNT]; // by row of the option table, heap copies
  Board board;                       // the current position
  Board scratch;                     // a FEN read aside: a bad one leaves the position whole
  BookState book;
  Search* search;
  SearchRequest request;
  SearchResult result; // of the last search, printed when its best move was held
  // The lines read between searches take any length: a game of thousands of
  // plies is one "position" line. Their buffer grows to the longest and stays.
  char* idle_line;
  size_t idle_line_capacity;
  char empty_line[1]; // what a line too long for the memory is read as
  int line_depth;     // lines being executed: one, the go line, while its search reads
};

// The process-wide tables built once at start-up, read-only afterwards.
// Every program that makes engines calls it first; calls after the first do nothing.
void engine_build_tables();
// An engine with the default options and the start position; null when the
// memory cannot be had. in may be null: no input (tools, the bench, tests).
Engine* engine_new(const Sink* out, const EngineInput* in);
void engine_free(Engine* engine);
// Reads and executes commands until "quit" or the end of the input.
void engine_run(Engine* engine);
// The stand-alone program's input: standard input.
EngineInput engine_stdin_input();
