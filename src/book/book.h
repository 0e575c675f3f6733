// The opening book: 16-byte big-endian records sorted by position key.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/move.h"

struct BookEntry {
  uint64_t key;
  uint16_t move;
  uint16_t weight;
  uint16_t unused1; // read with the record, never used
  uint16_t unused2;
};

void book_reset();
void book_open(const char* file_name);
Move book_pick_move(Board* board);
