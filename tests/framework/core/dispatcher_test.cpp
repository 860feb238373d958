// The main-thread queue, the frame host that drains it and the worker-thread runner.
#include "FrameworkTestSupport.h"

#include "engine/core/GameObject.h"
#include "framework/core/TesselHost.h"
#include "framework/core/ThreadUtility.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using Norvel::Utility::ThreadUtility;

class Dispatcher : public framework_test::FrameworkTest {};

TEST_F(Dispatcher, WorkerCallbacksWaitForTheNextDispatchOnTheMainThread) {
  // A default id belongs to no thread, so it stands for "has not run yet" in the check after the
  // join.
  std::thread::id ranOn;
  std::thread worker(
      [&] { ThreadUtility::ExecuteOnMainThread([&] { ranOn = std::this_thread::get_id(); }); });
  worker.join();
  EXPECT_EQ(ranOn, std::thread::id());
  // The result is the number of callbacks that ran. The second call returns 0, which shows that a
  // callback leaves the queue once it has run.
  EXPECT_EQ(ThreadUtility::InvokeAwaitingCallbacks(), 1u);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(ThreadUtility::InvokeAwaitingCallbacks(), 0u);
}

TEST_F(Dispatcher, CallbacksFromSeveralThreadsAllRunOnceInQueueOrder) {
  constexpr int kThreads = 4, kEach = 500;
  // One list for each producer, sized before the threads start. Only callbacks write to the lists,
  // and those run on the main thread, so no lock is needed.
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> ready{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      ready.fetch_add(1);
      // Each worker spins here until all four have started, so that their appends really overlap
      // instead of running one thread after another.
      while (ready.load() < kThreads) {
      }
      for (int i = 0; i < kEach; ++i)
        ThreadUtility::ExecuteOnMainThread([&seen, t, i] { seen[t].push_back(i); });
    });
  }
  // Dispatch while they append: nothing may be lost or run twice.
  std::size_t ran = 0;
  while (ready.load() < kThreads) {
  }
  // How many callbacks each of the 50 dispatches finds depends on timing, so only the sum is
  // checked: 4 threads with 500 callbacks each make 2000.
  for (int k = 0; k < 50; ++k) ran += ThreadUtility::InvokeAwaitingCallbacks();
  for (auto& w : workers) w.join();
  // After the joins nothing more can be queued, so this last dispatch takes whatever the loop left
  // behind.
  ran += ThreadUtility::InvokeAwaitingCallbacks();
  EXPECT_EQ(ran, std::size_t(kThreads * kEach));
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), std::size_t(kEach));
    // Checks the order within one producer only; the order between unrelated producers is left
    // open here.
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i);
  }
}

// Order across threads: what a thread queues after it learnt that another thread had queued runs after
// that, even when both wait for the same dispatch; and queueing keeps working (and stays in order) when
// threads end and new ones take their place.
TEST_F(Dispatcher, CallbacksQueuedAfterAnotherThreadsRunAfterThem) {
  std::vector<int> order;
  // Each round starts two new threads, which covers queueing from threads that take the place of
  // ended ones.
  for (int round = 0; round < 3; ++round) {
    order.clear();
    // Passes the turn between the threads: at 0 the first queues 0 to 49, at 1 the second 50 to
    // 99, at 2 the first 100 to 149, at 3 the second 150 to 199. The release stores and acquire
    // loads ensure that each block is queued before the next begins, so every number must equal
    // its position.
    std::atomic<int> stage{0};
    std::thread first([&] {
      for (int i = 0; i < 50; ++i) ThreadUtility::ExecuteOnMainThread([&order, i] { order.push_back(i); });
      stage.store(1, std::memory_order_release);
      while (stage.load(std::memory_order_acquire) < 2) {
      }
      for (int i = 100; i < 150; ++i) ThreadUtility::ExecuteOnMainThread([&order, i] { order.push_back(i); });
      stage.store(3, std::memory_order_release);
    });
    std::thread second([&] {
      while (stage.load(std::memory_order_acquire) < 1) {
      }
      for (int i = 50; i < 100; ++i) ThreadUtility::ExecuteOnMainThread([&order, i] { order.push_back(i); });
      stage.store(2, std::memory_order_release);
      while (stage.load(std::memory_order_acquire) < 3) {
      }
      for (int i = 150; i < 200; ++i) ThreadUtility::ExecuteOnMainThread([&order, i] { order.push_back(i); });
    });
    first.join();
    second.join();
    // Nothing was dispatched before both threads ended, so all 200 callbacks fall into a single
    // dispatch, which has to merge the two threads in order.
    ASSERT_EQ(ThreadUtility::InvokeAwaitingCallbacks(), 200u);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(order[static_cast<std::size_t>(i)], i) << "round " << round;
  }
}

