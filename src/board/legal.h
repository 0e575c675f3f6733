// Legality, check detection, evasions and the checking-move test.
#pragma once

#include "board/board.h"
#include "board/move.h"

struct AttackInfo {
  int size;         // men giving check: 0, 1 or 2 in play; more only in set-up positions
  int square[3];    // the first two of them, 0-ended
  int direction[3]; // unit step from the king toward a sliding checker, 0 for pawn or knight; 0-ended
};

void legal_find_checkers(AttackInfo* info, const Board* board);
// The side not to move is not in check: the position may stand.
bool board_is_legal(const Board* board);
bool board_is_check(const Board* board);
bool move_is_legal(Move move, Board* board);
void gen_legal_moves(MoveList* list, Board* board);
bool gen_evasions(MoveList* list, const Board* board, const AttackInfo* info, bool legal, bool stop);
void gen_legal_evasions(MoveList* list, const Board* board, const AttackInfo* info);
bool board_is_mate(const Board* board);
bool move_is_pseudo_legal(Move move, const Board* board);
bool move_gives_check(Move move, Board* board);
