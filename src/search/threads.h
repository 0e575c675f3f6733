// The threads of a search: thread 0 is the caller of search_run, the
// helpers search the same root on threads of their own. They are started and
// ended only when the thread count changes and wait idle between searches;
// each searches with its own board, ordering tables, caches and counts, and
// they share only the transposition table and the counts of nodes and
// tablebase hits.
#pragma once

#include <cstdint>

#include "search/search.h"

// How far threads_set got: every thread asked for, or fewer for want of
// memory or because the system would start no more.
enum ThreadsOutcome { THREADS_ALL_STARTED, THREADS_NO_MEMORY, THREADS_NOT_STARTED };

// A helper's record with its caches, not started; null when the memory cannot be had.
SearchThread* threads_new_record(Search* search, int id);
void threads_free_record(SearchThread* thread);

// count threads search from now on, the main one included (1..THREADS_MAX);
// when fewer start, pool.size tells how many. Outside a search only.
ThreadsOutcome threads_set(Search* search, int count);
// Ends every helper; the main thread's record stays.
void threads_end_all(Search* search);

// Main thread: hands every helper the prepared root and wakes them.
void threads_start_search(Search* search);
// Main thread: tells the helpers to stop and waits until each is idle.
void threads_stop_search(Search* search);
// Adds the thread's nodes (and tablebase hits) since its last call to the
// counts shared by the threads of the search, and returns the node count:
// every thread's nodes as last published (exact once the helpers are stopped).
uint64_t threads_publish_nodes(SearchThread* thread);
// The countdown to a thread's next check under a node limit: at most an
// eighth of its share of the nodes left (the nodes left over the threads), or
// all that is left for one thread alone; at least 1, and unchanged once the
// limit is reached.
int threads_node_countdown(const ThreadPool* pool, int countdown, uint64_t total, uint64_t limit);
// Outside a search: the next search counts from 0.
void threads_clear_nodes(Search* search);
// A thread's counts and best line before it searches a new root.
void threads_reset_counts(SearchThread* thread);
