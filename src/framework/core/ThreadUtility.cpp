// The framework's main-thread queue (a lock-free list of callbacks) and its worker-thread runner.
#include "framework/core/ThreadUtility.h"

#include "framework/core/Log.h"

#include <pthread.h>

#include <atomic>
#include <memory>

namespace Norvel::Utility {
namespace {

struct Node {
  std::function<void()> callback;
  Node* next = nullptr;
};

// Appends push onto the head with compare-and-swap; the dispatch takes the whole list with one exchange
// and reverses it, so callbacks run in the order they were queued. Nodes are never popped one at a time,
// which keeps the list free of the ABA problem.
std::atomic<Node*> gHead{nullptr};
std::atomic<bool> gWasDispatched{false};
std::atomic<std::thread::id> gMainThread{std::thread::id()};

void DeleteList(Node* n) {
  while (n) {
    std::unique_ptr<Node> owned(n);
    n = n->next;
  }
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
  auto node = std::make_unique<Node>();
  node->callback = std::move(callback);
  Node* raw = node.release();  // owned by the list until the dispatch
  raw->next = gHead.load(std::memory_order_relaxed);
  while (!gHead.compare_exchange_weak(raw->next, raw, std::memory_order_release, std::memory_order_relaxed)) {
  }
}

std::size_t ThreadUtility::InvokeAwaitingCallbacks() {
  gWasDispatched.store(true, std::memory_order_relaxed);
  Node* taken = gHead.exchange(nullptr, std::memory_order_acquire);
  Node* ordered = nullptr;
  while (taken) {
    Node* next = taken->next;
    taken->next = ordered;
    ordered = taken;
    taken = next;
  }
  std::size_t ran = 0;
  while (ordered) {
    std::unique_ptr<Node> node(ordered);
    ordered = node->next;
    // One failing callback must not lose the others taken in the same dispatch.
    try {
      node->callback();
    } catch (const std::exception& e) {
      Log::ErrorFormat("Exception in a callback run on the main thread:\n{0}", NestedText(e));
    } catch (...) {
      Log::Error("Unknown exception in a callback run on the main thread");
    }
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
  DeleteList(gHead.exchange(nullptr, std::memory_order_acquire));
}

}  // namespace Norvel::Utility
