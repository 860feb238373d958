// The framework's main-thread queue (lock-free lists of callbacks in pooled nodes, one per queueing
// thread) and its worker-thread runner.
#include "framework/core/ThreadUtility.h"

#include "framework/core/Log.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Norvel::Utility {
namespace {

// A queued callback. Nodes come from the queueing thread's pool and go back to it after they ran, so a
// steady stream of callbacks allocates nothing.
struct Pool;
struct Node {
  std::function<void()> callback;
  Node* next = nullptr;
  Pool* home = nullptr;
  // Place in the one order of all queued callbacks: by `ticket`, then (within one ticket, which only one
  // thread ever uses) by `seq`, the thread's own count.
  std::uint64_t ticket = 0;
  std::uint64_t seq = 0;
  bool Before(const Node& other) const {
    return ticket != other.ticket ? ticket < other.ticket : seq < other.seq;
  }
};

// One queueing thread's share of the queue: its waiting callbacks and its nodes.
//  - `queued`: the thread's callbacks waiting for the dispatch, newest first. The thread pushes with
//    compare-and-swap, the dispatch takes the whole list in one exchange; each thread has its own, so the
//    threads do not fight over one list head.
//  - nodes: only the thread takes them (from `free`, refilled from `returned` in one exchange, so no node
//    is ever popped singly from a shared list); only the dispatch gives them back.
// A pool outlives its thread: callbacks of a thread that ended may still wait, so the pool goes to the next
// new thread instead of being freed.
struct Pool {
  static constexpr int kBlock = 128;  // nodes made at a time when the pool runs dry
  alignas(64) std::atomic<Node*> queued{nullptr};
  alignas(64) Node* free = nullptr;
  alignas(64) std::atomic<Node*> returned{nullptr};
  std::vector<std::unique_ptr<Node[]>> blocks;
  Pool* nextMade = nullptr;  // the pool made before this one (the list the dispatch walks)

