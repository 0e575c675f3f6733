// Searches for the analysis tools, through the search's own entry point.
#include "tools/tool_search.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/platform.h"
#include "base/util.h"
#include "board/legal.h"
#include "board/makemove.h"
#include "book/pgn.h"
#include "search/threads.h"
#include "search/trans.h"
#include "shell/go.h"
#include "shell/option.h"

namespace {

// Turns the tools' command-line limits into searches and their results into text. A run puts its
// searches between tool_search_begin and tool_search_end; in between, tool_search and
// tool_search_move fill the engine's one shared request, and tool_search_run copies the outcome
// into the caller's own result. The progress functions keep their state in a ToolProgress and stay
// silent unless standard error is a terminal.
enum { PROGRESS_TEXT_SIZE = 160 };

// Asks for a digit first because strtoull would also take leading blanks and a sign, and turn "-1"
// into a huge number. Zero is refused too, since 0 in ToolLimits means no limit.
bool parse_whole(const char* text, unsigned long long max, unsigned long long* value) {
  if (text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long parsed = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || parsed < 1 || parsed > max) return false;
  *value = parsed;
  return true;
}

} // namespace

void tool_limits_init(ToolLimits* limits) {
  limits->depth = 0;
  limits->move_time_ms = 0;
  limits->nodes = 0;
  limits->threads = 1;
}

int tool_parse_limit(const char* command, int argc, char** argv, int* index, ToolLimits* limits) {
  struct LimitOption {
    const char* name;
    unsigned long long max;
  };
  // The order is that of the switch below, which goes by index. A new option needs its row, its
  // case and the loop's count raised.
  static const LimitOption options[] = {{"--depth", MAX_DEPTH - 1},
                                        {"--movetime", TOOL_MOVE_TIME_MAX_MS},
                                        {"--nodes", UINT64_MAX},
                                        {"--threads", THREADS_MAX}};
  const char* name = argv[*index];
  for (int k = 0; k < 4; k++) {
    if (std::strcmp(name, options[k].name) != 0) continue;
    unsigned long long value = 0;
    if (*index + 1 >= argc || !parse_whole(argv[*index + 1], options[k].max, &value)) {
      std::fprintf(stderr, "%s: %s needs a whole number from 1 to %llu\n", command, name, options[k].max);
      return -1;
    }
    (*index)++;
    switch (k) {
    case 0: limits->depth = (int)value; break;
    case 1: limits->move_time_ms = (int)value; break;
    case 2: limits->nodes = value; break;
    default: limits->threads = (int)value; break;
    }
    return 1;
  }
  return 0;
}

std::string tool_limits_text(const ToolLimits* limits) {
  char text[128] = "";
  int length = 0;
  if (limits->depth > 0) length += std::snprintf(text + length, sizeof text - length, "depth %d", limits->depth);
  if (limits->move_time_ms > 0) {
    length += std::snprintf(text + length, sizeof text - length, "%smovetime %d ms", length > 0 ? ", " : "",
                            limits->move_time_ms);
  }
  if (limits->nodes > 0) {
    length +=
        std::snprintf(text + length, sizeof text - length, "%snodes %" PRIu64, length > 0 ? ", " : "", limits->nodes);
  }
  // Threads alone are no limit: with 2 threads and nothing else the text is "movetime 1000 ms, 2
  // threads", the same default that tool_search applies.
  if (length == 0) length = std::snprintf(text, sizeof text, "movetime %d ms", TOOL_DEFAULT_MOVE_TIME_MS);
  if (limits->threads > 1) std::snprintf(text + length, sizeof text - length, ", %d threads", limits->threads);
  return text;
}

void tool_search_begin(Engine* engine, const ToolLimits* limits, Sink* saved) {
  // The book stays shut (see main): every position gets the engine's own judgement.
  TransTable* table = &engine->search->table;
  // A table the engine already has is kept as it is; the Hash option counts only when there is
  // none yet.
  if (!table->entries) trans_create(table, option_int(engine, "Hash"));
  // The searches print nothing: the tool's output is its own.
  *saved = engine->out;
  // Only after the copy above: otherwise tool_search_end would give back a sink without its write
  // function.
  engine->out.write = nullptr;
  option_set_threads(engine, limits->threads);
}

void tool_search_end(Engine* engine, const Sink* saved) {
  threads_set(engine->search, 1);
  engine->out = *saved;
}

void tool_search_forget(Engine* engine) { search_clear(engine->search); }

namespace {

// Needs engine->request filled by the caller. The copy lets a caller keep several results, as the
// next search writes over engine->result.
void tool_search_run(Engine* engine, const Board* board, ToolSearchResult* result) {
  SearchResult* found = &engine->result;
  search_run(engine->search, board, &engine->request, found);
  result->best_move = found->best_move;
  result->value = found->value;
  result->depth = found->depth;
  int length = 0;
  while (length < MAX_HEIGHT - 1 && found->pv[length] != MOVE_NONE) {
    result->pv[length] = found->pv[length];
    length++;
  }
  result->pv[length] = MOVE_NONE;
  result->seconds = found->seconds;
  result->nodes = found->nodes;
}

} // namespace