TEST_F(Dispatcher, MainThreadRunsAtOnceAndWarnsUntilTheFirstDispatch) {
  // The warning is given only until the first dispatch, so any dispatch that happened earlier has
  // to be forgotten first.
  ThreadUtility::ResetForTests();
  console().Clear();
  int runs = 0;
  ThreadUtility::ExecuteOnMainThread([&] { ++runs; });
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(console().Contains(ThreadUtility::kNeverDispatchedWarning));
  // The queue is empty, but the call still counts as the first dispatch and ends the warnings.
  ThreadUtility::InvokeAwaitingCallbacks();
  console().Clear();
  ThreadUtility::ExecuteOnMainThread([&] { ++runs; });
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(console().Contains(ThreadUtility::kNeverDispatchedWarning));
  // An empty function is accepted on the main thread: it is neither called nor does it throw.
  ThreadUtility::ExecuteOnMainThread(nullptr);  // nothing
}

TEST_F(Dispatcher, QueuedDuringADispatchWaitsAndAFailingCallbackLosesNoOther) {
  std::vector<std::string> order;
  std::thread worker([&] {
    ThreadUtility::ExecuteOnMainThread([&] { throw std::runtime_error("boom"); });
    ThreadUtility::ExecuteOnMainThread([&] {
      // The join below happens inside a callback, so a dispatch must not hold a lock on the queue
      // while callbacks run; otherwise the two threads would wait for each other forever.
      order.push_back("second");
      // From the main thread this would run at once; queue from another thread instead.
      std::thread([&] { ThreadUtility::ExecuteOnMainThread([&] { order.push_back("later"); }); }).join();
    });
  });
  worker.join();
  // The throwing callback counts as run, which gives 2. "later" was queued while this dispatch was
  // under way and is left for the next one.
  EXPECT_EQ(ThreadUtility::InvokeAwaitingCallbacks(), 2u);
  EXPECT_EQ(order, std::vector<std::string>{"second"});
  EXPECT_TRUE(console().Contains("boom"));
  ThreadUtility::InvokeAwaitingCallbacks();
  EXPECT_EQ(order, (std::vector<std::string>{"second", "later"}));
}

TEST_F(Dispatcher, FrameHostDrainsEveryFrameAfterItsOwnCallbacks) {
  auto& host = Norvel::Kovel::TesselHost::Ensure();
  // A second call finds the existing host instead of making another, so the queue has one host to
  // drain it.
  EXPECT_EQ(&Norvel::Kovel::TesselHost::Ensure(), &host);
  EXPECT_EQ(host.gameObject().name(), "TesselHost");
  EXPECT_TRUE(host.gameObject().IsPersistent());

  std::vector<std::string> order;
  host.Updated.Add([&] { order.push_back("frame callback"); });
  std::thread([&] { ThreadUtility::ExecuteOnMainThread([&] { order.push_back("queued"); }); }).join();
  EXPECT_TRUE(order.empty());
  rt->Frames(1);
  // Within one frame the host runs its Updated handlers first and drains the queue afterwards,
  // although the callback was queued before the frame began.
  EXPECT_EQ(order, (std::vector<std::string>{"frame callback", "queued"}));
}

