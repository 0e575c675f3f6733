// Perft: counts the leaves of the legal move tree with the engine's own
// generator, legality test and make/unmake.
#include "board/perft.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "board/legal.h"
#include "board/makemove.h"
#include "board/move.h"

// Walks the legal move tree depth first on a single board. Each move is made, its subtree counted
// and the move taken back with the same undo record, so the caller's board ends as it began.
// Separately, a parser splits a suite line into the FEN and the expected counts to compare such a
// walk with.
uint64_t perft_count(Board* board, int depth, bool bulk) {
  if (depth <= 0) return 1;
  MoveList list;
  gen_legal_moves(&list, board);
  if (bulk && depth == 1) return (uint64_t)list.size;
  uint64_t leaves = 0;
  for (int i = 0; i < list.size; i++) {
    UndoRecord undo;
    board_make_move(board, list.move[i], &undo);
    leaves += depth == 1 ? 1 : perft_count(board, depth - 1, bulk);
    board_unmake_move(board, list.move[i], &undo);
  }
  return leaves;
}

bool perft_parse_line(const char* line, char* fen, int fen_size, uint64_t expected[PERFT_MAX_DEPTH + 1]) {
  for (int d = 0; d <= PERFT_MAX_DEPTH; d++) expected[d] = 0;
  const char* end = std::strchr(line, ';');
  if (end == nullptr) end = line + std::strlen(line);
  const char* start = line;
  while (start < end && std::isspace((unsigned char)*start)) start++;
  const char* last = end;
  while (last > start && std::isspace((unsigned char)last[-1])) last--;
  const int length = (int)(last - start);
  // The terminator needs a byte too: a fen_size of 8 admits at most 7 characters.
  if (length == 0 || length >= fen_size) return false;
  std::memcpy(fen, start, length);
  fen[length] = '\0';

  const char* p = end;
  if (*p != ';') return false;
  while (*p == ';') {
    p++;
    while (*p == ' ' || *p == '\t') p++;
    if (*p != 'D') return false;
    p++;
    char* after;
    const long depth = std::strtol(p, &after, 10);
    if (after == p || depth < 1 || depth > PERFT_MAX_DEPTH) return false;
    p = after;
    while (*p == ' ' || *p == '\t') p++;
    // A digit must come first, since strtoull would accept a sign and wrap -1 to a huge count.
    if (!std::isdigit((unsigned char)*p)) return false;
    expected[depth] = std::strtoull(p, &after, 10);
    p = after;
    while (std::isspace((unsigned char)*p)) p++;
  }
  return *p == '\0';
}
