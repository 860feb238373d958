// oneTBB behind the job functions. One arena for the engine, created at first use so that programs that
// never run a job never start the pool.
#include "engine/jobs/Jobs.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <atomic>
#include <exception>
#include <mutex>

namespace engine::jobs {

namespace {
tbb::task_arena& Arena() {
  static tbb::task_arena arena;  // default concurrency: one slot per hardware thread
  static std::once_flag once;
  std::call_once(once, [] { arena.initialize(); });
  return arena;
}

// Without a batch size the partitioner still never hands out fewer indices than this: per-vertex bodies
// are a few nanoseconds, and splitting below a few hundred costs more in hand-offs than it saves.
constexpr std::size_t kMinimumAutoBatch = 256;

void RunRange(std::size_t begin, std::size_t end, std::size_t batch, void* body, detail::RangeFn fn) {
  if (batch == 0)
    tbb::parallel_for(tbb::blocked_range<std::size_t>(begin, end, kMinimumAutoBatch),
                      [&](const tbb::blocked_range<std::size_t>& r) { fn(body, r.begin(), r.end()); });
  else
    tbb::parallel_for(tbb::blocked_range<std::size_t>(begin, end, batch),
                      [&](const tbb::blocked_range<std::size_t>& r) { fn(body, r.begin(), r.end()); },
                      tbb::simple_partitioner());
}
}  // namespace

namespace detail {

void ParallelForRange(std::size_t begin, std::size_t end, std::size_t batch, void* body, RangeFn fn) {
  if (begin >= end) return;
  // A range the pool would hand out whole runs here: no hand-off, and no pool started for it.
  if (end - begin <= (batch == 0 ? kMinimumAutoBatch : batch)) {
    fn(body, begin, end);
    return;
  }
  Arena().execute([&] { RunRange(begin, end, batch, body, fn); });
}

struct JobState {
  std::function<void(std::size_t)> fn;
  std::size_t count = 0;
  std::size_t batch = 0;
  tbb::task_group group;
  std::atomic<bool> done{false};
  bool waited = false;
};

}  // namespace detail

JobHandle::JobHandle(std::shared_ptr<detail::JobState> s) : state_(std::move(s)) {}
JobHandle::JobHandle(JobHandle&&) noexcept = default;

JobHandle& JobHandle::operator=(JobHandle&& other) noexcept {
  if (this != &other) {
    if (state_ && !state_->waited) {
      try {
        Complete();
      } catch (...) {
        // Nobody asked for this job's outcome any more.
      }
    }
    state_ = std::move(other.state_);
  }
  return *this;
}

JobHandle::~JobHandle() {
  if (state_ && !state_->waited) {
    try {
      Complete();
    } catch (...) {
    }
  }
}

bool JobHandle::IsCompleted() const { return !state_ || state_->done.load(std::memory_order_acquire); }

void JobHandle::Complete() {
  if (!state_ || state_->waited) return;
  state_->waited = true;
  detail::JobState& s = *state_;
  Arena().execute([&] { s.group.wait(); });  // rethrows what a body threw
}

JobHandle Schedule(std::size_t count, std::size_t batch, std::function<void(std::size_t)> fn) {
  auto state = std::make_shared<detail::JobState>();
  state->fn = std::move(fn);
  state->count = count;
  state->batch = batch;
  detail::JobState* s = state.get();  // the handle keeps the state alive until the group is waited for
  Arena().execute([s] {
    s->group.run([s] {
      struct Done {
        detail::JobState* s;
        ~Done() { s->done.store(true, std::memory_order_release); }
      } done{s};
      if (s->count == 0 || !s->fn) return;
      RunRange(0, s->count, s->batch, &s->fn, [](void* body, std::size_t b, std::size_t e) {
        auto& f = *static_cast<std::function<void(std::size_t)>*>(body);
        for (std::size_t i = b; i < e; ++i) f(i);
      });
    });
  });
  return JobHandle(std::move(state));
}

int WorkerCount() { return Arena().max_concurrency(); }

}  // namespace engine::jobs
