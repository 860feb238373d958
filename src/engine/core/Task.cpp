// The routine scheduler, the frame-phase awaiters, completion-source resumption and the main-thread queue.
#include "engine/core/Task.h"

#include "engine/core/Component.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <unordered_map>

namespace engine {

namespace {

// Timers compare engine clocks built by adding frame steps; a wait of exactly N frames must not slip to
// N + 1 because the sum came out a few ulps short.
constexpr double kClockTolerance = 1e-9;

std::atomic<std::uint64_t> g_nextRoutineId{1};
thread_local detail::RoutineContext g_current;

// Schedulers alive on the main thread, so a completion posted late can tell whether its scheduler is still
// there. Normally there is one (the Runtime's); tests make their own.
std::vector<RoutineScheduler::Impl*>& LiveSchedulers() {
  static std::vector<RoutineScheduler::Impl*> live;
  return live;
}

#ifndef NDEBUG
#define ENGINE_ASSERT_MAIN_THREAD() assert(MainThreadQueue::IsMainThread() && "main thread only")
#else
#define ENGINE_ASSERT_MAIN_THREAD() ((void)0)
#endif

std::string DescribeOwner(Handle owner) {
  if (owner.IsNull()) return "no owner";
  HandleTarget* target = HandleTable::Resolve(owner);
  if (!target) return "an owner that was destroyed";
  if (auto* component = dynamic_cast<Component*>(target)) {
    const TypeInfo* type = component->GetTypeInfo();
    std::string text = "component ";
    text += type ? type->name : std::string("(unregistered type)");
    text += " on '";
    text += component->gameObject().name();
    text += "'";
    return text;
  }
  if (auto* object = dynamic_cast<GameObject*>(target)) return "object '" + object->name() + "'";
  return "an engine object";
}

std::string DescribeException(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "an exception that is not a std::exception";
  }
}

}  // namespace

struct RoutineScheduler::Impl {
  using TopHandle = std::coroutine_handle<detail::TaskPromise<void>>;
  struct Routine {
    TopHandle top;
    Handle owner;
    int running = 0;       // nesting depth of resumptions in progress (it may stop itself meanwhile)
    bool stopped = false;  // destroy once the resumption in progress unwinds
  };
  struct Wait {
    std::uint64_t id;
    std::coroutine_handle<> handle;
    double due;
    std::uint64_t frame;  // the frame it was made in: frame waits never end in that same frame
  };

  std::unordered_map<std::uint64_t, Routine> routines;
  std::vector<Wait> nextFrame, scaledTimers, realTimers, endOfFrame, fixed;
  // One buffer per phase: the phases never nest, but keeping them apart makes a misuse harmless.
  std::vector<Wait> frameBatch, endOfFrameBatch, fixedBatch;
  std::vector<std::uint64_t> scratchIds;
  double scaledClock = 0;
  double realClock = 0;
  std::uint64_t frame = 0;  // counts SetClock calls, i.e. frame starts
  bool inPhase = false;

  Impl() { LiveSchedulers().push_back(this); }
  ~Impl() { std::erase(LiveSchedulers(), this); }

  void Resume(std::uint64_t id, std::coroutine_handle<> h) {
    auto it = routines.find(id);
    if (it == routines.end() || it->second.stopped) return;
    Routine& r = it->second;  // unordered_map keeps element addresses across inserts
    detail::RoutineContext saved = g_current;
    g_current = {this, id};
    ++r.running;
    h.resume();
    --r.running;
    g_current = saved;
    Settle(id);
  }

  // After a resumption: a routine that finished or was stopped meanwhile goes away.
  void Settle(std::uint64_t id) {
    auto it = routines.find(id);
    if (it == routines.end()) return;
    Routine& r = it->second;
    if (r.running > 0) return;
    if (r.top.done()) {
      TopHandle top = r.top;
      Handle owner = r.owner;
      routines.erase(it);
      if (std::exception_ptr e = top.promise().exception) {
        Console::Error("Routine " + std::to_string(id) + " of " + DescribeOwner(owner) +
                           " ended by an exception: " + DescribeException(e),
                       owner);
      }
      top.destroy();
    } else if (r.stopped) {
      Destroy(it);
    }
  }