TEST_F(Dispatcher, FrameHostDrainsOnceWhenCreated) {
  bool ran = false;
  std::thread([&] { ThreadUtility::ExecuteOnMainThread([&] { ran = true; }); }).join();
  // No frame is run in this test: creating the host drains the queue at once, so work queued
  // before there was a host does not wait for the first frame.
  Norvel::Kovel::TesselHost::Ensure();
  EXPECT_TRUE(ran);
}

TEST_F(Dispatcher, WorkerThreadOutcomes) {
  struct Case {
    const char* name;
    std::function<void()> method;
    const char* result;
    const char* error;  // expected error line start, or null
  };
  const Case cases[] = {
      {"ok", [] {}, "Success", nullptr},
      {"aborted", [] { throw Norvel::Utility::ThreadAbortException(); }, "Aborted",
       "Thread aborted while executing aborted"},
      {"nested",
       [] {
         try {
           throw Norvel::Utility::ThreadAbortException();
         } catch (...) {
           // Wraps the abort inside another exception. The outer type alone looks like an ordinary
           // failure, so the runner has to look at the nested exception to tell the two apart.
           std::throw_with_nested(std::runtime_error("outer"));
         }
       },
       "Aborted with nested exception", "Thread aborted with nested exception while executing nested"},
      {"failing", [] { throw std::runtime_error("bad input"); }, "Unexpected error",
       "Exception while executing thread:\nbad input"},
  };
  for (const auto& c : cases) {
    console().Clear();
    bool called = false;
    // The join comes before the checks because the worker writes the log lines. The callback needs
    // no dispatch and has run by then, whatever the outcome of the method.
    ThreadUtility::RunMethodInThread({c.name, c.method}, [&] { called = true; }).join();
    EXPECT_TRUE(called) << c.name;
    EXPECT_TRUE(console().Contains(std::string("[Thread / ") + c.name + "] Started")) << c.name;
    EXPECT_TRUE(console().Contains(std::string("[Thread / ") + c.name + "] Result: " + c.result)) << c.name;
    if (c.error) {
      ASSERT_EQ(console().Errors().size(), 1u) << c.name;
      // Compares only the start of the line, as further text may follow the expected part.
      EXPECT_EQ(console().Errors()[0].rfind(c.error, 0), 0u) << console().Errors()[0];
    } else {
      EXPECT_TRUE(console().Errors().empty()) << c.name;
    }
  }

  console().Clear();
  bool called = false;
  // Even without a method the returned thread can be joined, but the completion callback is not
  // called and one error is logged.
  ThreadUtility::RunMethodInThread({"absent", nullptr}, [&] { called = true; }).join();
  EXPECT_FALSE(called);
  EXPECT_EQ(console().Errors(), std::vector<std::string>{"Target method passed to the thread is null"});
}

TEST_F(Dispatcher, AsyncWorkerCancelledWithoutError) {
  console().Clear();
  ThreadUtility::RunMethodInThreadAsync(
      {"fetch",
       [] {
         // The future is ready from the start and throws when its result is fetched. It stays
         // usable after the promise is gone because both share the same state.
         std::promise<void> p;
         p.set_exception(std::make_exception_ptr(Norvel::Utility::TaskCanceledException()));
         return p.get_future();
       }})
      .join();
  EXPECT_TRUE(console().Contains("[Thread / fetch] Result: Async task cancelled."));
  EXPECT_TRUE(console().Errors().empty());

  // Here the future may not be ready yet, so the worker has to wait for it before it can log a
  // result.
  ThreadUtility::RunMethodInThreadAsync({"done", [] { return std::async(std::launch::async, [] {}); }})
      .join();
  EXPECT_TRUE(console().Contains("[Thread / done] Result: Success"));
}

}  // namespace
