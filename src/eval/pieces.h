// Piece activity, king safety and the trapped and blocked piece patterns.
#pragma once

#include "board/board.h"
#include "eval/eval.h"

// Each adds to the driver's pair (white's view).
void eval_pieces(const EvalParams* params, const Board* board, const MaterialInfo* material, const PawnInfo* pawns,
                 EvalScore* score);
void eval_king(const EvalParams* params, const Board* board, const MaterialInfo* material, const PawnInfo* pawns,
               EvalScore* score); // opening only
void eval_patterns(const Board* board, EvalScore* score);

// Shelter plus storm of the colour's king if it stood on king_square, counting
// own pawns on the relative rows in row_mask; other_value_sum is the enemy's
// piece value (for the alternative scaling). Unweighted.
int king_shelter(const EvalParams* params, const Board* board, int colour, int king_square, int row_mask,
                 int other_value_sum);
// The shelter penalty of the colour's king: the current value averaged with
// the best of it and the castling alternatives; pawns is the board's pawn
// entry. Unweighted.
int king_shelter_penalty(const EvalParams* params, const Board* board, const PawnInfo* pawns, int colour,
                         int other_value_sum);
// The penalty for enemy pieces that reach the squares around the colour's king. Unweighted.
int king_attack_penalty(const Board* board, int colour);
// What a man of that piece code adds to the attack on a king: knight and
// bishop 1, rook 2, queen 4, else 0.
int king_attack_weight(int code);

extern const int attack_factor[16]; // by number of attackers, 256 = full
