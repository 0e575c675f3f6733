// The opening book: 16-byte big-endian records sorted by position key.
//
// Record layout (all fields unsigned, most significant byte first):
//   bytes 0-7   key     the engine's own position key (Board::key) before the move
//   bytes 8-9   move    destination in bits 0-5, origin in bits 6-11 (64-square
//                       indexes); bits 12-15 zero. Castling is the king's
//                       two-square move, or the king onto its own rook as other
//                       tools write it: both are read as the castling.
//   bytes 10-11 weight  relative frequency among the position's moves; 0 never
//   bytes 12-15         two 16-bit fields, read and not used
// Records are sorted by key (unsigned), so a position's records are adjacent.
// The file has no header; bytes after the last whole record are ignored.
#pragma once

#include <cstdint>
#include <cstdio>

#include "board/board.h"
#include "board/move.h"

enum { BOOK_RECORD_SIZE = 16 };

struct BookEntry {
  uint64_t key;
  uint16_t move;
  uint16_t weight;
  uint16_t unused1; // read with the record, never used
  uint16_t unused2;
};

enum { BOOK_NAME_SIZE = 4096 };

// One process-wide instance. Opened at most once and never closed. A lookup
// that cannot read the file gives no move and says so in an info string.
struct BookState {
  std::FILE* file;           // null when there is no book
  int64_t record_count;      // whole records in the file; 0 without a file
  char name[BOOK_NAME_SIZE]; // as the user was told it, for the lines that name the book
};

// The weight of the record a pick chose, and of all the position's records.
struct BookShare {
  uint64_t weight;
  uint64_t total;
};

extern BookState book_state;

void book_reset();
// False, with no book, when the file cannot be opened or read; errno then
// says why.
bool book_open(const char* file_name);
// The same for a file already opened for binary reading (the shell opens it
// through the platform layer) under the name given; takes it over, closing it
// on failure.
bool book_open_stream(std::FILE* file, const char* name);
// A move of the position drawn by weight, or MOVE_NONE; share, when given,
// gets the chosen record's part of the weight.
Move book_pick_move(Board* board, BookShare* share = nullptr);

enum { BOOK_READ_FAILED = -1 };

// Index of the first record with the key, or the record count when none has
// it; BOOK_READ_FAILED when the file could not be read.
int64_t book_find_first(uint64_t key);
// False when the record cannot be read: the file is shorter than when it was
// opened, or a read failed. book_read_error then says why.
bool read_entry(BookEntry* entry, int64_t index);
bool read_integer(std::FILE* file, int bytes, uint64_t* value);
const char* book_read_error();
// Uniform in 0 .. n - 1 from the C library's rand(), 0 when n is 0.
uint64_t book_random(uint64_t n);

// The engine's move that a record's move stands for in this position, or
// MOVE_NONE when no legal move matches (flag bits set, key collision, a
// castling the position does not allow).
Move book_match_move(uint16_t record_move, Board* board);
// The record form of an engine move: its two squares, castling written as the
// king onto its own rook.
uint16_t book_record_move(Move move);
