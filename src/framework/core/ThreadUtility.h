// Main-thread dispatch and worker threads for the framework.
//
//   // on a worker thread:
//   Norvel::Utility::ThreadUtility::ExecuteOnMainThread([result] { Deliver(result); });
//
// Callbacks queued from other threads run at the next dispatch, which the frame host (TesselHost) does
// every frame. Queueing is lock-free; the dispatch takes the whole queue in one atomic exchange.
#pragma once

#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

namespace Norvel::Utility {

// Thrown inside a worker method to abandon it; the runner reports the thread as aborted.
class ThreadAbortException : public std::runtime_error {
 public:
  ThreadAbortException() : std::runtime_error("Thread was being aborted.") {}
};

// The end of a cancelled asynchronous operation (see RunMethodInThreadAsync).
class TaskCanceledException : public std::runtime_error {
 public:
  TaskCanceledException() : std::runtime_error("A task was canceled.") {}
};

class ThreadUtility {
 public:
  static constexpr std::string_view kNeverDispatchedWarning =
      "The main thread dispatcher method was never called. Make sure that the method "
      "ThreadUtility.InvokeAwaitingCallbacks is invoked, or that TesselHost service is installed for Kovel.";

  // Records the calling thread as the main thread (at program start, before any scene).
  static void SetMainThreadId();
  static bool IsMainThread();

  // On the main thread runs `callback` at once; on any other thread queues it for the next dispatch.
  static void ExecuteOnMainThread(std::function<void()> callback);
  // The dispatch: runs every queued callback, in the order queued, on the calling (main) thread. Callbacks
  // queued meanwhile wait for the next dispatch. Returns how many ran.
  static std::size_t InvokeAwaitingCallbacks();
  static bool WasDispatched();

  // A method to run on a worker thread; `name` names the thread and the log lines.
  struct TargetMethod {
    std::string name;
    std::function<void()> method;
  };
  struct AsyncTargetMethod {
    std::string name;
    std::function<std::future<void>()> method;  // starts the operation; the thread waits for its end
  };

  // Runs `target` on a new thread and then `callback` (on that thread). The caller joins or detaches it.
  static std::thread RunMethodInThread(TargetMethod target, std::function<void()> callback = {});
  static std::thread RunMethodInThreadAsync(AsyncTargetMethod target, std::function<void()> callback = {});

  // Drops queued callbacks and the dispatched flag (tests).
  static void ResetForTests();
};

}  // namespace Norvel::Utility
