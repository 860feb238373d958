// The engine's one coroutine type. A Task<T> is lazy: it runs when awaited or when started as a routine.
// Routines are top-level tasks run by the RoutineScheduler in the frame phases; the framework's
// asynchronous operations are tasks too. Every resumption happens on the main thread.
//
//   engine::Task<void> Blink(Light& l) {
//     for (;;) { l.Toggle(); co_await engine::WaitForSeconds{0.5f}; }
//   }
//   StartRoutine(Blink(light));                 // from a component
//
//   engine::Task<int> Fetch() { int v = co_await completion.GetTask(); co_return v * 2; }
//
// An exception escaping a routine ends it and is written to the console; one escaping a nested task is
// rethrown into the awaiting coroutine.
//
// A coroutine lambda keeps its captures in the lambda object: wrap it in LambdaTask (TaskImpl.h) when the
// lambda is a temporary, e.g. StartRoutine(LambdaTask([this]() -> Task<void> { ... })).
// Task::Start() runs a task detached from every routine (tests, fire-and-forget awaits of completions).
#pragma once

#include "engine/core/Handle.h"

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace engine {

struct RoutineHandle {
  std::uint64_t id = 0;
  bool IsNull() const { return id == 0; }
  friend bool operator==(RoutineHandle, RoutineHandle) = default;
};

// Awaitables of the frame phases.
struct NextFrame {};                                // resumes after the next frame's Update
struct WaitForSeconds { float seconds = 0; };       // scaled game time: a time scale of 0 holds it
struct WaitForSecondsRealtime { float seconds = 0; };  // the engine clock's unscaled time
struct WaitForEndOfFrame {};                        // after rendering, this frame
struct WaitForFixedUpdate {};                       // after the next physics step

template <class T = void>
class Task;

// Completes a Task from a callback, possibly on another thread: the awaiting coroutine resumes on the
// main thread during the next frame's queue drain. SetResult/SetException after the first are ignored.
template <class T>
class TaskCompletionSource;

// Runs top-level tasks. Owned by the Runtime; main thread only.
class RoutineScheduler {
 public:
  RoutineHandle Start(Task<void> task, Handle owner = {});  // runs synchronously to its first wait
  void Stop(RoutineHandle h);
  void StopAllOwnedBy(Handle owner);
  void StopAll();
  bool IsRunning(RoutineHandle h) const;
  std::size_t Count() const;

  // Frame phases, called by the Runtime. SetClock starts a frame: a timer is due at the clock of its
  // await plus its seconds, and NextFrame and timer waits made during a frame (in Update, say) end in a
  // later frame at the earliest. Each phase resumes its routines in the order they were started.
  void SetClock(double scaledTime, double realTime);
  void ResumeFixed();                                  // after each physics step
  void ResumeFrame(double scaledTime, double realTime);  // sets the clock; NextFrame and due timers
  void ResumeFrame();                                    // the same on the clock already set
  void ResumeEndOfFrame();

  RoutineScheduler();
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Work handed to the main thread from any thread; drained by the Runtime once per frame, at its start.
class MainThreadQueue {
 public:
  static void Post(std::function<void()> fn);
  static bool IsMainThread();
  static void BindToCurrentThread();  // the Runtime binds the thread that creates it
  static std::size_t Drain();         // main thread only; returns how many ran
};

}  // namespace engine

#include "engine/core/TaskImpl.h"  // the coroutine machinery: Task<T>, promise types, awaiters