void tool_search(Engine* engine, const Board* board, const ToolLimits* limits, ToolSearchResult* result) {
  SearchRequest* request = &engine->request;
  // The options come first and the limits are laid over them; each limit given is set, so several
  // can be in force at once.
  go_read_options(engine, request);
  SearchLimits* search = &request->limits;
  search->search_forced_root = true;
  if (limits->depth > 0) {
    search->has_depth_limit = true;
    search->iteration_limit = limits->depth;
  }
  // Milliseconds become seconds: 500 gives 0.5, which an integer division would make 0.
  if (limits->move_time_ms > 0) go_limit_move_time(search, limits->move_time_ms / 1000.0);
  if (limits->nodes > 0) {
    search->has_node_limit = true;
    search->node_limit = limits->nodes;
  }
  if (limits->depth == 0 && limits->move_time_ms == 0 && limits->nodes == 0) {
    go_limit_move_time(search, TOOL_DEFAULT_MOVE_TIME_MS / 1000.0);
  }
  tool_search_run(engine, board, result);
}

// Restricts the root to a list of one move and sets a depth only, no time or nodes; a depth of 0
// or less is taken as 1.
void tool_search_move(Engine* engine, const Board* board, Move move, int depth, ToolSearchResult* result) {
  SearchRequest* request = &engine->request;
  go_read_options(engine, request);
  SearchLimits* search = &request->limits;
  search->search_forced_root = true;
  search->has_depth_limit = true;
  search->iteration_limit = depth > 0 ? depth : 1;
  search->search_move_count = 1;
  search->search_moves[0] = move;
  tool_search_run(engine, board, result);
}

void tool_value_text(int value, char* text, int text_size) {
  if (value > SCORE_MATE_BOUND || value < -SCORE_MATE_BOUND) {
    // Plies to the mate, odd when the mating side moves first: both round up to moves.
    const int plies = SCORE_MATE - std::abs(value);
    // With 5 plies left, (5 + 1) / 2 gives M3; with 4, 5 / 2 gives M2.
    std::snprintf(text, (size_t)text_size, "%cM%d", value < 0 ? '-' : '+', (plies + 1) / 2);
  } else {
    // The sign is written apart because -40 / 100 is 0 and would lose it: -40 becomes "-0.40", and
    // 0 becomes "+0.00".
    std::snprintf(text, (size_t)text_size, "%c%d.%02d", value < 0 ? '-' : '+', std::abs(value) / 100,
                  std::abs(value) % 100);
  }
}

std::string tool_line_san(Board* board, const Move* line, int max_plies, int ply) {
  std::string text;
  UndoRecord undo[MAX_HEIGHT];
  int played = 0;
  for (; played < max_plies && played < MAX_HEIGHT && line[played] != MOVE_NONE; played++) {
    const Move move = line[played];
    MoveList list;
    gen_legal_moves(&list, board);
    bool legal = false;
    for (int i = 0; i < list.size && !legal; i++) legal = list.move[i] == move;
    // Leaves before the move is made, so played counts just the moves to take back.
    if (!legal) break;
    char san[16];
    pgn_san_from_move(board, move, san, sizeof san);
    // From ply 23, black to move, the first number is 23 / 2 + 1 = 12 and the next move's is 24 /
    // 2 + 1 = 13.
    const int number = (ply + played) / 2 + 1;
    if (board->side_to_move == WHITE) {
      text += (played > 0 ? " " : "") + std::to_string(number) + ". ";
    } else if (played == 0) {
      text += std::to_string(number) + "... ";
    } else {
      text += " ";
    }
    text += san;
    board_make_move(board, move, &undo[played]);
  }
  // Last move first: each undo record fits only the position right after its move.
  while (played > 0) {
    played--;
    board_unmake_move(board, line[played], &undo[played]);
  }
  return text;
}

void progress_init(ToolProgress* progress) {
  progress->shown = platform_stderr_is_terminal();
  progress->width = 0;
  progress->start = now_real();
}

void progress_show(ToolProgress* progress, const char* format, ...) {
  if (!progress->shown) return;
  char text[PROGRESS_TEXT_SIZE];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0) return;
  // vsnprintf returns the full length even when it cuts the text: 200 becomes the 159 characters
  // really shown.
  if (length > (int)sizeof text - 1) length = (int)sizeof text - 1;
  // Blanks over the rest of a longer line before.
  std::fprintf(stderr, "\r%s%*s", text, progress->width > length ? progress->width - length : 0, "");
  // Grows only, until progress_clear: a short line is padded with blanks up to the longest one
  // before it.
  if (progress->width < length) progress->width = length;
}

void progress_clear(ToolProgress* progress) {
  if (!progress->shown || progress->width == 0) return;
  std::fprintf(stderr, "\r%*s\r", progress->width, "");
  progress->width = 0;
}

void progress_time_left(const ToolProgress* progress, double done, double total, char* text, int text_size) {
  text[0] = '\0';
  if (done <= 0.0) return;
  // After 40 s with 2 of 12 done, 40 / 2 * 10 leaves 200 s, shown as "3m20s left".
  double left = (now_real() - progress->start) / done * (total - done);
  if (left < 0.0) left = 0.0;
  const long seconds = (long)(left + 0.5);
  if (seconds >= 3600) {
    std::snprintf(text, (size_t)text_size, "%ldh%02ldm left", seconds / 3600, seconds / 60 % 60);
  } else if (seconds >= 60) {
    std::snprintf(text, (size_t)text_size, "%ldm%02lds left", seconds / 60, seconds % 60);
  } else {
    std::snprintf(text, (size_t)text_size, "%lds left", seconds);
  }
}
