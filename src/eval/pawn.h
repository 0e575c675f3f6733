// The pawn-structure table: terms and facts that depend on the pawns alone.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "eval/cache.h"
#include "eval/weights.h"

// PawnInfo::pawn_flags
enum { PAWN_ON_SECOND_RANK = 1 };

struct PawnInfo {
  uint32_t key_check;    // high half of the pawn key; 0 in an empty entry
  int16_t opening_score; // white's view, weighted
  int16_t endgame_score;
  uint8_t pawn_flags[2];       // PAWN_*, by colour
  uint8_t passed_files[2];     // bit f (0 = file a) set for a passed pawn on that file
  uint8_t single_file_pawn[2]; // all pawns on one file, not outflanked from behind:
                               // relative square of the leading pawn; else 0
  // Shelter and storm terms of each colour's king on its first rank, by file
  // (0 = a): they depend on the pawns alone, so the king terms read them here.
  // The shelter is kept as what the pawns take off the bare value (see
  // pawn_bare_shelter), so that the empty entry a pawnless key meets is right.
  uint8_t back_shelter_gain[2][8];
  uint8_t back_storm[2][8];
};

struct PawnTable {
  PawnInfo* entries;
  int size;
  int mask;
};

enum { PAWN_TABLE_SIZE = 16384 };

// By relative row: scales candidate and passed pawns, 0..256.
extern const int rank_factor[16];

void pawn_compute(const EvalParams* params, PawnInfo* info, const Board* board);
// The shelter term of a king on the column without own pawns near it.
inline int pawn_bare_shelter(int column) { return 36 * (2 + (column > 4) + (column < 11)); }
// Shelter (own pawns on the relative rows in row_mask) and storm (enemy pawns)
// on the king's column, 4..11, and its neighbours.
void pawn_shelter_storm(const Board* board, int colour, int column, int row_mask, int* shelter, int* storm);

inline void pawn_probe(const PawnTable* table, const EvalParams* params, PawnInfo* info, const Board* board) {
  eval_cache_probe(table->entries, table->mask, board->pawn_key, info,
                   [params, board](PawnInfo* out) { pawn_compute(params, out, board); });
}
