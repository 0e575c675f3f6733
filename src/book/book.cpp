// Placeholder book until the book lands: never has a move.
#include "book/book.h"

void book_reset() {}
void book_open(const char*) {}
Move book_pick_move(Board*) { return MOVE_NONE; }
