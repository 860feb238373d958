// Coroutine machinery behind engine::Task<T>; included at the end of Task.h, not on its own.
//
// A Task owns its coroutine frame. It starts suspended; `co_await task` runs it from inside the awaiter.
// When it finishes before suspending (the common case of a task that completes at once), the awaiting
// coroutine simply continues: a loop of such awaits never grows the native stack, with or without the
// optimiser's tail calls. When it suspends, the awaiter suspends too and the task's final suspension hands
// control straight back to it. The frame phases (NextFrame, WaitForSeconds, ...) park the innermost
// suspended coroutine with the scheduler of the routine being resumed.
#pragma once

#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

namespace detail {

// The routine being resumed right now, captured by awaits that complete from outside (completion
// sources, tasks started elsewhere) so the resumption runs inside the same routine again. Main thread only.
struct RoutineContext {
  void* scheduler = nullptr;  // RoutineScheduler::Impl
  std::uint64_t id = 0;
  friend bool operator==(const RoutineContext&, const RoutineContext&) = default;
};
RoutineContext CurrentRoutine();
// Resumes `h` as part of routine `ctx` (or with no routine when ctx is empty), then lets the scheduler
// settle the routine (finished, failed or stopped meanwhile).
void ResumeInRoutine(RoutineContext ctx, std::coroutine_handle<> h);

// The promise part shared by every Task<T>.
struct TaskPromiseBase {
  std::coroutine_handle<> continuation;  // who awaits this task; null for a top-level routine
  std::exception_ptr exception;
  bool started = false;
  bool runningInAwaiter = false;  // resumed by the awaiter's await_suspend, which is still on the stack
  bool finishedInAwaiter = false;
  // Set when the awaiter joined a task that was already running (Task::Start): the task may finish in
  // another routine's resumption, or in none, and the awaiter must go on in its own routine.
  bool joined = false;
  RoutineContext continuationRoutine;

  struct InitialAwaiter {
    TaskPromiseBase* promise;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept { promise->started = true; }
  };
  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) const noexcept {
      TaskPromiseBase& p = h.promise();
      if (p.runningInAwaiter) {
        p.finishedInAwaiter = true;  // the awaiter, below us on the stack, carries on without suspending
        return std::noop_coroutine();
      }
      if (p.joined && p.continuation && !(CurrentRoutine() == p.continuationRoutine)) {
        // Nothing touches this frame after the call: the continuation may destroy it.
        std::coroutine_handle<> next = std::exchange(p.continuation, {});
        p.joined = false;
        ResumeInRoutine(p.continuationRoutine, next);
        return std::noop_coroutine();
      }
      return p.continuation ? p.continuation : std::noop_coroutine();
    }
    void await_resume() const noexcept {}
  };

  InitialAwaiter initial_suspend() noexcept { return {this}; }
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { exception = std::current_exception(); }
  void RethrowIfFailed() const {
    if (exception) std::rethrow_exception(exception);
  }
};

template <class T>
struct TaskPromise : TaskPromiseBase {
  std::optional<T> value;

  Task<T> get_return_object() noexcept;
  template <class U = T>
    requires std::is_constructible_v<T, U&&>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
  T& Get() {
    RethrowIfFailed();
    return *value;
  }
};

template <>
struct TaskPromise<void> : TaskPromiseBase {
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
  void Get() const { RethrowIfFailed(); }
};

class CompletionStateBase;
void ResumeCompletionWaiters(CompletionStateBase& state);

[[noreturn]] void ThrowEmptyTask();      // awaiting or reading a task that holds no coroutine
[[noreturn]] void ThrowTaskNotDone();    // Result() before the task completed

// Phase awaiters: defined in Task.cpp, which owns the scheduler's queues.
enum class Phase : std::uint8_t { NextFrame, ScaledSeconds, RealSeconds, EndOfFrame, FixedUpdate };
struct PhaseAwaiter {
  Phase phase;
  double seconds = 0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const;  // throws outside a routine
  void await_resume() const noexcept {}
};

// Resumes `h` with no routine current (Task::Start of a detached task).
void ResumeDetached(std::coroutine_handle<> h);

// Shared state of a TaskCompletionSource. Waiters live in the awaiting coroutine frames; a frame that is
// destroyed while waiting (its routine was stopped) takes itself off the list, so a late completion never
// resumes a dead frame.
class CompletionStateBase {
 public:
  struct Waiter {
    std::coroutine_handle<> handle;
    RoutineContext routine;
    const void* key = nullptr;  // the awaiter object, to find its own entry again
  };

  bool IsCompleted() const {
    std::lock_guard lock(mutex_);
    return completed_;
  }

