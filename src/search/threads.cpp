// The threads of a search.
#include "search/threads.h"

#include <new>

#include "search/root.h"

namespace {

// A helper checks for the end of the search this often; it reads no input.
// Under a node limit with helpers, the nodes left are cut into this many
// shares per thread: a thread checks again after one share. The threads do
// not check at the same moments, so a share of the nodes left over the
// threads alone would overshoot by a good part of it.
enum { HELPER_POLL_INTERVAL = 1000, NODE_SHARES_PER_THREAD = 8 };

// A helper's periodic check: publish the nodes, notice the end of the search
// or the node limit.
void helper_poll(SearchThread* thread) {
  ThreadPool* pool = &thread->search->pool;
  uint64_t total = threads_publish_nodes(thread);
  // At the node limit a helper ends its part by itself: the main thread's
  // next check may be far off when the threads do not get the same time.
  if (pool->stop.load(std::memory_order_relaxed) || (pool->has_node_limit && total >= pool->node_limit)) {
    thread->abandoned = true;
    return;
  }
  if (pool->has_node_limit) {
    thread->poll_countdown = threads_node_countdown(pool, thread->poll_countdown, total, pool->node_limit);
  }
}

// Odd helpers run one ply ahead of the others, so that the threads do not
// all search the same tree at the same time.
void helper_search(SearchThread* thread) {
  ThreadPool* pool = &thread->search->pool;
  for (int depth = 1 + (thread->id & 1); depth < MAX_DEPTH; depth++) {
    if (pool->stop.load(std::memory_order_relaxed)) break;
    thread->board = thread->root;
    search_root(thread, &thread->root_list, &thread->board, depth,
                depth == 1 ? SEARCH_TYPE_FULL_WINDOW : SEARCH_TYPE_NORMAL);
    if (thread->abandoned) break;
  }
  threads_publish_nodes(thread);
}

void helper_main(SearchThread* thread) {
  ThreadPool* pool = &thread->search->pool;
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(pool->mutex);
  for (;;) {
    pool->wake.wait(lock, [pool, &seen] { return pool->exit || pool->search_id != seen; });
    if (pool->exit) break;
    seen = pool->search_id;
    lock.unlock();
    helper_search(thread);
    lock.lock();
    if (--pool->busy == 0) pool->idle.notify_all();
  }
}

} // namespace

SearchThread* threads_new_record(Search* search, int id) {
  SearchThread* thread = new (std::nothrow) SearchThread();
  if (thread == nullptr) return nullptr;
  if (!eval_context_init(&thread->eval, &search->eval)) {
    delete thread;
    return nullptr;
  }
  thread->id = id;
  thread->search = search;
  thread->main = nullptr; // search_new makes thread 0 the main one
  thread->poll = helper_poll;
  thread->table = &search->table;
  thread->params = &search->params;
  thread->syzygy = &search->syzygy;
  return thread;
}

void threads_free_record(SearchThread* thread) {
  eval_context_free(&thread->eval);
  delete thread;
}

void threads_end_all(Search* search) {
  ThreadPool* pool = &search->pool;
  pool->stop.store(true);
  {
    std::lock_guard<std::mutex> lock(pool->mutex);
    pool->exit = true;
  }
  pool->wake.notify_all();
  for (int i = 1; i < pool->size; i++) {
    pool->threads[i]->handle.join();
    threads_free_record(pool->threads[i]);
    pool->threads[i] = nullptr;
  }
  pool->size = 1;
  pool->busy = 0;
  pool->exit = false;
  // New helpers start from search 0: none of them may take an old search for a new one.
  pool->search_id = 0;
}

