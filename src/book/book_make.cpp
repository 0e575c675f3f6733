// Counting the games' moves per position and writing the records.
#include "book/book_make.h"

#include <algorithm>

#include "base/util.h"

namespace {

// Pairs appended before the first merge.
const size_t BOOK_MERGE_SLACK = 1u << 20;

bool book_count_before(const BookCount& a, const BookCount& b) {
  if (a.key != b.key) return a.key < b.key;
  return a.move < b.move;
}

bool book_entry_before(const BookEntry& a, const BookEntry& b) {
  if (a.key != b.key) return a.key < b.key;
  if (a.weight != b.weight) return a.weight > b.weight;
  return a.move < b.move;
}

// Points for the side to move at this ply (white moves at even plies).
uint64_t book_points(int result, int ply) {
  int mover_wins = ply % 2 == 0 ? PGN_RESULT_WHITE_WINS : PGN_RESULT_BLACK_WINS;
  int mover_loses = ply % 2 == 0 ? PGN_RESULT_BLACK_WINS : PGN_RESULT_WHITE_WINS;
  if (result == mover_wins) return 2;
  if (result == mover_loses) return 0;
  return 1;
}

void book_put_integer(unsigned char* out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; i--) {
    out[i] = (unsigned char)(value & 0xFF);
    value >>= 8;
  }
}

} // namespace

void book_make_init(BookCounts* counts) {
  counts->list.clear();
  counts->merged_size = 0;
}

void book_make_add_game(BookCounts* counts, const PgnGame* game, int max_plies) {
  if (game->set_up) return;
  int plies = std::min(game->ply_count, max_plies);
  for (int ply = 0; ply < plies; ply++) {
    Move move = game->move[ply];
    // A record names no promotion piece and is read as the queen's, the first
    // the generator lists; other promotions cannot be written.
    if (move_is_promotion(move) && (move & MOVE_FLAGS) != MOVE_PROMOTE_QUEEN) continue;
    BookCount count;
    count.key = game->key[ply];
    count.move = book_record_move(move);
    count.games = 1;
    count.points = book_points(game->result, ply);
    counts->list.push_back(count);
  }
  // Merging whenever the list has doubled since the last merge keeps memory
  // near the number of distinct pairs at an amortised cost.
  if (counts->list.size() >= 2 * counts->merged_size + BOOK_MERGE_SLACK) book_make_merge(counts);
}

void book_make_merge(BookCounts* counts) {
  std::vector<BookCount>& list = counts->list;
  std::sort(list.begin(), list.end(), book_count_before);
  size_t kept = 0;
  for (size_t i = 0; i < list.size(); i++) {
    const BookCount& count = list[i];
    if (kept > 0 && list[kept - 1].key == count.key && list[kept - 1].move == count.move) {
      list[kept - 1].games += count.games;
      list[kept - 1].points += count.points;
    } else {
      list[kept++] = count;
    }
  }
  list.resize(kept);
  counts->merged_size = kept;
}

std::vector<BookEntry> book_make_entries(BookCounts* counts, uint32_t min_count) {
  book_make_merge(counts);
  const std::vector<BookCount>& list = counts->list;
  std::vector<BookEntry> entries;
  size_t begin = 0;
  while (begin < list.size()) {
    uint64_t key = list[begin].key;
    size_t end = begin;
    uint64_t largest = 0;
    for (; end < list.size() && list[end].key == key; end++) {
      const BookCount& count = list[end];
      if (count.games >= min_count) largest = std::max(largest, count.points);
    }
    for (size_t i = begin; i < end; i++) {
      const BookCount& count = list[i];
      if (count.games < min_count || count.points == 0) continue;
      uint64_t weight = count.points;
      if (largest > BOOK_MAX_WEIGHT) weight = std::max<uint64_t>(1, weight * BOOK_MAX_WEIGHT / largest);
      BookEntry entry;
      entry.key = key;
      entry.move = count.move;
      entry.weight = (uint16_t)weight;
      entry.unused1 = 0;
      entry.unused2 = 0;
      entries.push_back(entry);
    }
    begin = end;
  }
  std::sort(entries.begin(), entries.end(), book_entry_before);
  return entries;
}

bool book_write(const char* file_name, const std::vector<BookEntry>& entries) {
  std::vector<unsigned char> bytes(entries.size() * BOOK_RECORD_SIZE);
  unsigned char* record = bytes.data();
  for (const BookEntry& entry : entries) {
    book_put_integer(record, entry.key, 8);
    book_put_integer(record + 8, entry.move, 2);
    book_put_integer(record + 10, entry.weight, 2);
    book_put_integer(record + 12, entry.unused1, 2);
    book_put_integer(record + 14, entry.unused2, 2);
    record += BOOK_RECORD_SIZE;
  }
  // A failure leaves the old book as it was.
  return file_replace(file_name, bytes.data(), bytes.size());
}