  // Awaiting side, main thread.
  bool AddWaiter(const Waiter& w);     // false: already completed, do not suspend
  void RemoveWaiter(const void* key);  // no-op when it was already taken for resumption

 protected:
  ~CompletionStateBase() = default;
  // Completing side, any thread. The caller stores the value under the lock via `store`; returns false
  // when the state had already been completed (the later result is ignored).
  template <class Store>
  bool Complete(Store&& store) {
    {
      std::lock_guard lock(mutex_);
      if (completed_) return false;
      store();
      completed_ = true;
      if (waiters_.empty()) return true;
    }
    PostResume();
    return true;
  }
  std::exception_ptr exception_;
  mutable std::mutex mutex_;

 private:
  void PostResume();  // queues ResumeWaiters on the main thread
  friend void ResumeCompletionWaiters(CompletionStateBase& state);
  bool completed_ = false;
  std::vector<Waiter> waiters_;
  std::weak_ptr<CompletionStateBase> self_;  // set by the owning source, keeps the post from dangling

  template <class T>
  friend class CompletionState;
};

template <class T>
class CompletionState final : public CompletionStateBase {
 public:
  static std::shared_ptr<CompletionState> Create() {
    auto s = std::make_shared<CompletionState>();
    s->self_ = s;
    return s;
  }
  template <class U>
  bool SetValue(U&& v) {
    return Complete([&] { value_.emplace(std::forward<U>(v)); });
  }
  bool SetException(std::exception_ptr e) {
    return Complete([&] { exception_ = std::move(e); });
  }
  // Main thread, after completion. Each awaiter gets its own copy: a source may have several awaiters.
  // A move-only result goes to the first awaiter.
  T Read() {
    std::lock_guard lock(mutex_);
    if (exception_) std::rethrow_exception(exception_);
    if constexpr (std::is_copy_constructible_v<T>)
      return *value_;
    else
      return std::move(*value_);
  }

 private:
  std::optional<T> value_;
};

template <>
class CompletionState<void> final : public CompletionStateBase {
 public:
  static std::shared_ptr<CompletionState> Create() {
    auto s = std::make_shared<CompletionState>();
    s->self_ = s;
    return s;
  }
  bool SetValue() {
    return Complete([] {});
  }
  bool SetException(std::exception_ptr e) {
    return Complete([&] { exception_ = std::move(e); });
  }
  void Read() const {
    std::lock_guard lock(mutex_);
    if (exception_) std::rethrow_exception(exception_);
  }
};

// Named local of the waiting coroutine (not a temporary), so that destroying the frame runs its
// destructor and unregisters it.
class CompletionAwaiter {
 public:
  explicit CompletionAwaiter(CompletionStateBase& s) : state_(s) {}
  CompletionAwaiter(const CompletionAwaiter&) = delete;
  CompletionAwaiter& operator=(const CompletionAwaiter&) = delete;
  ~CompletionAwaiter() {
    if (registered_) state_.RemoveWaiter(this);
  }
  bool await_ready() const { return state_.IsCompleted(); }
  bool await_suspend(std::coroutine_handle<> h) {
    registered_ = state_.AddWaiter({h, CurrentRoutine(), this});
    return registered_;
  }
  void await_resume() noexcept { registered_ = false; }

 private:
  CompletionStateBase& state_;
  bool registered_ = false;
};

