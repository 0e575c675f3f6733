// Placeholder transposition table until the search lands.
#include "search/trans.h"

#include <cstring>

TransTable trans_table;

void trans_init(TransTable* table) { std::memset(table, 0, sizeof(*table)); }
void trans_create(TransTable* table) { trans_init(table); }
void trans_destroy(TransTable* table) { trans_init(table); }
void trans_reset(TransTable* table) { table->generation = 0; table->used = 0; }
