// vorn-tool key, perft and divide.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/platform.h"
#include "board/board.h"
#include "board/legal.h"
#include "board/makemove.h"
#include "board/move.h"
#include "board/perft.h"
#include "tools/tools.h"

namespace {

// Depth of a suite run without --depth: deep enough to reach every rule, quick
// enough for a routine check.
enum { SUITE_DEFAULT_DEPTH = 4, SUITE_LINE_SIZE = 1024 };

// The FEN from the arguments left, joined by blanks so that it may come
// quoted or not; the start position when none are left.
std::string fen_from_args(int first, int argc, char** argv) {
  if (first >= argc) return START_FEN;
  std::string fen = argv[first];
  // Unquoted FEN fields arrive as separate words and are rejoined with one blank each.
  for (int i = first + 1; i < argc; i++) fen += std::string(" ") + argv[i];
  return fen;
}

// Accepts 0 to 64 and nothing after the digits. A number too large for long comes back from strtol
// as its limit, which the range test refuses too. *depth is written only on success.
bool parse_depth(const char* text, int* depth) {
  char* end;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 64) return false;
  *depth = (int)value;
  return true;
}

// Shared by all the commands here. Each reads a FEN into it before use, and nothing relies on what
// an earlier position left behind.
Board tool_board;

// Checks each line's position against the node counts written beside it. A faulty line is reported
// and counted as failed but does not stop the run; the result is 0 only when nothing failed.
int run_suite(const char* path, int max_depth, bool chess960) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) {
    std::fprintf(stderr, "perft: cannot read %s: %s\n", path, std::strerror(errno));
    return 1;
  }
  char line[SUITE_LINE_SIZE];
  // As large as the line itself, so a FEN taken from the line fits.
  char fen[SUITE_LINE_SIZE];
  // Indexed by depth, hence the extra element; entry 0 is not read here.
  uint64_t expected[PERFT_MAX_DEPTH + 1];
  int passed = 0, failed = 0, number = 0;
  while (std::fgets(line, sizeof(line), file) != nullptr) {
    number++;
    // No newline means the buffer filled up, except on a last line that simply lacks one; feof
    // tells the two apart.
    if (std::strchr(line, '\n') == nullptr && !std::feof(file)) {
      // Longer than any FEN with its counts: skip the rest of it.
      int c;
      // Without this, the remainder would be read as a new line, giving a false failure and wrong
      // line numbers. An int is needed to tell EOF from a byte.
      while ((c = std::fgetc(file)) != EOF && c != '\n') {}
      std::printf("line %d: too long\n", number);
      failed++;
      continue;
    }
    line[std::strcspn(line, "\r\n")] = '\0';
    const char* p = line;
    while (*p == ' ' || *p == '\t') p++;
    // Blank lines and comments advance the line number but count neither as passed nor as failed.
    if (*p == '\0' || *p == '#') continue;
    char message[64];
    if (!perft_parse_line(line, fen, sizeof(fen), expected)) {
      std::printf("line %d: malformed\n", number);
      failed++;
      continue;
    }
    if (!board_read_fen(&tool_board, fen, chess960, message, sizeof message)) {
      std::printf("line %d: %s: %s\n", number, fen, message);
      failed++;
      continue;
    }
    bool ok = true;
    // Both limits are needed: max_depth may be as high as 64, while expected ends at
    // PERFT_MAX_DEPTH.
    for (int depth = 1; depth <= max_depth && depth <= PERFT_MAX_DEPTH; depth++) {
      // A 0 means there is no count to compare at this depth. A line with no counts up to
      // max_depth therefore passes unchecked.
      if (expected[depth] == 0) continue;
      const uint64_t count = perft_count(&tool_board, depth, true);
      if (count != expected[depth]) {
        std::printf("line %d: %s depth %d expected %" PRIu64 " got %" PRIu64 "\n", number, fen, depth, expected[depth],
                    count);
        // Goes on to the deeper counts, so one line can report several mismatches yet adds just
        // one to failed.
        ok = false;
      }
    }
    if (ok) {
      passed++;
    } else {
      failed++;
    }
  }
  const bool read_error = std::ferror(file) != 0;
  std::fclose(file);
  if (read_error) {
    // The read that failed was for the line after the last one counted. It adds a failure so that
    // a half-read suite cannot end with status 0.
    std::printf("line %d: read error\n", number + 1);
    failed++;
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  if (failed > 0) std::fprintf(stderr, "perft: %d of the positions in %s failed\n", failed, path);
  return failed == 0 ? 0 : 1;
}

} // namespace