ThreadsOutcome threads_set(Search* search, int count) {
  ThreadPool* pool = &search->pool;
  if (count < 1) count = 1;
  if (count > THREADS_MAX) count = THREADS_MAX;
  if (count == pool->size) return THREADS_ALL_STARTED;
  threads_end_all(search);
  for (int i = 1; i < count; i++) {
    // Whatever a helper lacks, the engine goes on with the threads it has.
    SearchThread* thread = threads_new_record(search, i);
    if (thread == nullptr) return THREADS_NO_MEMORY;
    // The library reports a thread it cannot start by throwing.
    try {
      thread->handle = std::thread(helper_main, thread);
    } catch (...) {
      threads_free_record(thread);
      return THREADS_NOT_STARTED;
    }
    pool->threads[i] = thread;
    pool->size = i + 1;
  }
  return THREADS_ALL_STARTED;
}

void threads_reset_counts(SearchThread* thread) {
  thread->node_count = 0;
  thread->tb_hits = 0;
  thread->seldepth = 0;
  thread->abandoned = false;
  thread->best_move = MOVE_NONE;
  thread->best_value = 0;
  thread->best_pv[0] = MOVE_NONE;
}

void threads_start_search(Search* search) {
  ThreadPool* pool = &search->pool;
  if (pool->size == 1) return;
  const SearchThread* main = pool->threads[0];
  const SearchLimits* limits = &search->main.limits;
  for (int i = 1; i < pool->size; i++) {
    SearchThread* thread = pool->threads[i];
    threads_reset_counts(thread);
    thread->poll_countdown = HELPER_POLL_INTERVAL;
    if (limits->has_node_limit) {
      thread->poll_countdown =
          threads_node_countdown(pool, HELPER_POLL_INTERVAL, pool->nodes.load(), limits->node_limit);
    }
    thread->poll_interval = HELPER_POLL_INTERVAL;
    thread->root_legal_count = main->root_legal_count;
    thread->tb_men = main->tb_men;
    thread->root = main->root;
    thread->root_list = main->root_list;
    thread->published = 0;
    thread->published_tb_hits = 0;
    history_reset(&thread->history);
  }
  pool->has_node_limit = limits->has_node_limit;
  pool->node_limit = limits->node_limit;
  pool->stop.store(false);
  {
    std::lock_guard<std::mutex> lock(pool->mutex);
    pool->busy = pool->size - 1;
    pool->search_id++;
  }
  pool->wake.notify_all();
}

void threads_stop_search(Search* search) {
  ThreadPool* pool = &search->pool;
  if (pool->size == 1) return;
  pool->stop.store(true);
  std::unique_lock<std::mutex> lock(pool->mutex);
  pool->idle.wait(lock, [pool] { return pool->busy == 0; });
}

uint64_t threads_publish_nodes(SearchThread* thread) {
  ThreadPool* pool = &thread->search->pool;
  uint64_t hits = thread->tb_hits;
  if (hits != thread->published_tb_hits) {
    pool->tb_hits.fetch_add(hits - thread->published_tb_hits, std::memory_order_relaxed);
    thread->published_tb_hits = hits;
  }
  uint64_t count = thread->node_count;
  uint64_t added = count - thread->published;
  thread->published = count;
  return pool->nodes.fetch_add(added, std::memory_order_relaxed) + added;
}

int threads_node_countdown(const ThreadPool* pool, int countdown, uint64_t total, uint64_t limit) {
  if (total >= limit) return countdown;
  // One thread alone checks at the limit itself.
  uint64_t shares = pool->size == 1 ? 1 : static_cast<uint64_t>(pool->size) * NODE_SHARES_PER_THREAD;
  uint64_t share = (limit - total) / shares;
  if (share < 1) share = 1;
  return share < static_cast<uint64_t>(countdown) ? static_cast<int>(share) : countdown;
}

void threads_clear_nodes(Search* search) {
  ThreadPool* pool = &search->pool;
  pool->nodes.store(0, std::memory_order_relaxed);
  pool->tb_hits.store(0, std::memory_order_relaxed);
  for (int i = 0; i < pool->size; i++) {
    pool->threads[i]->published = 0;
    pool->threads[i]->published_tb_hits = 0;
  }
}
