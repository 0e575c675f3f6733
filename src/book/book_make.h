// Building book files from games.
//
// Weighting rule: every time a move is played in a position of a game, it
// earns points from the mover's side: 2 for a win, 1 for a draw or an unknown
// result, 0 for a loss. A record's weight is the sum of its points; records
// played fewer than the minimum count of times, and records of weight 0, are
// left out. Where a position's largest sum exceeds 16 bits, all its weights are
// scaled down in proportion (a non-zero weight stays at least 1).
#pragma once

#include <cstdint>
#include <vector>

#include "book/book.h"
#include "book/pgn.h"

enum { BOOK_DEFAULT_MAX_PLY = 20, BOOK_DEFAULT_MIN_COUNT = 1, BOOK_MAX_WEIGHT = 65535 };

// One (position, move) pair and what the games gave it.
struct BookCount {
  uint64_t key;
  uint16_t move;   // record form (book_record_move)
  uint32_t games;  // times played
  uint64_t points; // 2 per win, 1 per draw or unknown result, from the mover's side
};

struct BookCounts {
  std::vector<BookCount> list; // sorted and merged up to merged_size, appended after
  size_t merged_size;          // list size after the last merge
};

void book_make_init(BookCounts* counts);
// Counts the moves of the game's first max_plies plies; games from a set-up
// position add nothing.
void book_make_add_game(BookCounts* counts, const PgnGame* game, int max_plies);
// Sorts by key and move and merges equal pairs.
void book_make_merge(BookCounts* counts);
// The records of the book, sorted by key, then by descending weight, then by move.
std::vector<BookEntry> book_make_entries(BookCounts* counts, uint32_t min_count);
// Writes the records in the file format to a file beside the output, then
// renames it over the output; false with errno set on failure, the output
// untouched.
bool book_write(const char* file_name, const std::vector<BookEntry>& entries);