  void Destroy(std::unordered_map<std::uint64_t, Routine>::iterator it) {
    const std::uint64_t id = it->first;
    TopHandle top = it->second.top;
    DropWaits(id);
    routines.erase(it);
    // Destroying the frames runs destructors of the routine's locals, which may start or stop routines:
    // the table is already consistent.
    top.destroy();
  }

  void DropWaits(std::uint64_t id) {
    auto of = [id](const Wait& w) { return w.id == id; };
    std::erase_if(nextFrame, of);
    std::erase_if(scaledTimers, of);
    std::erase_if(realTimers, of);
    std::erase_if(endOfFrame, of);
    std::erase_if(fixed, of);
  }

  void Stop(std::uint64_t id) {
    auto it = routines.find(id);
    if (it == routines.end() || it->second.stopped) return;
    it->second.stopped = true;
    if (it->second.running > 0) {
      DropWaits(id);  // it may have parked before stopping itself
      return;
    }
    Destroy(it);
  }

  void Park(detail::Phase phase, double seconds, std::coroutine_handle<> h) {
    auto it = routines.find(g_current.id);
    if (it == routines.end() || it->second.stopped) return;  // its frame goes when the resumption unwinds
    if (!(seconds > 0)) seconds = 0;                           // negative and NaN waits last one frame
    const std::uint64_t id = g_current.id;
    switch (phase) {
      case detail::Phase::NextFrame: nextFrame.push_back({id, h, 0, frame}); break;
      case detail::Phase::ScaledSeconds: scaledTimers.push_back({id, h, scaledClock + seconds, frame}); break;
      case detail::Phase::RealSeconds: realTimers.push_back({id, h, realClock + seconds, frame}); break;
      case detail::Phase::EndOfFrame: endOfFrame.push_back({id, h, 0, frame}); break;
      case detail::Phase::FixedUpdate: fixed.push_back({id, h, 0, frame}); break;
    }
  }

  // Moves the waits that are due into `batch`. A wait made during this frame (in Update, say) is never due
  // before the next frame, even with zero seconds.
  void TakeDue(std::vector<Wait>& timers, double clock, std::vector<Wait>& batch) const {
    std::size_t kept = 0;
    for (const Wait& w : timers) {
      if (w.frame < frame && w.due <= clock + kClockTolerance)
        batch.push_back(w);
      else
        timers[kept++] = w;
    }
    timers.resize(kept);
  }

  // The Runtime drives the phases; a routine that calls one would resume itself re-entrantly.
  bool RefuseNested(const char* phaseName) const {
    if (!inPhase) return false;
    Console::Error(std::string("RoutineScheduler::") + phaseName +
                   " was called from inside a routine; the Runtime drives the phases, routines only await them");
    return true;
  }

  // Resumes a batch in start order. Waits made while it runs land in the live queues, so they wait for the
  // next occurrence of their phase.
  void RunBatch(std::vector<Wait>& batch) {
    inPhase = true;
    std::sort(batch.begin(), batch.end(), [](const Wait& a, const Wait& b) { return a.id < b.id; });
    for (const Wait& w : batch) Resume(w.id, w.handle);
    batch.clear();
    inPhase = false;
  }
};

