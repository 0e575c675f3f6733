// vorn-tool suite: test positions in EPD, each searched within the limits
// and scored by its best-move (bm) and avoid-move (am) operations.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/legal.h"
#include "book/pgn.h"
#include "tools/tool_search.h"
#include "tools/tools.h"

namespace {

// Runs a suite in two passes over the file: the first counts the entries for the progress line,
// the second parses, searches and scores them one at a time. Both passes use epd_read_line and
// epd_is_entry to decide what an entry is, so the counts agree. epd_parse cuts the line up in
// place and fills one EpdPosition that is reused for each line. A bad line is reported with its
// number and skipped, and the run goes on.
enum {
  EPD_LINE_SIZE = 4096,
  EPD_MAX_MOVES = 32, // moves per operation
  EPD_ID_SIZE = 64,
};

struct EpdPosition {
  Board board;
  char id[EPD_ID_SIZE];
  int best_count;
  Move best[EPD_MAX_MOVES];
  int avoid_count;
  Move avoid[EPD_MAX_MOVES];
};

// False for an empty list, which is why the scoring in tool_suite tests best_count apart but not
// avoid_count.
bool epd_listed(const Move* moves, int count, Move move) {
  for (int i = 0; i < count; i++) {
    if (moves[i] == move) return true;
  }
  return false;
}

// The operands of a bm or am operation, in SAN, as legal moves of the position.
bool epd_read_moves(const char* opcode, char* operands, Board* board, Move* moves, int* count, std::string* fault) {
  for (char* word = std::strtok(operands, " \t"); word != nullptr; word = std::strtok(nullptr, " \t")) {
    const Move move = pgn_move_from_san(word, board);
    if (move == MOVE_NONE) {
      *fault = std::string(opcode) + " \"" + word + "\" is no legal move";
      return false;
    }
    if (*count >= EPD_MAX_MOVES) {
      *fault = std::string(opcode) + " lists too many moves";
      return false;
    }
    // *count goes on from the caller's value, so two bm operations in one line add up to a single
    // list.
    moves[(*count)++] = move;
  }
  return true;
}

// One EPD line: four FEN fields, then operations, each an opcode and its
// operands ended by ';'. Operations other than bm, am and id are ignored.
bool epd_parse(char* line, EpdPosition* position, std::string* fault) {
  // The copied fields are no longer than the line, at most 4095 characters; with " 0 1" and the
  // closing zero that makes 4100 of the 4104 bytes.
  char fen[EPD_LINE_SIZE + 8]; // the fields and a move count
  int length = 0;
  char* p = line;
  for (int field = 0; field < 4; field++) {
    while (*p == ' ' || *p == '\t') p++;
    if (*p == '\0') {
      *fault = "fewer than four position fields";
      return false;
    }
    if (field > 0) fen[length++] = ' ';
    while (*p != '\0' && *p != ' ' && *p != '\t') fen[length++] = *p++;
  }
  // EPD has no move counters, while a full FEN ends with them: halfmove clock 0, move 1.
  std::strcpy(fen + length, " 0 1");
  char message[64];
  if (!board_read_fen(&position->board, fen, false, message, sizeof message)) {
    *fault = std::string("bad position: ") + message;
    return false;
  }
  // Cleared for each line, as the position still holds the moves and id of the line before.
  position->id[0] = '\0';
  position->best_count = position->avoid_count = 0;
  while (*p != '\0') {
    // One operation up to its ';', which a quoted operand may hold.
    char* start = p;
    bool quoted = false;
    while (*p != '\0' && (quoted || *p != ';')) {
      if (*p == '"') quoted = !quoted;
      p++;
    }
    // The zero ends the operation for strcmp and strtok; on a last one without ';', p stays on the
    // line's end and the loop stops.
    if (*p == ';') *p++ = '\0';
    while (*start == ' ' || *start == '\t') start++;
    if (*start == '\0') continue;
    char* operands = start;
    while (*operands != '\0' && *operands != ' ' && *operands != '\t') operands++;
    // Cuts the opcode off its operands; without any, operands points at the operation's closing
    // zero and reads as empty.
    if (*operands != '\0') *operands++ = '\0';
    if (std::strcmp(start, "bm") == 0 || std::strcmp(start, "am") == 0) {
      const bool best = start[0] == 'b';
      if (!epd_read_moves(start, operands, &position->board, best ? position->best : position->avoid,
                          best ? &position->best_count : &position->avoid_count, fault)) {
        return false;
      }
    } else if (std::strcmp(start, "id") == 0) {
      while (*operands == ' ' || *operands == '\t') operands++;
      char* end = operands + std::strlen(operands);
      while (end > operands && (end[-1] == ' ' || end[-1] == '\t')) end--;
      // Both quotes must be there, as two characters: a lone quote is kept as the id.
      if (*operands == '"' && end > operands + 1 && end[-1] == '"') {
        operands++;
        end--;
      }
      *end = '\0';
      std::snprintf(position->id, sizeof position->id, "%s", operands);
    }
  }
  if (position->best_count + position->avoid_count == 0) {
    *fault = "no bm or am move";
    return false;
  }
  MoveList list;
  gen_legal_moves(&list, &position->board);
  if (list.size == 0) {
    *fault = "the side to move has no legal move";
    return false;
  }
  return true;
}

// A line to read: not blank, not a '#' comment.
bool epd_is_entry(const char* line) {
  while (*line == ' ' || *line == '\t') line++;
  return *line != '\0' && *line != '#';
}

// The next line without its end; false at the end of the file. A line too
// long for the buffer is read to its end and flagged.
bool epd_read_line(std::FILE* file, char* line, bool* too_long) {
  if (std::fgets(line, EPD_LINE_SIZE, file) == nullptr) return false;
  *too_long = std::strchr(line, '\n') == nullptr && !std::feof(file);
  // The rest is read away so that the next call starts on a new line and the line numbers in
  // tool_suite stay right.
  if (*too_long) {
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n') {}
  }
  // Takes off a carriage return as well, since the file is opened in binary mode.
  line[std::strcspn(line, "\r\n")] = '\0';
  return true;
}

// "bm Rc8 Qd2; am Bxh7": the position's own moves, in SAN, for a miss.
std::string epd_expected_text(EpdPosition* position) {
  std::string text;
  const char* const opcodes[2] = {"bm", "am"};
  const Move* const lists[2] = {position->best, position->avoid};
  const int counts[2] = {position->best_count, position->avoid_count};
  for (int k = 0; k < 2; k++) {
    if (counts[k] == 0) continue;
    text += text.empty() ? opcodes[k] : std::string("; ") + opcodes[k];
    for (int i = 0; i < counts[k]; i++) {
      char san[16];
      pgn_san_from_move(&position->board, lists[k][i], san, sizeof san);
      text += std::string(" ") + san;
    }
  }
  return text;
}

int suite_usage() {
  std::fprintf(stderr, "usage: suite FILE.epd [--depth N] [--movetime MS] [--nodes N] [--threads T]\n");
  return 2;
}

} // namespace