int tool_key(Engine*, int argc, char** argv) {
  const std::string fen = fen_from_args(1, argc, argv);
  if (!tool_read_fen("key", &tool_board, fen.c_str(), false)) return 1;
  // Padded to 16 hex digits, so keys with leading zeros keep their width.
  std::printf("%016" PRIx64 "\n", tool_board.key);
  std::printf("pawn %016" PRIx64 "\n", tool_board.pawn_key);
  std::printf("material %016" PRIx64 "\n", tool_board.material_key);
  return 0;
}

int tool_perft(Engine*, int argc, char** argv) {
  // Taken out before anything else, so --chess960 may stand anywhere, while --suite and --bulk are
  // looked for only in first place.
  const bool chess960 = tool_take_flag(&argc, argv, "--chess960");
  bool bulk = false;
  int i = 1;
  if (i < argc && std::strcmp(argv[i], "--suite") == 0) {
    if (i + 1 >= argc) {
      std::fprintf(stderr, "usage: perft --suite FILE [--depth D] [--chess960]\n");
      return 2;
    }
    const char* path = argv[i + 1];
    int depth = SUITE_DEFAULT_DEPTH;
    if (i + 2 < argc) {
      // After the path there may be exactly "--depth D" and no more: with i at 1, argc must be 5.
      // Anything left over is a usage error.
      if (i + 4 != argc || std::strcmp(argv[i + 2], "--depth") != 0 || !parse_depth(argv[i + 3], &depth)) {
        std::fprintf(stderr, "usage: perft --suite FILE [--depth D] [--chess960]\n");
        return 2;
      }
    }
    return run_suite(path, depth, chess960);
  }
  if (i < argc && std::strcmp(argv[i], "--bulk") == 0) {
    bulk = true;
    i++;
  }
  int depth;
  if (i >= argc || !parse_depth(argv[i], &depth)) {
    std::fprintf(stderr, "usage: perft [--bulk] [--chess960] <depth> [FEN]\n");
    return 2;
  }
  const std::string fen = fen_from_args(i + 1, argc, argv);
  if (!tool_read_fen("perft", &tool_board, fen.c_str(), chess960)) return 1;
  // The clock covers only the count, not parsing or reading the FEN.
  const double start = now_real();
  const uint64_t leaves = perft_count(&tool_board, depth, bulk);
  const double elapsed = now_real() - start;
  std::printf("%" PRIu64 "\n", leaves);
  std::printf("time %.3f s\n", elapsed);
  // A shallow count can finish within the clock's resolution; the rate is then given as 0 instead
  // of dividing by zero.
  std::printf("nps %.0f\n", elapsed > 0 ? (double)leaves / elapsed : 0.0);
  return 0;
}

// Splits the perft count by root move: each legal move is made, the tree below it counted one ply
// shallower, and the move taken back. The lines add up to the total.
int tool_divide(Engine*, int argc, char** argv) {
  const bool chess960 = tool_take_flag(&argc, argv, "--chess960");
  bool bulk = false;
  int i = 1;
  if (i < argc && std::strcmp(argv[i], "--bulk") == 0) {
    bulk = true;
    i++;
  }
  int depth;
  // Depth 0 has no root move to split and would pass -1 to perft_count, so divide starts at 1.
  if (i >= argc || !parse_depth(argv[i], &depth) || depth < 1) {
    std::fprintf(stderr, "usage: divide [--bulk] [--chess960] <depth> [FEN]\n");
    return 2;
  }
  const std::string fen = fen_from_args(i + 1, argc, argv);
  if (!tool_read_fen("divide", &tool_board, fen.c_str(), chess960)) return 1;
  MoveList list;
  gen_legal_moves(&list, &tool_board);
  uint64_t total = 0;
  for (int m = 0; m < list.size; m++) {
    UndoRecord undo;
    board_make_move(&tool_board, list.move[m], &undo);
    const uint64_t count = perft_count(&tool_board, depth - 1, bulk);
    // Must undo the move before the next one is made, as the whole list belongs to the root
    // position. It also gives move_to_uci below the board on which the move is legal.
    board_unmake_move(&tool_board, list.move[m], &undo);
    char text[8];
    move_to_uci(list.move[m], &tool_board, text, sizeof(text));
    std::printf("%s %" PRIu64 "\n", text, count);
    total += count;
  }
  std::printf("total %" PRIu64 "\n", total);
  return 0;
}
