// The root search: one iteration over the root move list.
#pragma once

#include "board/board.h"
#include "board/move.h"

enum { SEARCH_TYPE_NORMAL = 0, SEARCH_TYPE_FULL_WINDOW = 1 };

// Returns the iteration's best score, or SCORE_NONE for an empty list. With
// SEARCH_TYPE_FULL_WINDOW every move gets an exact score. The list leaves
// sorted by score, best first.
struct SearchThread;

int search_root(SearchThread* thread, MoveList* root_list, Board* board, int depth, int search_type);
