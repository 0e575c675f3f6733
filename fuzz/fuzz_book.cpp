// The book reader on arbitrary bytes as the book file: lookups never fail
// the engine, also when the file shrinks under it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "book/book.h"
#include "fuzz_common.h"

namespace {

// The last position has a pawn of each side one step from promotion, so that promotion moves are
// tried too.
const char* const FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
    "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "8/1P4k1/8/8/8/8/6Kp/8 w - - 0 1",
};

// The process id keeps fuzzers running side by side from overwriting each other's file.
std::string book_path() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/vorn_fuzz_book_" + std::to_string(getpid()) + ".bin";
}

void probe_all(Board* boards, int count) {
  for (int i = 0; i < count; i++) {
    const Move move = book_pick_move(&fuzz_engine()->book, &boards[i], &fuzz_engine()->out);
    if (move != MOVE_NONE) fuzz_check(move_is_legal(move, &boards[i]), "book move is legal");
  }
  // Every record's own key finds a record with that key.
  BookEntry entry;
  // At most eight records keep a case short. A failed read ends the walk without a finding, as the
  // file may have been cut.
  for (int64_t index = 0; index < fuzz_engine()->book.record_count && index < 8; index++) {
    if (!read_entry(&fuzz_engine()->book, &entry, index)) return;
    const int64_t first = book_find_first(&fuzz_engine()->book, entry.key);
    if (first < 0 || first == fuzz_engine()->book.record_count) continue; // unsorted books may miss
    BookEntry found;
    if (read_entry(&fuzz_engine()->book, &found, first)) fuzz_check(found.key == entry.key, "lookup finds its key");
    // The result is ignored: the record's move is arbitrary, and the boards are only verified at
    // the end of the case. Index 5 goes to board 5 % 4 = 1.
    book_match_move(entry.move, &boards[index % count]);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_setup();
  // Set up once and kept between cases, so a board changed by one case would carry over to the
  // next.
  static Board boards[sizeof FENS / sizeof FENS[0]];
  static bool boards_set = false;
  const int count = (int)(sizeof FENS / sizeof FENS[0]);
  if (!boards_set) {
    for (int i = 0; i < count; i++) board_from_fen(&boards[i], FENS[i]);
    boards_set = true;
  }
  static const std::string path = book_path();
  // Opening for writing empties the file, so nothing of the last case's bytes remains.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  // Buffered bytes may fail to reach the file only at fclose, so both results count; closing also
  // puts them there before book_open.
  if (std::fclose(file) != 0 || !written) return 0;

  book_reset(&fuzz_engine()->book);
  book_open(&fuzz_engine()->book, path.c_str());
  probe_all(boards, count);
  // The file shrinks while the book is open.
  if (fuzz_engine()->book.file != nullptr && truncate(path.c_str(), (off_t)(size / 2)) == 0) probe_all(boards, count);
  book_close(&fuzz_engine()->book);
  for (int i = 0; i < count; i++) fuzz_check(board_verify(&boards[i]), "probing leaves the board whole");
  return 0;
}