namespace detail {

RoutineContext CurrentRoutine() { return g_current; }

void PhaseAwaiter::await_suspend(std::coroutine_handle<> h) const {
  if (!g_current.scheduler) {
    throw std::logic_error(
        "a frame wait (NextFrame, WaitForSeconds, ...) was awaited outside a routine; start the coroutine with "
        "StartRoutine or RoutineScheduler::Start");
  }
  static_cast<RoutineScheduler::Impl*>(g_current.scheduler)->Park(phase, seconds, h);
}

void ResumeDetached(std::coroutine_handle<> h) {
  RoutineContext saved = g_current;
  g_current = {};
  h.resume();
  g_current = saved;
}

void ResumeInRoutine(RoutineContext ctx, std::coroutine_handle<> h) {
  if (ctx.id == 0) {
    ResumeDetached(h);
    return;
  }
  auto& live = LiveSchedulers();
  auto* impl = static_cast<RoutineScheduler::Impl*>(ctx.scheduler);
  if (std::find(live.begin(), live.end(), impl) == live.end()) return;
  impl->Resume(ctx.id, h);
}

[[noreturn]] void ThrowEmptyTask() {
  throw std::logic_error("the task holds no coroutine (default-constructed, moved from or handed to a scheduler)");
}
[[noreturn]] void ThrowTaskNotDone() {
  throw std::logic_error("Task::Result() was read before the task completed; await it or check IsDone() first");
}

bool CompletionStateBase::AddWaiter(const Waiter& w) {
  std::lock_guard lock(mutex_);
  if (completed_) return false;
  waiters_.push_back(w);
  return true;
}

void CompletionStateBase::RemoveWaiter(const void* key) {
  std::lock_guard lock(mutex_);
  std::erase_if(waiters_, [key](const Waiter& w) { return w.key == key; });
}

void CompletionStateBase::PostResume() {
  std::shared_ptr<CompletionStateBase> self = self_.lock();
  if (!self) return;
  MainThreadQueue::Post([self = std::move(self)] { ResumeCompletionWaiters(*self); });
}

void ResumeCompletionWaiters(CompletionStateBase& state) {
  // One at a time: resuming one waiter may destroy another's frame, which takes it off the list.
  for (;;) {
    CompletionStateBase::Waiter w;
    {
      std::lock_guard lock(state.mutex_);
      if (state.waiters_.empty()) return;
      w = state.waiters_.front();
      state.waiters_.erase(state.waiters_.begin());
    }
    ResumeInRoutine(w.routine, w.handle);
  }
}

}  // namespace detail

RoutineScheduler::RoutineScheduler() : impl_(std::make_unique<Impl>()) {}

RoutineScheduler::~RoutineScheduler() { StopAll(); }

RoutineHandle RoutineScheduler::Start(Task<void> task, Handle owner) {
  ENGINE_ASSERT_MAIN_THREAD();
  Impl::TopHandle h = task.Release();
  if (!h) {
    Console::Error("StartRoutine: the task is empty (default-constructed or moved from); pass the task a "
                   "coroutine call returns",
                   owner);
    return {};
  }
  if (h.promise().started) {
    Console::Error("StartRoutine: the task was started already; a task runs once, call the coroutine again for "
                   "a new one",
                   owner);
    h.destroy();
    return {};
  }
  const std::uint64_t id = g_nextRoutineId.fetch_add(1, std::memory_order_relaxed);
  impl_->routines.emplace(id, Impl::Routine{h, owner});
  impl_->Resume(id, h);
  return RoutineHandle{id};
}

void RoutineScheduler::Stop(RoutineHandle h) {
  ENGINE_ASSERT_MAIN_THREAD();
  if (!h.IsNull()) impl_->Stop(h.id);
}

void RoutineScheduler::StopAllOwnedBy(Handle owner) {
  ENGINE_ASSERT_MAIN_THREAD();
  if (owner.IsNull()) return;  // detached routines are stopped by handle or by StopAll
  // Stopping runs destructors that may stop or start routines: collect first, into a local buffer because
  // such a destructor may come back here.
  std::vector<std::uint64_t> ids;
  ids.swap(impl_->scratchIds);
  ids.clear();
  for (const auto& [id, r] : impl_->routines)
    if (r.owner == owner && !r.stopped) ids.push_back(id);
  for (std::uint64_t id : ids) impl_->Stop(id);
  ids.clear();
  if (impl_->scratchIds.capacity() < ids.capacity()) ids.swap(impl_->scratchIds);
}

void RoutineScheduler::StopAll() {
  ENGINE_ASSERT_MAIN_THREAD();
  // Destructors may start routines while we stop; repeat until none is left (bounded: a destructor that
  // always starts another routine would be a bug, stop trying after a while).
  for (int round = 0; round < 16 && !impl_->routines.empty(); ++round) {
    std::vector<std::uint64_t> ids;
    ids.reserve(impl_->routines.size());
    for (const auto& [id, r] : impl_->routines)
      if (!r.stopped) ids.push_back(id);
    if (ids.empty()) break;
    for (std::uint64_t id : ids) impl_->Stop(id);
  }
}

