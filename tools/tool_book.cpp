// book probe: the records of a position; book make: a book from PGN games.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/util.h"
#include "book/book.h"
#include "book/book_make.h"
#include "book/pgn.h"
#include "tools/tools.h"

// Serves two book commands that tool_book picks by argv[1]. Probing opens the book through the
// engine's shared book_state, scans the file once through a separate handle to test its key order,
// then lists the run of records that carry the position's key. Making parses its arguments,
// gathers move counts from each PGN file into one table, and writes the book only after all inputs
// have been read. Exit status is 2 for bad arguments, 1 for a failure and 0 otherwise.
void tool_book_details(std::FILE* out) {
  std::fprintf(out,
               "  --max-ply N    plies of each game that enter the book (default %d, at most %d)\n"
               "  --min-count N  leave out moves played fewer than N times (default %d)\n"
               "Weights: 2 points per win, 1 per draw or unknown result, 0 per loss, from the\n"
               "mover's side; a position's weights are scaled down to fit 16 bits.\n",
               BOOK_DEFAULT_MAX_PLY, PGN_MAX_PLIES, BOOK_DEFAULT_MIN_COUNT);
}

namespace {

int book_usage() {
  std::fprintf(stderr,
               "usage: book probe <book> [FEN]\n"
               "       book make [--max-ply N] [--min-count N] <out.bin> <games.pgn>...\n");
  tool_book_details(stderr);
  return 2;
}

// The record's move as text: its two squares, and any flag bits it carries.
void book_record_text(uint16_t move, char* buffer, int size) {
  char squares[8];
  // The low 12 bits hold the two squares. Masking keeps the flag bits out of the square text; they
  // are shown separately below.
  move_to_string((Move)(move & 0x0FFF), squares, sizeof squares);
  if ((move & MOVE_FLAGS) != 0) {
    // The shift leaves the top four bits as one hex digit, so a move of 0x4000 plus its squares
    // ends in "/4".
    std::snprintf(buffer, size, "%s/%X", squares, move >> 12);
  } else {
    std::snprintf(buffer, size, "%s", squares);
  }
}

// Reads the keys in one buffered pass (the engine's own handle reads record
// by record). unsorted_at is the first record whose key is below the one
// before it, 0 when the order holds; false when the file cannot be read.
bool book_check_order(const char* file_name, int64_t* unsorted_at) {
  std::FILE* file = std::fopen(file_name, "rb");
  if (file == nullptr) return false;
  unsigned char record[BOOK_RECORD_SIZE];
  uint64_t previous = 0;
  *unsorted_at = 0;
  for (int64_t index = 0; std::fread(record, sizeof record, 1, file) == 1; index++) {
    uint64_t key = 0;
    // Keys are stored high byte first: bytes 01 02 build up to 0x0102. Assembling them by shifts
    // gives the same value on any host byte order.
    for (int i = 0; i < 8; i++) key = key << 8 | record[i];
    // Equal neighbours are in order, because one position may have several records. Index 0 has no
    // predecessor, which leaves 0 free to mean sorted.
    if (index > 0 && key < previous) {
      *unsorted_at = index;
      break;
    }
    previous = key;
  }
  // The loop also ends at a normal end of file, so only ferror tells a failed read apart; it must
  // be asked before the file is closed.
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

int book_probe_failed(const char* file_name) {
  std::fprintf(stderr, "book probe: cannot read %s: %s\n", file_name, book_read_error());
  return 1;
}

// Finding no record for the position is a normal answer with status 0. Usage errors give 2, and an
// unreadable book or a bad FEN gives 1.
int book_probe(int argc, char** argv) {
  if (argc < 3) return book_usage();
  const char* file_name = argv[2];
  std::string fen = START_FEN;
  if (argc > 3) {
    fen = argv[3];
    // An unquoted FEN arrives as several arguments, which are joined again with single blanks.
    for (int i = 4; i < argc; i++) fen += std::string(" ") + argv[i];
  }
  // A book already open in the shared state is closed before book_reset, while its handle is still
  // at hand.
  if (book_state.file != nullptr) std::fclose(book_state.file);
  book_reset();
  if (!book_open(file_name)) {
    std::fprintf(stderr, "book probe: cannot read %s: %s\n", file_name, std::strerror(errno));
    return 1;
  }
  static Board board;
  if (!tool_read_fen("book probe", &board, fen.c_str(), false)) return 1;
  // The engine's lookup relies on the order; a book from elsewhere may lack it.
  int64_t unsorted_at = 0;
  if (!book_check_order(file_name, &unsorted_at)) return book_probe_failed(file_name);
  if (unsorted_at > 0) {
    std::fprintf(stderr,
                 "book probe: warning: %s is not sorted by key (record %" PRId64
                 "); the engine will miss some of its positions\n",
                 file_name, unsorted_at);
  }
  BookEntry entry;

  int64_t first = book_find_first(board.key);
  if (first == BOOK_READ_FAILED) return book_probe_failed(file_name);
  uint64_t total = 0;
  int64_t end = first;
  // Walks from the first match until the key changes, so end is one past the last match. If the
  // first record read has another key, end stays equal to first and the position has no records.
  for (; end < book_state.record_count; end++) {
    if (!read_entry(&entry, end)) return book_probe_failed(file_name);
    if (entry.key != board.key) break;
    total += entry.weight;
  }
  std::printf("key %016" PRIx64 ": %" PRId64 " record%s, total weight %" PRIu64 " (book of %" PRId64 " records)\n",
              board.key, end - first, end - first == 1 ? "" : "s", total, book_state.record_count);
  if (end == first) return 0;
  std::printf("%-10s %6s %7s\n", "move", "weight", "share");
  for (int64_t index = first; index < end; index++) {
    if (!read_entry(&entry, index)) return book_probe_failed(file_name);
    char text[16], played[8];
    book_record_text(entry.move, text, sizeof text);
    // Weights 3 and 1 total 4 and show as 75.0% and 25.0%. When all weights are 0 the share is set
    // to 0 to avoid dividing by zero.
    double share = total == 0 ? 0.0 : 100.0 * entry.weight / (double)total;
    Move move = book_match_move(entry.move, &board);
    std::string note;
    if (move == MOVE_NONE) {
      note = "  (never played: no legal move matches)";
    } else {
      move_to_string(move, played, sizeof played);
      // The texts are compared, not the bits, so the note appears when the legal move found for
      // the record is written differently from the record itself.
      if (std::strcmp(played, text) != 0) note = std::string("  (plays ") + played + ")";
      if (entry.weight == 0) note += "  (never chosen: weight 0)";
    }
    std::printf("%-10s %6u %6.1f%%%s\n", text, entry.weight, share, note.c_str());
  }
  return 0;
}

// Accepts a whole decimal number within low and high, both included. On failure *value keeps what
// it had, so a default set by the caller survives.
bool book_parse_count(const char* text, long low, long high, long* value) {
  char* end = nullptr;
  // strtol reports overflow through errno but does not clear it on success, so an old error must
  // be wiped first.
  errno = 0;
  long parsed = std::strtol(text, &end, 10);
  // end == text means no digits were found; a character left at end rejects input such as "12x".
  if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

// Options may stand anywhere among the names. The first bare word is the output and later ones are
// inputs, so their order matters. Failures before book_write leave the output file untouched.
int book_make(int argc, char** argv) {
  long max_ply = BOOK_DEFAULT_MAX_PLY, min_count = BOOK_DEFAULT_MIN_COUNT;
  const char* out_name = nullptr;
  int input_count = 0;
  static const char* inputs[4096];
  for (int i = 2; i < argc; i++) {
    if (std::strcmp(argv[i], "--max-ply") == 0 || std::strcmp(argv[i], "--min-count") == 0) {
      bool is_ply = std::strcmp(argv[i], "--max-ply") == 0;
      if (i + 1 >= argc) return book_usage();
      // The upper limit of 0x7FFFFFFF lets min_count fit a 32-bit long and the later cast to
      // uint32_t.
      bool ok = is_ply ? book_parse_count(argv[i + 1], 1, PGN_MAX_PLIES, &max_ply)
                       : book_parse_count(argv[i + 1], 1, 0x7FFFFFFF, &min_count);
      if (!ok) {
        std::fprintf(stderr, "book make: bad value for %s: %s\n", argv[i], argv[i + 1]);
        return 2;
      }
      // Steps over the option's value, which would otherwise be taken for a file name.
      i++;
    } else if (out_name == nullptr) {
      out_name = argv[i];
    } else if (input_count < (int)(sizeof inputs / sizeof inputs[0])) {
      inputs[input_count++] = argv[i];
    } else {
      std::fprintf(stderr, "book make: too many input files\n");
      return 2;
    }
  }
  if (out_name == nullptr || input_count == 0) return book_usage();
  // Swapped names would overwrite the games with the book.
  for (int f = 0; f < input_count; f++) {
    if (file_is_same(out_name, inputs[f])) {
      std::fprintf(stderr, "book make: the output %s is also an input; nothing written\n", out_name);
      return 1;
    }
  }

  static BookCounts counts;
  book_make_init(&counts);
  static PgnReader reader;
  static PgnGame game;
  long games = 0, skipped = 0, warnings = 0, games_with_moves = 0;
  for (int f = 0; f < input_count; f++) {
    std::FILE* file = std::fopen(inputs[f], "rb");
    if (file == nullptr) {
      std::fprintf(stderr, "book make: cannot read %s: %s\n", inputs[f], std::strerror(errno));
      return 1;
    }
    pgn_reader_init(&reader, file);
    // All files feed the same counts, so a move played in two files is counted across both.
    while (pgn_read_game(&reader, &game, (int)max_ply)) {
      games++;
      // A skipped game still counts in games: ten games with two set-up positions report "10 games
      // (2 skipped".
      if (game.set_up) {
        skipped++;
        std::fprintf(stderr, "%s:%d: warning: game starts from a set-up position; skipped\n", inputs[f],
                     game.first_line);
        continue;
      }
      // A warning does not drop the game: the plies read before the fault still go into the
      // counts.
      if (game.warning[0] != '\0') {
        warnings++;
        std::fprintf(stderr, "%s:%d: warning: %s of the game from line %d; rest of the game skipped\n", inputs[f],
                     game.warning_line, game.warning, game.first_line);
      }
      if (game.ply_count > 0) games_with_moves++;
      book_make_add_game(&counts, &game, (int)max_ply);
    }
    // The game loop stops both at the end of the file and on a read error. An error abandons the
    // whole book instead of writing one from partial input.
    if (std::ferror(file)) {
      std::fprintf(stderr, "book make: error reading %s: %s\n", inputs[f], std::strerror(errno));
      std::fclose(file);
      return 1;
    }
    std::fclose(file);
  }
  // Tests for games with moves, not for entries. A high --min-count can still leave entries empty,
  // and book_write is then called with the empty list.
  if (games_with_moves == 0) {
    std::fprintf(stderr, "book make: no game could be read from %s%s; %s left as it was\n", inputs[0],
                 input_count > 1 ? " and the other inputs" : "", out_name);
    return 1;
  }
  std::vector<BookEntry> entries = book_make_entries(&counts, (uint32_t)min_count);
  if (!book_write(out_name, entries)) {
    std::fprintf(stderr, "book make: cannot write %s: %s\n", out_name, std::strerror(errno));
    return 1;
  }
  size_t positions = 0;
  for (size_t i = 0; i < entries.size(); i++) {
    // Counts changes of key, which needs records of one position to be adjacent: keys 5, 5, 9 make
    // two positions.
    if (i == 0 || entries[i].key != entries[i - 1].key) positions++;
  }
  std::printf("%ld games (%ld skipped, %ld with warnings); %zu records for %zu positions written to %s\n", games,
              skipped, warnings, entries.size(), positions, out_name);
  return 0;
}

} // namespace

int tool_book(int argc, char** argv) {
  if (argc < 2) return book_usage();
  if (std::strcmp(argv[1], "probe") == 0) return book_probe(argc, argv);
  if (std::strcmp(argv[1], "make") == 0) return book_make(argc, argv);
  return book_usage();
}
