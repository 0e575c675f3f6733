// The helper threads of the parallel search.
#include "search/threads.h"

#include <atomic>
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
// Under a node limit with helpers, the nodes left are cut into this many
// shares per thread: a thread checks again after one share. The threads do
// not check at the same moments, so a share of the nodes left over the
// threads alone would overshoot by a good part of it.
enum { HELPER_POLL_INTERVAL = 1000, NODE_SHARES_PER_THREAD = 8 };

struct SearchHelper {
  SearchThread thread;
  SearchState state;
  Board root; // the position to search, copied before every iteration
  Board board;
  MoveList root_list;
  SortStorage sort_storage;
  SortTables sort;
  PawnTable pawns; // the thread's evaluation caches, allocated by the main thread
  MaterialTable materials;
  EvalCacheEntry* evaluations;
  EvalCaches caches; // points at the three above
  std::thread handle;
};

std::mutex pool_mutex;
std::condition_variable pool_wake; // helpers: a new search, or the end
std::condition_variable pool_idle; // main thread: every helper is idle again
SearchHelper* pool[THREADS_MAX];
int pool_size = 0;           // helpers
uint64_t pool_search_id = 0; // counts searches, so a helper sees each once
int pool_busy = 0;           // helpers still searching
bool pool_exit = false;
std::atomic<bool> pool_stop(false);
// The nodes every thread of the search has published, the main one included.
// Each adds its own since its last check, so a thread that adds reads every
// addition made before its own.
std::atomic<uint64_t> pool_nodes(0);
std::atomic<uint64_t> pool_tb_hits(0); // likewise the tablebase hits
bool pool_has_node_limit = false;      // the search's node limit, for the helpers
uint64_t pool_node_limit = 0;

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
  threads_publish_nodes(&helper->thread);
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

// A helper and its caches; the thread is ended or was never started.
void helper_free(SearchHelper* helper) {
  mem_free(helper->pawns.entries);
  mem_free(helper->materials.entries);
  mem_free(helper->evaluations);
  delete helper;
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
    helper_free(pool[i]);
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
    // Whatever a helper lacks, the engine goes on with the threads it has.
    bool cached = pawn_alloc_table(&helper->pawns) && material_alloc_table(&helper->materials) &&
                  (helper->evaluations = eval_cache_new()) != nullptr;
    if (!cached) {
      helper_free(helper);
      return THREADS_NO_MEMORY;
    }
    helper->caches = {&helper->pawns, &helper->materials, helper->evaluations};
    helper->thread.caches = &helper->caches;
    // The library reports a thread it cannot start by throwing.
    try {
      helper->handle = std::thread(helper_main, helper);
    } catch (...) {
      helper_free(helper);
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
    if (search_limits.has_node_limit) {
      helper->state.poll_countdown =
          threads_node_countdown(HELPER_POLL_INTERVAL, pool_nodes.load(), search_limits.node_limit);
    }
    helper->state.poll_interval = HELPER_POLL_INTERVAL;
    helper->state.multipv = 1;
    helper->state.root_legal_count = search_state.root_legal_count;
    helper->root = *board;
    helper->root_list = *root_list;
    helper->thread.published = 0;
    helper->thread.published_tb_hits = 0;
    sort_reset(&helper->sort);
  }
  pool_has_node_limit = search_limits.has_node_limit;
  pool_node_limit = search_limits.node_limit;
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

void search_helper_poll(SearchThread* thread) {
  SearchState* state = thread->state;
  uint64_t total = threads_publish_nodes(thread);
  // At the node limit a helper ends its part by itself: the main thread's
  // next check may be far off when the threads do not get the same time.
  if (pool_stop.load(std::memory_order_relaxed) || (pool_has_node_limit && total >= pool_node_limit)) {
    state->abandoned = true;
    return;
  }
  if (pool_has_node_limit)
    state->poll_countdown = threads_node_countdown(state->poll_countdown, total, pool_node_limit);
}

uint64_t threads_publish_nodes(SearchThread* thread) {
  uint64_t hits = thread->state->tb_hits;
  if (hits != thread->published_tb_hits) {
    pool_tb_hits.fetch_add(hits - thread->published_tb_hits, std::memory_order_relaxed);
    thread->published_tb_hits = hits;
  }
  uint64_t count = thread->state->node_count;
  uint64_t added = count - thread->published;
  thread->published = count;
  return pool_nodes.fetch_add(added, std::memory_order_relaxed) + added;
}

uint64_t threads_tb_hits() { return pool_tb_hits.load(std::memory_order_relaxed); }

int threads_node_countdown(int countdown, uint64_t total, uint64_t limit) {
  if (total >= limit) return countdown;
  // One thread alone checks at the limit itself.
  uint64_t shares = pool_size == 0 ? 1 : static_cast<uint64_t>(pool_size + 1) * NODE_SHARES_PER_THREAD;
  uint64_t share = (limit - total) / shares;
  if (share < 1) share = 1;
  return share < static_cast<uint64_t>(countdown) ? static_cast<int>(share) : countdown;
}

void threads_clear_nodes() {
  pool_nodes.store(0, std::memory_order_relaxed);
  search_main.published = 0;
  pool_tb_hits.store(0, std::memory_order_relaxed);
  search_main.published_tb_hits = 0;
}
