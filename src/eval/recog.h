// Endgame recognizers: drawish endings found from the material signature and
// the squares of the few men left.
#pragma once

#include "board/board.h"
#include "eval/material.h"
#include "eval/pawn.h"

enum { RECOG_LIST_SIZE = 8 }; // kings plus the men of the recognized endings, 0-ended

// Inside the evaluation: may lower entries of scale (white, black) to 0 or 1.
void eval_draw(const Board* board, const MaterialInfo* material, const PawnInfo* pawns, int scale[2]);
// For the search: true when the position (at most four men) is a dead draw.
bool recog_draw(const MaterialTable* materials, const EvalParams* params, const Board* board);

// The men seen from side: its pieces (king first), its pawns, the other
// side's pieces (king first) and pawns, 0-ended; mirrored so that side plays
// up the board and its first pawn stands on files a to d. Longer material
// than the recognized endings is cut at RECOG_LIST_SIZE - 1 men.
void recog_squares(int* list, const Board* board, int side);
bool has_bishop_on_colour(const Board* board, int square, int colour);

// The rules on a normalised list (pawn side white, pawn on files a to d).
// defender_to_move is 1 when the side without the pawn is to move.
bool draw_kqkp(const int* list, int defender_to_move);
bool draw_krkp(const int* list, int defender_to_move);
bool draw_krpkr(const int* list);
bool draw_kbkp(const int* list);
bool draw_knkp(const int* list);
bool draw_knpk(const int* list);
bool draw_kbpkb(const int* list);
bool draw_kbpk(int pawn, int bishop, int defender);
bool draw_kpk(int pawn, int king, int defender, int defender_to_move);
