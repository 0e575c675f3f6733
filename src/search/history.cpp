// The killer and history tables.
#include "search/history.h"

#include <cstring>

void history_reset(HistoryTables* tables) {
  std::memset(tables->killers, 0, sizeof(tables->killers));
  std::memset(tables->history, 0, sizeof(tables->history));
  for (int p = 0; p < 12; p++) {
    for (int s = 0; s < 64; s++) {
      // Both counts start at 1, so a move never tried has a full success ratio and the divisor is
      // not zero.
      tables->history_hit[p][s] = 1;
      tables->history_tot[p][s] = 1;
    }
  }
}

// The board must be the position before the move is made, because the piece is read from its
// origin square.
void history_record_best(HistoryTables* tables, const Board* board, Move move, int depth, int height) {
  if (move_is_tactical(move, board)) return;
  // Shifting only for a different move keeps the first killer from filling both slots.
  if (move != tables->killers[height][0]) {
    tables->killers[height][1] = tables->killers[height][0];
    tables->killers[height][0] = move;
  }
  uint16_t* score = &tables->history[history_piece(board, move)][history_square(move)];
  int updated = *score + depth * depth;
  if (updated >= HISTORY_MAX) {
    *score = static_cast<uint16_t>(updated < 65535 ? updated : 65535);
    // All entries are halved together, which keeps their order. A score of 16000 at depth 20
    // reaches 16400 and ends as 8200; rounding up keeps a score of 1 from fading to 0.
    for (int p = 0; p < 12; p++) {
      for (int s = 0; s < 64; s++) tables->history[p][s] = static_cast<uint16_t>((tables->history[p][s] + 1) / 2);
    }
  } else {
    *score = static_cast<uint16_t>(updated);
  }
}

void history_record_cutoff(HistoryTables* tables, const Board* board, const Move* searched, int count) {
  for (int i = 0; i < count; i++) {
    Move move = searched[i];
    if (move_is_tactical(move, board)) continue;
    int piece = history_piece(board, move);
    int square = history_square(move);
    // Only the last move made the cut-off.
    if (i == count - 1) tables->history_hit[piece][square]++;
    if (++tables->history_tot[piece][square] >= HISTORY_MAX) {
      // Halving both counts nearly keeps their ratio, and rounding up leaves hits at least 1 and
      // no greater than tries.
      tables->history_hit[piece][square] = static_cast<uint16_t>((tables->history_hit[piece][square] + 1) / 2);
      tables->history_tot[piece][square] = static_cast<uint16_t>((tables->history_tot[piece][square] + 1) / 2);
    }
  }
}