int tool_suite(Engine* engine, int argc, char** argv) {
  const char* path = nullptr;
  ToolLimits limits;
  tool_limits_init(&limits);
  for (int i = 1; i < argc; i++) {
    // A limit leaves i on its value, and the loop's i++ goes past it. A bad one has been reported
    // already, so no usage text follows.
    const int limit = tool_parse_limit("suite", argc, argv, &i, &limits);
    if (limit < 0) return 2;
    if (limit > 0) continue;
    if (argv[i][0] == '-' || path != nullptr) return suite_usage();
    path = argv[i];
  }
  if (path == nullptr) return suite_usage();
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "suite: cannot read %s: %s\n", path, std::strerror(errno));
    return 1;
  }
  static char line[EPD_LINE_SIZE];
  bool too_long = false;
  int total = 0;
  while (epd_read_line(file, line, &too_long)) total += too_long || epd_is_entry(line) ? 1 : 0;
  std::rewind(file);

  static EpdPosition position;
  static ToolSearchResult result;
  ToolProgress progress;
  progress_init(&progress);
  Sink saved;
  // From here to tool_search_end the engine's output is off, so the loop must not return: a bad
  // line goes on with continue.
  tool_search_begin(engine, &limits, &saved);
  int number = 0, done = 0, solved = 0, skipped = 0;
  double seconds = 0.0;
  while (epd_read_line(file, line, &too_long)) {
    number++;
    if (!too_long && !epd_is_entry(line)) continue;
    std::string fault = "longer than the longest line read";
    // A line too long never reaches epd_parse and keeps the text above; each failure of epd_parse
    // puts its own in its place.
    if (too_long || !epd_parse(line, &position, &fault)) {
      progress_clear(&progress);
      std::fprintf(stderr, "%s:%d: %s; skipped\n", path, number, fault.c_str());
      skipped++;
      continue;
    }
    char left[32];
    // Skipped lines count as done here because total counts them too.
    progress_time_left(&progress, done + skipped, total, left, sizeof left);
    progress_show(&progress, "suite: position %d of %d%s%s", done + skipped + 1, total, left[0] != '\0' ? ", " : "",
                  left);
    // Keeps a result from depending on the positions searched before it.
    tool_search_forget(engine);
    tool_search(engine, &position.board, &limits, &result);
    done++;
    seconds += result.seconds;
    const Move move = result.best_move;
    // With bm the move must be on that list, and with am it must be off the other; with am alone,
    // a move not listed counts as found.
    const bool found = (position.best_count == 0 || epd_listed(position.best, position.best_count, move)) &&
                       !epd_listed(position.avoid, position.avoid_count, move);
    if (found) solved++;
    char san[16];
    pgn_san_from_move(&position.board, move, san, sizeof san);
    const std::string id = position.id[0] != '\0' ? position.id : "line " + std::to_string(number);
    progress_clear(&progress);
    const std::string expected = found ? "" : " (" + epd_expected_text(&position) + ")";
    std::printf("%-20s %-6s %-8s depth %2d time %.2f s%s\n", id.c_str(), found ? "found" : "missed", san, result.depth,
                result.seconds, expected.c_str());
    // Shows each result at once even when standard output is a file or a pipe.
    std::fflush(stdout);
  }
  tool_search_end(engine, &saved);
  progress_clear(&progress);
  const bool read_error = std::ferror(file) != 0;
  std::fclose(file);
  // Skipped lines stay out of both counts: 9 searched, 7 found and 1 bad line give "solved 7 of 9"
  // and "(1 line skipped)".
  std::printf("solved %d of %d, total time %.2f s", solved, done, seconds);
  if (skipped > 0) std::printf(" (%d line%s skipped)", skipped, skipped == 1 ? "" : "s");
  std::printf("\n");
  if (read_error) {
    std::fprintf(stderr, "suite: error reading %s: %s\n", path, std::strerror(errno));
    return 1;
  }
  return 0;
}