  Node* Take() {
    if (!free) free = returned.exchange(nullptr, std::memory_order_acquire);
    if (!free) {
      blocks.push_back(std::make_unique<Node[]>(kBlock));
      Node* block = blocks.back().get();
      for (int i = 0; i < kBlock; ++i) {
        block[i].home = this;
        block[i].next = i + 1 < kBlock ? &block[i + 1] : nullptr;
      }
      free = block;
    }
    Node* n = free;
    free = n->next;
    return n;
  }
  // From the dispatch, after the node's callback ran (and was dropped).
  void GiveBack(Node* n) {
    n->next = returned.load(std::memory_order_relaxed);
    while (
        !returned.compare_exchange_weak(n->next, n, std::memory_order_release, std::memory_order_relaxed)) {
    }
  }
};

// Pools not held by a running thread. Never destroyed: threads may still queue while the process exits.
struct PoolShelf {
  std::mutex mutex;
  std::vector<Pool*> idle;
  std::vector<std::unique_ptr<Pool>> all;
};
PoolShelf& Shelf() {
  static auto* shelf = new PoolShelf;
  return *shelf;
}
// Every pool ever made, newest first, for the dispatch to walk without a lock (pools are only added).
std::atomic<Pool*> gPoolsMade{nullptr};

// The calling thread's pool, taken from the shelf on its first queued callback and put back when the
// thread ends.
struct PoolLease {
  Pool* pool = nullptr;
  Pool& Get() {
    if (!pool) {
      PoolShelf& shelf = Shelf();
      std::lock_guard lock(shelf.mutex);
      if (!shelf.idle.empty()) {
        pool = shelf.idle.back();
        shelf.idle.pop_back();
      } else {
        shelf.all.push_back(std::make_unique<Pool>());
        pool = shelf.all.back().get();
        pool->nextMade = gPoolsMade.load(std::memory_order_relaxed);
        gPoolsMade.store(pool, std::memory_order_release);
      }
    }
    return *pool;
  }
  ~PoolLease() {
    if (!pool) return;
    PoolShelf& shelf = Shelf();
    std::lock_guard lock(shelf.mutex);
    shelf.idle.push_back(pool);
  }
};
thread_local PoolLease tPool;

// Tickets give all queued callbacks one order: a callback queued after another one (on the same thread,
// or on a thread that learnt of the first one) gets a later (ticket, seq), and the dispatch merges the
// threads' lists by it.
//
// A thread draws a new ticket from the shared counter only when some other thread drew one since its own
// last draw; until then it reuses the ticket it drew, counting up `seq`. That keeps the order: a ticket is
// used by the one thread that drew it, and a thread that learnt of a callback reads the counter at or past
// that callback's ticket (the counter only grows), so it either draws a later one or reads its own, later,
// ticket. A burst of callbacks from one thread then costs one read of the counter each, not a contended
// increment.
struct alignas(64) Tickets {
  std::atomic<std::uint64_t> next{0};
};
Tickets gTickets;
struct ThreadTicket {
  std::uint64_t drawn = ~std::uint64_t{0};  // the last ticket this thread drew (none yet)
  std::uint64_t seq = 0;
};
thread_local ThreadTicket tTicket;

void StampOrder(Node& node) {
  ThreadTicket& mine = tTicket;
  std::uint64_t current = gTickets.next.load(std::memory_order_relaxed);
  if (current != mine.drawn) {
    current = gTickets.next.fetch_add(1, std::memory_order_relaxed) + 1;
    mine.drawn = current;
  }
  node.ticket = current;
  node.seq = mine.seq++;
}
std::atomic<bool> gWasDispatched{false};
std::atomic<std::thread::id> gMainThread{std::thread::id()};

void Recycle(Node* n) {
  n->callback = nullptr;  // the callable and what it holds go now, not when the node is reused
  n->home->GiveBack(n);
}

void DropList(Node* n) {
  while (n) {
    Node* next = n->next;
    Recycle(n);
    n = next;
  }
}

// Merges two lists that each run in ticket order.
Node* Merge(Node* a, Node* b) {
  Node head;
  Node* tail = &head;
  while (a && b) {
    Node*& least = b->Before(*a) ? b : a;
    tail->next = least;
    tail = least;
    least = least->next;
  }
  tail->next = a ? a : b;
  return head.next;
}

// Takes every waiting callback (each thread's list in one exchange) and returns them in ticket order.
// Callbacks queued meanwhile wait for the next dispatch.
Node* TakeAll() {
  // The lists taken, oldest first; kept between dispatches so that a dispatch allocates nothing. Used
  // only until the merged list is made, before any callback runs (a callback may dispatch again).
  thread_local std::vector<Node*> taken;
  taken.clear();
  for (Pool* pool = gPoolsMade.load(std::memory_order_acquire); pool; pool = pool->nextMade) {
    // An empty list is only read: taking its cache line from the queueing thread costs that thread.
    if (!pool->queued.load(std::memory_order_relaxed)) continue;
    Node* list = pool->queued.exchange(nullptr, std::memory_order_acquire);
    Node* oldestFirst = nullptr;
    while (list) {
      Node* next = list->next;
      list->next = oldestFirst;
      oldestFirst = list;
      list = next;
    }
    if (oldestFirst) taken.push_back(oldestFirst);
  }
  // Pairwise merges: n log k for k threads' lists.
  for (std::size_t width = 1; width < taken.size(); width *= 2)
    for (std::size_t i = 0; i + width < taken.size(); i += 2 * width)
      taken[i] = Merge(taken[i], taken[i + width]);
  return taken.empty() ? nullptr : taken[0];
}

std::string NestedText(const std::exception& e) {
  std::string text = e.what();
  try {
    std::rethrow_if_nested(e);
  } catch (const std::exception& inner) {
    text += "\n ---> " + NestedText(inner);
  } catch (...) {
    text += "\n ---> unknown exception";
  }
  return text;
}

bool HasNestedAbort(const std::exception& e) {
  try {
    std::rethrow_if_nested(e);
  } catch (const ThreadAbortException&) {
    return true;
  } catch (const std::exception& inner) {
    return HasNestedAbort(inner);
  } catch (...) {
  }
  return false;
}

void NameThread(const std::string& name) {
  // Linux limits thread names to 15 characters.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

// Runs `body` and reports like every worker: started, the outcome, then the callback.
void RunReported(const std::string& name, const std::function<void()>& body,
                 const std::function<void()>& callback, bool async) {
  Log::InfoFormat("[Thread / {0}] Started", name);
  std::string outcome = "Success";
  try {
    body();
  } catch (const ThreadAbortException&) {
    Log::Error("Thread aborted while executing " + name);
    outcome = "Aborted";
  } catch (const TaskCanceledException&) {
    if (async)
      outcome = "Async task cancelled.";
    else {
      Log::ErrorFormat("Exception while executing thread:\n{0}", std::string(TaskCanceledException().what()));
      outcome = "Unexpected error";
    }
  } catch (const std::exception& e) {
    if (HasNestedAbort(e)) {
      Log::Error("Thread aborted with nested exception while executing " + name);
      outcome = "Aborted with nested exception";
    } else {
      Log::ErrorFormat("Exception while executing thread:\n{0}", NestedText(e));
      outcome = "Unexpected error";
    }
  } catch (...) {
    Log::ErrorFormat("Exception while executing thread:\n{0}", std::string("unknown exception"));
    outcome = "Unexpected error";
  }
  Log::InfoFormat("[Thread / {0}] Result: {1}", name, outcome);
  if (callback) callback();
}

}  // namespace

void ThreadUtility::SetMainThreadId() {
  gMainThread.store(std::this_thread::get_id(), std::memory_order_release);
}

bool ThreadUtility::IsMainThread() {
  return gMainThread.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void ThreadUtility::ExecuteOnMainThread(std::function<void()> callback) {
  if (!callback) return;
  const bool onMain = IsMainThread();
  if (onMain && !gWasDispatched.load(std::memory_order_relaxed)) Log::Warning(kNeverDispatchedWarning);
  if (onMain) {
    callback();
    return;
  }
  Pool& pool = tPool.Get();
  Node* node = pool.Take();
  node->callback = std::move(callback);
  StampOrder(*node);
  node->next = pool.queued.load(std::memory_order_relaxed);
  while (!pool.queued.compare_exchange_weak(node->next, node, std::memory_order_release,
                                            std::memory_order_relaxed)) {
  }
}

std::size_t ThreadUtility::InvokeAwaitingCallbacks() {
  gWasDispatched.store(true, std::memory_order_relaxed);
  Node* ordered = TakeAll();
  std::size_t ran = 0;
  while (ordered) {
    Node* node = ordered;
    ordered = node->next;
    // One failing callback must not lose the others taken in the same dispatch.
    try {
      node->callback();
    } catch (const std::exception& e) {
      Log::ErrorFormat("Exception in a callback run on the main thread:\n{0}", NestedText(e));
    } catch (...) {
      Log::Error("Unknown exception in a callback run on the main thread");
    }
    Recycle(node);
    ++ran;
  }
  return ran;
}

bool ThreadUtility::WasDispatched() { return gWasDispatched.load(std::memory_order_relaxed); }

std::thread ThreadUtility::RunMethodInThread(TargetMethod target, std::function<void()> callback) {
  return std::thread([target = std::move(target), callback = std::move(callback)] {
    NameThread(target.name);
    if (!target.method) {
      Log::Error("Target method passed to the thread is null");
      return;
    }
    RunReported(target.name, target.method, callback, false);
  });
}

std::thread ThreadUtility::RunMethodInThreadAsync(AsyncTargetMethod target, std::function<void()> callback) {
  return std::thread([target = std::move(target), callback = std::move(callback)] {
    NameThread(target.name);
    if (!target.method) {
      Log::Error("Target method passed to the thread is null");
      return;
    }
    RunReported(
        target.name, [&] { target.method().get(); }, callback, true);
  });
}

void ThreadUtility::ResetForTests() {
  gWasDispatched.store(false, std::memory_order_relaxed);
  DropList(TakeAll());
}

}  // namespace Norvel::Utility
