// The helper threads of the parallel search.
#include "search/threads.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "base/util.h"
#include "eval/eval.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "search/root.h"
#include "search/search.h"
#include "search/sort.h"

namespace {

// A helper checks for the end of the search this often; it reads no input.
enum { HELPER_POLL_INTERVAL = 1000 };

struct SearchHelper {
  SearchThread thread;
  SearchState state;
  Board root;         // the position to search, copied before every iteration
  Board board;
  MoveList root_list;
  SortStorage sort_storage;
  SortTables sort;
  PawnTable pawns;        // the thread's evaluation caches, allocated by the main thread
  MaterialTable materials;
  EvalCacheEntry* evaluations;
  EvalCaches caches;      // points at the three above
  std::thread handle;
};

std::mutex pool_mutex;
std::condition_variable pool_wake; // helpers: a new search, or the end
std::condition_variable pool_idle; // main thread: every helper is idle again
SearchHelper* pool[THREADS_MAX];
int pool_size = 0;          // helpers
uint64_t pool_search_id = 0; // counts searches, so a helper sees each once
int pool_busy = 0;          // helpers still searching
bool pool_exit = false;
std::atomic<bool> pool_stop(false);

// Odd helpers run one ply ahead of the others, so that the threads do not
// all search the same tree at the same time.
void helper_search(SearchHelper* helper) {
  SearchState* state = &helper->state;
  for (int depth = 1 + (helper->thread.id & 1); depth < MAX_DEPTH; depth++) {
    if (pool_stop.load(std::memory_order_relaxed)) break;
    helper->board = helper->root;
    search_root(&helper->thread, &helper->root_list, &helper->board, depth,
                depth == 1 ? SEARCH_TYPE_FULL_WINDOW : SEARCH_TYPE_NORMAL);
    if (state->abandoned) break;
  }
  helper->thread.nodes.store(state->node_count, std::memory_order_relaxed);
  helper->thread.tb_hits.store(state->tb_hits, std::memory_order_relaxed);
}

void helper_main(SearchHelper* helper) {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(pool_mutex);
  for (;;) {
    pool_wake.wait(lock, [&seen] { return pool_exit || pool_search_id != seen; });
    if (pool_exit) break;
    seen = pool_search_id;
    lock.unlock();
    helper_search(helper);
    lock.lock();
    if (--pool_busy == 0) pool_idle.notify_all();
  }
}

void threads_end_all() {
  pool_stop.store(true);
  {
    std::lock_guard<std::mutex> lock(pool_mutex);
    pool_exit = true;
  }
  pool_wake.notify_all();
  for (int i = 0; i < pool_size; i++) {
    pool[i]->handle.join();
    mem_free(pool[i]->pawns.entries);
    mem_free(pool[i]->materials.entries);
    mem_free(pool[i]->evaluations);
    delete pool[i];
    pool[i] = nullptr;
  }
  pool_size = 0;
  pool_busy = 0;
  pool_exit = false;
  // New helpers start from search 0: none of them may take an old search for a new one.
  pool_search_id = 0;
}

// At exit ("quit", the end of input, even during a search) the helpers end
// before the process does.
void threads_at_exit() { threads_end_all(); }

} // namespace

ThreadsOutcome threads_set(int count) {
  if (count < 1) count = 1;
  if (count > THREADS_MAX) count = THREADS_MAX;
  if (count - 1 == pool_size) return THREADS_ALL_STARTED;
  static bool exit_hook = false;
  if (!exit_hook) {
    std::atexit(threads_at_exit);
    exit_hook = true;
  }
  threads_end_all();
  for (int i = 0; i < count - 1; i++) {
    SearchHelper* helper = new (std::nothrow) SearchHelper();
    if (helper == nullptr) return THREADS_NO_MEMORY;
    helper->sort = {helper->sort_storage.killers, helper->sort_storage.history, helper->sort_storage.history_hit,
                    helper->sort_storage.history_tot};
    helper->thread.id = i + 1;
    helper->thread.state = &helper->state;
    helper->thread.sort = &helper->sort;
    pawn_alloc_table(&helper->pawns);
    material_alloc_table(&helper->materials);
    helper->evaluations = eval_cache_new();
    helper->caches = {&helper->pawns, &helper->materials, helper->evaluations};
    helper->thread.caches = &helper->caches;
    // The library reports a thread it cannot start by throwing; the engine
    // goes on with the threads it has.
    try {
      helper->handle = std::thread(helper_main, helper);
    } catch (...) {
      mem_free(helper->pawns.entries);
      mem_free(helper->materials.entries);
      mem_free(helper->evaluations);
      delete helper;
      return THREADS_NOT_STARTED;
    }
    pool[i] = helper;
    pool_size = i + 1;
  }
  return THREADS_ALL_STARTED;
}

int threads_count() { return pool_size + 1; }

void threads_start_search(const Board* board, const MoveList* root_list) {
  if (pool_size == 0) return;
  for (int i = 0; i < pool_size; i++) {
    SearchHelper* helper = pool[i];
    std::memset(&helper->state, 0, sizeof(helper->state));
    helper->state.poll_countdown = HELPER_POLL_INTERVAL;
    helper->state.poll_interval = HELPER_POLL_INTERVAL;
    helper->state.multipv = 1;
    helper->state.root_legal_count = search_state.root_legal_count;
    helper->root = *board;
    helper->root_list = *root_list;
    sort_reset(&helper->sort);
  }
  pool_stop.store(false);
  {
    std::lock_guard<std::mutex> lock(pool_mutex);
    pool_busy = pool_size;
    pool_search_id++;
  }
  pool_wake.notify_all();
}

void threads_stop_search() {
  if (pool_size == 0) return;
  pool_stop.store(true);
  std::unique_lock<std::mutex> lock(pool_mutex);
  pool_idle.wait(lock, [] { return pool_busy == 0; });
}

bool threads_stop_requested() { return pool_stop.load(std::memory_order_relaxed); }

void threads_clear_nodes() {
  for (int i = 0; i < pool_size; i++) {
    pool[i]->thread.nodes.store(0, std::memory_order_relaxed);
    pool[i]->thread.tb_hits.store(0, std::memory_order_relaxed);
  }
}

uint64_t threads_helper_tb_hits() {
  uint64_t total = 0;
  for (int i = 0; i < pool_size; i++) total += pool[i]->thread.tb_hits.load(std::memory_order_relaxed);
  return total;
}

uint64_t threads_helper_nodes() {
  uint64_t total = 0;
  for (int i = 0; i < pool_size; i++) total += pool[i]->thread.nodes.load(std::memory_order_relaxed);
  return total;
}
