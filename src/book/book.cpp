// Opening-book lookup: binary search on the file, weighted random choice,
// legality check against the engine's own move list.
#include "book/book.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/util.h"
#include "board/legal.h"

BookState book_state;

namespace {

// Range of the random numbers the choice is drawn from.
const unsigned BOOK_RANDOM_RANGE = 32768;

} // namespace

void book_reset() {
  book_state.file = nullptr;
  book_state.record_count = 0;
  book_state.name[0] = '\0';
}

bool book_open(const char* file_name) { return book_open_stream(std::fopen(file_name, "rb"), file_name); }

bool book_open_stream(std::FILE* file, const char* name) {
  if (file == nullptr) return false;
  // Every lookup reads the file itself, so a book changed under the engine
  // is noticed rather than half served from a stale buffer.
  std::setvbuf(file, nullptr, _IONBF, 0);
  // A name that opens but cannot be read (a directory) counts as missing, not
  // as a file of absurd size that fails at the first lookup; so does one whose
  // size cannot be found.
  std::fgetc(file);
  long size = -1;
  if (!std::ferror(file) && std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size < 0) {
    // The caller may report why; closing must not change the reason.
    const int reason = errno;
    std::fclose(file);
    errno = reason;
    return false;
  }
  book_state.file = file;
  book_state.record_count = size / BOOK_RECORD_SIZE;
  std::snprintf(book_state.name, sizeof book_state.name, "%s", name);
  return true;
}

bool read_integer(std::FILE* file, int bytes, uint64_t* value) {
  *value = 0;
  for (int i = 0; i < bytes; i++) {
    int c = std::fgetc(file);
    if (c == EOF) return false;
    *value = (*value << 8) | (uint64_t)c;
  }
  return true;
}

bool read_entry(BookEntry* entry, int64_t index) {
  std::FILE* file = book_state.file;
  // A failed read of an earlier lookup must not fail this one.
  std::clearerr(file);
  if (std::fseek(file, (long)(index * BOOK_RECORD_SIZE), SEEK_SET) != 0) return false;
  uint64_t key, move, weight, unused1, unused2;
  if (!read_integer(file, 8, &key) || !read_integer(file, 2, &move) || !read_integer(file, 2, &weight) ||
      !read_integer(file, 2, &unused1) || !read_integer(file, 2, &unused2)) {
    return false;
  }
  entry->key = key;
  entry->move = (uint16_t)move;
  entry->weight = (uint16_t)weight;
  entry->unused1 = (uint16_t)unused1;
  entry->unused2 = (uint16_t)unused2;
  return true;
}

const char* book_read_error() { return std::feof(book_state.file) ? "the file ends early" : std::strerror(errno); }

int64_t book_find_first(uint64_t key) {
  int64_t count = book_state.record_count;
  if (count == 0) return 0;
  BookEntry entry;
  int64_t left = 0, right = count - 1;
  while (left < right) {
    int64_t mid = (left + right) / 2;
    if (!read_entry(&entry, mid)) return BOOK_READ_FAILED;
    if (key <= entry.key) {
      right = mid;
    } else {
      left = mid + 1;
    }
  }
  if (!read_entry(&entry, left)) return BOOK_READ_FAILED;
  return entry.key == key ? left : count;
}

uint64_t book_random(uint64_t n) {
  // rand() may range wider than 15 bits; its high bits are the better ones.
  unsigned r = (unsigned)std::rand() / (((unsigned)RAND_MAX + 1u) / BOOK_RANDOM_RANGE);
  return (uint64_t)r * n / BOOK_RANDOM_RANGE;
}

uint16_t book_record_move(Move move) {
  uint16_t squares = move & 0x0FFF;
  if (!move_is_castle(move)) return squares;
  // The king's destination g or c becomes the rook's file h or a.
  return (move & 7) == 6 ? (uint16_t)(squares + 1) : (uint16_t)(squares - 2);
}

Move book_match_move(uint16_t record_move, Board* board) {
  MoveList list;
  gen_legal_moves(&list, board);
  for (int i = 0; i < list.size; i++) {
    Move move = list.move[i];
    if ((move & 0x0FFF) == record_move) return move;
    if (move_is_castle(move) && book_record_move(move) == record_move) return move;
  }
  return MOVE_NONE;
}

namespace {

// The book changed or broke under the engine (it shrank, was rewritten, or
// the disk failed): this search goes without it.
Move book_give_up() {
  send_line("info string book read failed (%s); searching instead", book_read_error());
  return MOVE_NONE;
}

} // namespace

Move book_pick_move(Board* board, BookShare* share) {
  if (book_state.file == nullptr || book_state.record_count == 0) return MOVE_NONE;
  int64_t first = book_find_first(board->key);
  if (first == BOOK_READ_FAILED) return book_give_up();
  if (first == book_state.record_count) return MOVE_NONE;
  // Each record replaces the choice with probability weight / total so far,
  // which leaves every record chosen with probability weight / sum.
  uint16_t chosen = MOVE_NONE;
  uint64_t chosen_weight = 0, total = 0;
  BookEntry entry;
  for (int64_t index = first; index < book_state.record_count; index++) {
    if (!read_entry(&entry, index)) return book_give_up();
    if (entry.key != board->key) break;
    total += entry.weight;
    if (book_random(total) < entry.weight) {
      chosen = entry.move;
      chosen_weight = entry.weight;
    }
  }
  if (chosen == MOVE_NONE) return MOVE_NONE;
  if (share != nullptr) {
    share->weight = chosen_weight;
    share->total = total;
  }
  return book_match_move(chosen, board);
}
