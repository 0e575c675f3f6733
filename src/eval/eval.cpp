// Placeholder evaluation until the evaluation lands.
#include "eval/eval.h"

int eval_board(const Board* board, int, int) {
  int score = board->piece_material[0] - board->piece_material[1];
  return board->side_to_move == 0 ? score : -score;
}
void eval_init() {}