template <class T>
Task<T> AwaitCompletion(std::shared_ptr<CompletionState<T>> state);

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::TaskPromise<T>;
  using CoroutineHandle = std::coroutine_handle<promise_type>;

  Task() noexcept = default;
  explicit Task(CoroutineHandle h) noexcept : h_(h) {}
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      Reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { Reset(); }

  bool IsValid() const noexcept { return static_cast<bool>(h_); }
  bool IsStarted() const noexcept { return h_ && h_.promise().started; }
  bool IsDone() const noexcept { return h_ && h_.done(); }
  bool IsFailed() const noexcept { return IsDone() && h_.promise().exception != nullptr; }

  // The result of a completed task; rethrows its exception. Throws std::logic_error when not done yet.
  decltype(auto) Result() {
    if (!h_) detail::ThrowEmptyTask();
    if (!h_.done()) detail::ThrowTaskNotDone();
    return h_.promise().Get();
  }

  // Runs a task that is not awaited by anyone up to its first suspension, outside every routine: it may
  // await other tasks and completion sources, not frame phases. The Task object keeps owning the frame.
  void Start() {
    if (!h_) detail::ThrowEmptyTask();
    if (!h_.promise().started) detail::ResumeDetached(h_);
  }

  // Hands the frame over (the scheduler owns top-level routines).
  CoroutineHandle Release() noexcept { return std::exchange(h_, {}); }

  // co_await task: runs it (or joins it when it was started already) and yields its result.
  struct Awaiter {
    CoroutineHandle h;
    bool joinedHere = false;
    Awaiter(CoroutineHandle handle) : h(handle) {}
    Awaiter(const Awaiter&) = delete;
    Awaiter& operator=(const Awaiter&) = delete;
    // Destroyed while still waiting on a task that runs elsewhere (its routine was stopped): the task
    // must not resume this frame when it ends.
    ~Awaiter() {
      if (joinedHere && h && !h.done() && h.promise().joined) {
        h.promise().continuation = {};
        h.promise().joined = false;
      }
    }
    bool await_ready() const {
      if (!h) detail::ThrowEmptyTask();
      return h.done();
    }
    bool await_suspend(std::coroutine_handle<> awaiting) {
      promise_type& p = h.promise();
      p.continuation = awaiting;
      if (p.started) {  // running elsewhere: its end resumes us, in our own routine
        p.joined = true;
        p.continuationRoutine = detail::CurrentRoutine();
        joinedHere = true;
        return true;
      }
      p.runningInAwaiter = true;
      h.resume();
      p.runningInAwaiter = false;
      return !p.finishedInAwaiter;  // suspended somewhere inside: its end resumes us
    }
  };
  struct LvalueAwaiter : Awaiter {
    using Awaiter::Awaiter;
    decltype(auto) await_resume() const { return this->h.promise().Get(); }
  };
  struct RvalueAwaiter : Awaiter {
    using Awaiter::Awaiter;
    T await_resume() const {
      if constexpr (std::is_void_v<T>)
        this->h.promise().Get();
      else
        return std::move(this->h.promise().Get());
    }
  };
  LvalueAwaiter operator co_await() & noexcept { return LvalueAwaiter(h_); }
  RvalueAwaiter operator co_await() && noexcept { return RvalueAwaiter(h_); }

 private:
  void Reset() noexcept {
    if (h_) h_.destroy();
    h_ = {};
  }
  CoroutineHandle h_;
};

namespace detail {
template <class T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline Task<void> TaskPromise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

template <class T>
Task<T> AwaitCompletion(std::shared_ptr<CompletionState<T>> state) {
  CompletionAwaiter awaiter(*state);
  co_await awaiter;
  co_return state->Read();
}
}  // namespace detail

// A lambda coroutine keeps its captures in the lambda object, not in its frame: `[&]() -> Task<> {...}()`
// leaves the task with dangling captures once the full expression ends. LambdaTask moves the lambda into a
// frame of its own, so the captures live exactly as long as the task:
//   StartRoutine(engine::LambdaTask([this]() -> engine::Task<void> { co_await engine::NextFrame{}; Go(); }));
template <class F>
auto LambdaTask(F lambda) -> decltype(lambda()) {
  co_return co_await lambda();
}

inline detail::PhaseAwaiter operator co_await(NextFrame) noexcept { return {detail::Phase::NextFrame, 0}; }
inline detail::PhaseAwaiter operator co_await(WaitForSeconds w) noexcept {
  return {detail::Phase::ScaledSeconds, w.seconds};
}
inline detail::PhaseAwaiter operator co_await(WaitForSecondsRealtime w) noexcept {
  return {detail::Phase::RealSeconds, w.seconds};
}
inline detail::PhaseAwaiter operator co_await(WaitForEndOfFrame) noexcept { return {detail::Phase::EndOfFrame, 0}; }
inline detail::PhaseAwaiter operator co_await(WaitForFixedUpdate) noexcept {
  return {detail::Phase::FixedUpdate, 0};
}

template <class T>
class TaskCompletionSource {
 public:
  TaskCompletionSource() : state_(detail::CompletionState<T>::Create()) {}

  // Any thread. Only the first completion counts; returns whether this call completed the source.
  template <class U = T>
    requires(!std::is_void_v<T> && std::is_constructible_v<T, U &&>)
  bool SetResult(U&& value) {
    return state_->SetValue(std::forward<U>(value));
  }
  bool SetResult()
    requires std::is_void_v<T>
  {
    return state_->SetValue();
  }
  bool SetException(std::exception_ptr e) { return state_->SetException(std::move(e)); }
  template <class E>
  bool SetException(E error) {
    return SetException(std::make_exception_ptr(std::move(error)));
  }

  bool IsCompleted() const { return state_->IsCompleted(); }

  // A task that completes with the source. May be taken and awaited several times; each awaiter gets
  // the result. Copies of the source share one state.
  Task<T> GetTask() const { return detail::AwaitCompletion<T>(state_); }

 private:
  std::shared_ptr<detail::CompletionState<T>> state_;
};

}  // namespace engine
