// The helper threads of the parallel search. They are started and ended only
// when the thread count changes, wait idle between searches, and each
// searches the root with its own board, ordering tables, caches and search
// state; they share only the transposition table with the main thread.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/move.h"

enum { THREADS_MAX = 64 };

// How far threads_set got: every thread asked for, or fewer for want of
// memory or because the system would start no more.
enum ThreadsOutcome { THREADS_ALL_STARTED, THREADS_NO_MEMORY, THREADS_NOT_STARTED };

// count threads search from now on, the main one included (1..THREADS_MAX);
// when fewer start, threads_count tells how many. Outside a search only.
ThreadsOutcome threads_set(int count);
int threads_count();

// Main thread: hands every helper the prepared root and wakes them.
void threads_start_search(const Board* board, const MoveList* root_list);
// Main thread: tells the helpers to stop and waits until each is idle.
void threads_stop_search();
bool threads_stop_requested();
// The helpers' nodes, as last published (exact once they are stopped).
uint64_t threads_helper_nodes();
uint64_t threads_helper_tb_hits();
// Outside a search: the next search counts from 0.
void threads_clear_nodes();
