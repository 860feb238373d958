// Parallel loops over index ranges on oneTBB's workers (created at first use).
//
//   engine::jobs::ParallelFor(0, vertices.size(), [&](std::size_t i) { vertices[i] += offset; });
//
//   JobHandle job = engine::jobs::Schedule(count, 256, [&](std::size_t i) { ... });
//   ...other work on this thread...
//   job.Complete();  // waits; rethrows the first exception a worker raised
//
// The body is called exactly once for every index; indices of one batch run in order on one thread.
// Bodies must not touch engine objects other than the data they were given (main-thread rules hold).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace engine::jobs {

namespace detail {
using RangeFn = void (*)(void* body, std::size_t begin, std::size_t end);
void ParallelForRange(std::size_t begin, std::size_t end, std::size_t batch, void* body, RangeFn fn);
struct JobState;
}  // namespace detail

// Runs fn(i) for every i in [begin, end) and returns when all are done. `batch` is the smallest number of
// indices handed to one worker at a time (0: the scheduler chooses, at least 256). Exceptions are rethrown
// here.
template <class F>
void ParallelFor(std::size_t begin, std::size_t end, F&& fn, std::size_t batch = 0) {
  using Body = std::remove_reference_t<F>;
  detail::ParallelForRange(begin, end, batch, const_cast<void*>(static_cast<const void*>(&fn)),
                           [](void* body, std::size_t b, std::size_t e) {
                             Body& f = *static_cast<Body*>(body);
                             for (std::size_t i = b; i < e; ++i) f(i);
                           });
}

// A scheduled loop. Destroying a handle that was not completed waits for the job first, so the data
// the body refers to is never used after its owner went on.
class JobHandle {
 public:
  JobHandle() = default;
  JobHandle(JobHandle&&) noexcept;
  JobHandle& operator=(JobHandle&&) noexcept;
  ~JobHandle();

  bool IsValid() const { return static_cast<bool>(state_); }
  bool IsCompleted() const;  // true for an empty handle
  void Complete();           // waits; rethrows a worker's exception once

 private:
  friend JobHandle Schedule(std::size_t count, std::size_t batch, std::function<void(std::size_t)> fn);
  explicit JobHandle(std::shared_ptr<detail::JobState> s);
  std::shared_ptr<detail::JobState> state_;
};

// Starts fn(i) for i in [0, count) on the workers and returns at once.
JobHandle Schedule(std::size_t count, std::size_t batch, std::function<void(std::size_t)> fn);

// Number of threads a loop may use (the workers plus the caller).
int WorkerCount();

}  // namespace engine::jobs
