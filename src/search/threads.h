// The helper threads of the parallel search. They are started and ended only
// when the thread count changes, wait idle between searches, and each
// searches the root with its own board, ordering tables, caches and search
// state; they share only the transposition table and the counts of nodes and
// tablebase hits with the main thread.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/move.h"

struct SearchThread;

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
// Adds the thread's nodes (and tablebase hits) since its last call to the
// counts shared by the threads of the search, and returns the node count:
// every thread's nodes as last published (exact once the helpers are stopped).
uint64_t threads_publish_nodes(SearchThread* thread);
// The tablebase hits the threads published with their nodes.
uint64_t threads_tb_hits();
// The countdown to a thread's next check under a node limit: at most an
// eighth of its share of the nodes left (the nodes left over the threads), or
// all that is left for one thread alone; at least 1, and unchanged once the
// limit is reached.
int threads_node_countdown(int countdown, uint64_t total, uint64_t limit);
// Outside a search: the next search counts from 0.
void threads_clear_nodes();