bool RoutineScheduler::IsRunning(RoutineHandle h) const {
  auto it = impl_->routines.find(h.id);
  return it != impl_->routines.end() && !it->second.stopped;
}

std::size_t RoutineScheduler::Count() const {
  std::size_t n = 0;
  for (const auto& [id, r] : impl_->routines)
    if (!r.stopped) ++n;
  return n;
}

void RoutineScheduler::SetClock(double scaledTime, double realTime) {
  impl_->scaledClock = scaledTime;
  impl_->realClock = realTime;
  ++impl_->frame;
}

void RoutineScheduler::ResumeFrame(double scaledTime, double realTime) {
  SetClock(scaledTime, realTime);
  ResumeFrame();
}

void RoutineScheduler::ResumeFrame() {
  ENGINE_ASSERT_MAIN_THREAD();
  Impl& s = *impl_;
  if (s.RefuseNested("ResumeFrame")) return;
  s.TakeDue(s.nextFrame, std::numeric_limits<double>::infinity(), s.frameBatch);  // no clock: only the frame counts
  s.TakeDue(s.scaledTimers, s.scaledClock, s.frameBatch);
  s.TakeDue(s.realTimers, s.realClock, s.frameBatch);
  s.RunBatch(s.frameBatch);
}

void RoutineScheduler::ResumeFixed() {
  ENGINE_ASSERT_MAIN_THREAD();
  Impl& s = *impl_;
  if (s.RefuseNested("ResumeFixed")) return;
  s.fixedBatch.swap(s.fixed);
  s.RunBatch(s.fixedBatch);
}

void RoutineScheduler::ResumeEndOfFrame() {
  ENGINE_ASSERT_MAIN_THREAD();
  Impl& s = *impl_;
  if (s.RefuseNested("ResumeEndOfFrame")) return;
  s.endOfFrameBatch.swap(s.endOfFrame);
  s.RunBatch(s.endOfFrameBatch);
}

// ---------------------------------------------------------------------------------------------------------
// Main-thread queue

namespace {
struct MainQueue {
  std::mutex mutex;
  std::vector<std::function<void()>> pending;
  std::vector<std::function<void()>> running;  // reused between drains so steady state does not allocate
  int drainDepth = 0;
  std::atomic<std::thread::id> mainThread{std::this_thread::get_id()};
};
MainQueue& Queue() {
  static MainQueue q;
  return q;
}
// Binds the thread that loads the program until a Runtime binds its own.
[[maybe_unused]] const bool g_bound = (Queue(), true);
}  // namespace

void MainThreadQueue::Post(std::function<void()> fn) {
  if (!fn) return;
  MainQueue& q = Queue();
  std::lock_guard lock(q.mutex);
  q.pending.push_back(std::move(fn));
}

bool MainThreadQueue::IsMainThread() {
  return Queue().mainThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void MainThreadQueue::BindToCurrentThread() { Queue().mainThread.store(std::this_thread::get_id()); }

std::size_t MainThreadQueue::Drain() {
  ENGINE_ASSERT_MAIN_THREAD();
  MainQueue& q = Queue();
  // A callback that drains again (it should not) gets a buffer of its own.
  std::vector<std::function<void()>> nested;
  std::vector<std::function<void()>>& batch = q.drainDepth == 0 ? q.running : nested;
  {
    std::lock_guard lock(q.mutex);
    batch.swap(q.pending);
  }
  ++q.drainDepth;
  for (auto& fn : batch) {
    try {
      fn();
    } catch (const std::exception& e) {
      Console::Error(std::string("A callback queued for the main thread threw: ") + e.what());
    } catch (...) {
      Console::Error("A callback queued for the main thread threw an exception that is not a std::exception");
    }
  }
  --q.drainDepth;
  const std::size_t n = batch.size();
  batch.clear();
  return n;
}

}  // namespace engine
