// Move-path enumeration for testing the generators, legality and make/unmake.
#pragma once

#include <cstdint>

#include "board/board.h"

// Leaves of the legal move tree to the depth. With `bulk` the last ply counts
// the legal moves instead of making them.
uint64_t perft_count(Board* board, int depth, bool bulk);

// One line of a perft suite: "FEN ;D1 20 ;D2 400". The FEN is copied into
// `fen`; depths and counts fill the arrays by depth (index 1 to PERFT_MAX_DEPTH,
// 0 where absent). False when the line holds no FEN, no count or a malformed field.
enum { PERFT_MAX_DEPTH = 15 };
bool perft_parse_line(const char* line, char* fen, int fen_size, uint64_t expected[PERFT_MAX_DEPTH + 1]);
