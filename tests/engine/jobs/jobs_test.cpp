// Parallel loops: every index exactly once, exceptions reach the caller, scheduled jobs complete.
#include "engine/jobs/Jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace engine::jobs {
namespace {

// Runs loop bodies over index ranges on worker threads and checks that each index is visited
// exactly once. ParallelFor returns when its range is done, while Schedule hands back a JobHandle
// whose Complete waits for the job. An exception thrown in a body comes out of ParallelFor itself
// or out of Complete. Bodies capture local counters by reference, so those are declared before the
// handles and outlive the jobs.
constexpr std::size_t kCount = 100000;

TEST(JobsTest, ParallelForVisitsEveryIndexOnce) {
  struct Case {
    std::size_t begin, end, batch;
  };
  // The last three ranges are the edges: a single index, an empty range, and an end below the
  // begin, which must visit nothing rather than wrap around as an unsigned length.
  const Case cases[] = {{0, kCount, 0}, {0, kCount, 1}, {0, kCount, 1000}, {17, kCount, 64}, {5, 6, 0}, {9, 9, 0}, {9, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.begin << ".." << c.end << " batch " << c.batch);
    // The counters cover all indices even when the case covers fewer, so a visit outside the range
    // is caught too.
    std::vector<std::atomic<int>> hits(kCount);
    ParallelFor(c.begin, c.end, [&](std::size_t i) { hits[i].fetch_add(1, std::memory_order_relaxed); }, c.batch);
    for (std::size_t i = 0; i < kCount; ++i) {
      const int expected = (i >= c.begin && i < c.end) ? 1 : 0;
      ASSERT_EQ(hits[i].load(), expected) << "index " << i;
    }
  }
}

TEST(JobsTest, ParallelForComputesTheSameAsASerialLoop) {
  std::vector<float> in(kCount), out(kCount);
  std::iota(in.begin(), in.end(), 0.0f);
  ParallelFor(0, kCount, [&](std::size_t i) { out[i] = in[i] * 0.5f + 1.0f; });
  // Exact equality holds because each element is computed alone, whatever the order.
  for (std::size_t i = 0; i < kCount; ++i) ASSERT_EQ(out[i], in[i] * 0.5f + 1.0f);
}

TEST(JobsTest, ExceptionsReachTheCaller) {
  EXPECT_THROW(ParallelFor(0, kCount,
                           [](std::size_t i) {
                             if (i == 5000) throw std::runtime_error("bad vertex");
                           }),
               std::runtime_error);
  JobHandle job = Schedule(kCount, 128, [](std::size_t i) {
    if (i == 77) throw std::runtime_error("bad vertex");
  });
  EXPECT_THROW(job.Complete(), std::runtime_error);
  EXPECT_NO_THROW(job.Complete());  // reported once
}

TEST(JobsTest, ScheduledJobsRunAndComplete) {
  std::vector<std::atomic<int>> hits(kCount);
  JobHandle job = Schedule(kCount, 256, [&](std::size_t i) { hits[i].fetch_add(1, std::memory_order_relaxed); });
  EXPECT_TRUE(job.IsValid());
  job.Complete();
  EXPECT_TRUE(job.IsCompleted());
  for (std::size_t i = 0; i < kCount; ++i) ASSERT_EQ(hits[i].load(), 1) << i;

  JobHandle empty;
  EXPECT_TRUE(empty.IsCompleted());
  empty.Complete();
  // With no indices the body must never be called; FAIL would report it.
  JobHandle none = Schedule(0, 1, [](std::size_t) { FAIL(); });
  none.Complete();
}

TEST(JobsTest, DroppingAHandleWaitsForItsJob) {
  auto sum = std::make_unique<std::atomic<long long>>(0);
  {
    JobHandle job = Schedule(kCount, 100, [&](std::size_t i) { sum->fetch_add(static_cast<long long>(i)); });
  }  // the body refers to `sum`: it must be finished here
  // The sum is 4999950000, too large for 32 bits, hence the long long.
  EXPECT_EQ(sum->load(), static_cast<long long>(kCount) * (kCount - 1) / 2);

  std::atomic<int> a{0}, b{0};
  JobHandle job = Schedule(1000, 10, [&](std::size_t) { ++a; });
  job = Schedule(1000, 10, [&](std::size_t) { ++b; });  // the first is waited for before it is replaced
  EXPECT_EQ(a.load(), 1000);
  job.Complete();
  EXPECT_EQ(b.load(), 1000);
}

TEST(JobsTest, NestedLoopsAndManyJobsAtOnce) {
  std::vector<std::atomic<int>> hits(1000);
  std::vector<JobHandle> jobs;
  for (int j = 0; j < 8; ++j)
    jobs.push_back(Schedule(10, 1, [&](std::size_t outer) {
      // A job body starts a loop and waits for it while other jobs compete for the workers, which
      // must not deadlock. Outer 3 and inner 7 hit slot 307, once for each of the eight jobs.
      ParallelFor(0, 100, [&](std::size_t inner) { hits[outer * 100 + inner].fetch_add(1); });
    }));
  for (auto& job : jobs) job.Complete();
  for (std::size_t i = 0; i < hits.size(); ++i) ASSERT_EQ(hits[i].load(), 8) << i;
  EXPECT_GE(WorkerCount(), 1);
}

}  // namespace
}  // namespace engine::jobs
