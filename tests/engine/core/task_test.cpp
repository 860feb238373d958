// Coroutine tasks, routines in the frame phases, completion sources and the main-thread queue.
#include "support/TestRuntime.h"

#include "engine/core/Component.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace engine {
namespace {

using test_support::ConsoleCapture;

// Drives coroutine tasks by hand and checks when each one goes on, ends or is destroyed. Starting
// a routine on the fixture's scheduler runs it to its first wait; the Resume calls then stand for
// the phases of a frame and continue the routines that are due. Where a clock is passed, the
// scaled time comes first and the real time second. Completion sources resume their waiters
// through MainThreadQueue, so nothing suspended on one moves until Drain. The console capture
// holds the reported errors.
class TaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The thread that runs the test counts as the main thread, whichever one the runner uses.
    MainThreadQueue::BindToCurrentThread();
    MainThreadQueue::Drain();  // nothing left over from another test
    Console::SetFileEnabled(false);
  }
  void TearDown() override { Console::SetFileEnabled(true); }
  RoutineScheduler scheduler;
  ConsoleCapture console;
};

// Sets a flag when destroyed: shows that a frame holding it was destroyed.
struct DestroyFlag {
  bool* flag;
  explicit DestroyFlag(bool* f) : flag(f) {}
  // A copy would set the flag when it was destroyed, while the frame under test might still be
  // alive.
  DestroyFlag(const DestroyFlag&) = delete;
  ~DestroyFlag() { *flag = true; }
};

Task<int> Value(int v) { co_return v; }
Task<int> Twice(int v) { co_return 2 * co_await Value(v); }
Task<int> Throws() {
  throw std::runtime_error("boom");
  // Never reached, but it makes this function a coroutine. Without it the exception would leave
  // the call itself instead of being kept for whoever awaits the task.
  co_return 0;
}

TEST_F(TaskTest, NestedTasksPassResultsAndExceptionsToTheAwaiter) {
  // This lambda captures nothing, so the coroutine does not need the closure after the statement
  // in which it is called.
  auto outer = []() -> Task<std::string> {
    std::string out = std::to_string(co_await Twice(21));
    try {
      // The stored exception is thrown again at the await, so the next line is skipped and the
      // handler adds " caught boom".
      co_await Throws();
      out += " no exception";
    } catch (const std::runtime_error& e) {
      out += std::string(" caught ") + e.what();
    }
    auto lvalue = Value(7);
    int& ref = co_await lvalue;  // an awaited lvalue keeps its result
    out += " " + std::to_string(ref) + " " + std::to_string(lvalue.Result());
    co_return out;
  }();
  EXPECT_FALSE(outer.IsStarted());  // lazy
  outer.Start();
  ASSERT_TRUE(outer.IsDone());
  EXPECT_EQ(outer.Result(), "42 caught boom 7 7");
}

TEST_F(TaskTest, MoveOnlyResultsAndEmptyTasks) {
  auto make = []() -> Task<std::unique_ptr<int>> { co_return std::make_unique<int>(5); };
  // A coroutine reaches its captures through the closure, and this closure is a temporary. It is
  // handed to LambdaTask instead of being called in place; routines with captures that are started
  // inline do the same.
  auto outer = LambdaTask([&]() -> Task<int> {
    std::unique_ptr<int> p = co_await make();
    co_return *p;
  });
  outer.Start();
  EXPECT_EQ(outer.Result(), 5);

  // A default-made task has no coroutine behind it, and the one below was never started. Asking
  // either for a result is an error and not a wait.
  Task<int> empty;
  EXPECT_THROW(empty.Result(), std::logic_error);
  auto notDone = Value(1);
  EXPECT_THROW(notDone.Result(), std::logic_error);
}

// Each await of a task that completes at once must return to the awaiter without leaving a native frame
// behind; a million of them would otherwise overflow the stack.
TEST_F(TaskTest, LoopsOfImmediateAwaitsDoNotGrowTheStack) {
  auto loop = []() -> Task<long long> {
    long long sum = 0;
    for (int i = 0; i < 1000000; ++i) sum += co_await Value(i % 3);
    co_return sum;
  }();
  loop.Start();
  // The remainders 0, 1, 2 add 3 for each of 333333 full rounds, and the last i, 999999, adds 0:
  // the sum is 999999.
  EXPECT_EQ(loop.Result(), 999999);
}

TEST_F(TaskTest, NestedTasksThatSuspendResumeTheirWholeChain) {
  std::vector<int> steps;
  auto leaf = [&](int n) -> Task<int> {
    co_await NextFrame{};
    steps.push_back(n);
    co_return n;
  };
  auto middle = [&]() -> Task<int> {
    int a = co_await leaf(1);
    int b = co_await leaf(2);
    co_return a + b;
  };
  int result = 0;
  // Start runs down through middle into leaf(1), which waits. Frame 1 finishes that leaf, returns
  // into middle and goes on to the wait in leaf(2); frame 2 finishes the rest, and 1 + 2 gives 3.
  scheduler.Start(LambdaTask([&]() -> Task<void> { result = co_await middle(); }));
  scheduler.ResumeFrame(1, 1);
  EXPECT_EQ(steps, (std::vector<int>{1}));
  scheduler.ResumeFrame(2, 2);
  EXPECT_EQ(result, 3);
  EXPECT_EQ(scheduler.Count(), 0u);
}

TEST_F(TaskTest, FramePhasesResumeInTheirPhaseOnly) {
  std::vector<std::string> log;
  // The name is taken by value: a coroutine keeps such parameters in its frame, while a reference
  // to the caller's temporary string would dangle after the first wait.
  auto routine = [&](std::string name, int kind) -> Task<void> {
    for (int i = 0; i < 2; ++i) {
      switch (kind) {
        case 0: co_await NextFrame{}; break;
        case 1: co_await WaitForFixedUpdate{}; break;
        case 2: co_await WaitForEndOfFrame{}; break;
      }
      log.push_back(name + std::to_string(i));
    }
  };
  scheduler.Start(routine("frame", 0));
  scheduler.Start(routine("fixed", 1));
  scheduler.Start(routine("end", 2));
  EXPECT_TRUE(log.empty());  // each ran to its first wait only

  scheduler.ResumeFixed();
  scheduler.ResumeFrame(0.1, 0.1);
  scheduler.ResumeEndOfFrame();
  EXPECT_EQ(log, (std::vector<std::string>{"fixed0", "frame0", "end0"}));

  // Each routine waited again while its phase ran: that wait is for the next occurrence, not this one.
  scheduler.ResumeFixed();
  EXPECT_EQ(log.back(), "fixed1");
  scheduler.ResumeFrame(0.2, 0.2);
  scheduler.ResumeEndOfFrame();
  // Three routines with two rounds each make six entries, and having finished they have left the
  // scheduler.
  EXPECT_EQ(log.size(), 6u);
  EXPECT_EQ(scheduler.Count(), 0u);
}

TEST_F(TaskTest, WaitsMadeDuringAFrameEndInALaterFrame) {
  // As from a component's Update: after the frame started, before its routine phase.
  std::vector<std::string> log;
  auto routine = [&](std::string name, int kind) -> Task<void> {
    switch (kind) {
      case 0: co_await NextFrame{}; break;
      case 1: co_await WaitForSeconds{0}; break;
      case 2: co_await WaitForSecondsRealtime{0}; break;
      case 3: co_await WaitForEndOfFrame{}; break;
    }
    log.push_back(name);
  };
  // Moves the clock into a new frame without resuming anything, so the routines below start in the
  // middle of that frame.
  scheduler.SetClock(1, 1);
  scheduler.Start(routine("next", 0));
  scheduler.Start(routine("scaled", 1));
  scheduler.Start(routine("real", 2));
  scheduler.Start(routine("end", 3));
  // Waits of zero seconds are already due by the clock here, but they were made in this frame and
  // must not end in it.
  scheduler.ResumeFrame();
  scheduler.ResumeEndOfFrame();
  EXPECT_EQ(log, (std::vector<std::string>{"end"}));  // the end of this very frame
  scheduler.SetClock(1.1, 1.1);
  scheduler.ResumeFrame();
  EXPECT_EQ(log, (std::vector<std::string>{"end", "next", "scaled", "real"}));
}

TEST_F(TaskTest, TimersFollowTheirClock) {
  struct Case {
    const char* name;
    bool realtime;
    float seconds;
  };
  // Frames of 0.25 s real time at a time scale of 0.5: scaled time advances 0.125 s per frame.
  const Case cases[] = {{"scaled 0.5 s -> frame 4", false, 0.5f}, {"real 0.5 s -> frame 2", true, 0.5f},
                        {"scaled 0 s -> next frame", false, 0.0f}, {"real -1 s -> next frame", true, -1.0f}};
  // A wait is measured from the clock at the await: 10 + 4 × 0.125 reaches 10.5 on frame 4, and 20
  // + 2 × 0.25 reaches 20.5 on frame 2. Zero and negative waits still take one frame.
  const int expectedFrame[] = {4, 2, 1, 1};
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    SCOPED_TRACE(cases[c].name);
    RoutineScheduler s;
    int resumedAt = -1, frame = 0;
    s.SetClock(10.0, 20.0);  // an arbitrary start: waits count from the clock at the await
    auto routine = [&]() -> Task<void> {
      if (cases[c].realtime)
        co_await WaitForSecondsRealtime{cases[c].seconds};
      else
        co_await WaitForSeconds{cases[c].seconds};
      resumedAt = frame;
    };
    s.Start(routine());
    // The routine reads frame by reference, so resumedAt receives the number of the frame that
    // resumed it. The limit of 6 ends the loop if it never does.
    for (frame = 1; frame <= 6 && resumedAt < 0; ++frame) s.ResumeFrame(10.0 + 0.125 * frame, 20.0 + 0.25 * frame);
    EXPECT_EQ(resumedAt, expectedFrame[c]);
  }
}

TEST_F(TaskTest, PausedScaledClockHoldsGameTimers) {
  bool game = false, real = false;
  scheduler.Start(LambdaTask([&]() -> Task<void> {
    co_await WaitForSeconds{0.1f};
    game = true;
  }));
  scheduler.Start(LambdaTask([&]() -> Task<void> {
    co_await WaitForSecondsRealtime{0.1f};
    real = true;
  }));
  // Scaled time stands at 0 throughout while real time runs to 0.5 s, well past the 0.1 s that
  // both routines wait for.
  for (int f = 1; f <= 30; ++f) scheduler.ResumeFrame(0.0, f / 60.0);  // time scale 0
  EXPECT_TRUE(real);
  EXPECT_FALSE(game);
}

TEST_F(TaskTest, FramesAddingUpToTheWaitAreEnough) {
  // 30 frames of 1/60 s add up to a hair under 0.5 in floating point; the wait must end on frame 30.
  int frames = 0;
  bool done = false;
  scheduler.Start(LambdaTask([&]() -> Task<void> {
    co_await WaitForSeconds{0.5f};
    done = true;
  }));
  double clock = 0;
  while (!done && frames < 40) {
    // Added up step by step and not computed as frames / 60, since the rounding error of the sum
    // is what the test needs. A strict comparison would end the wait on frame 31.
    clock += 1.0 / 60.0;
    ++frames;
    scheduler.ResumeFrame(clock, clock);
  }
  EXPECT_EQ(frames, 30);
}

TEST_F(TaskTest, DueRoutinesResumeInStartOrder) {
  std::vector<int> order;
  // Routine 1 parks last (after a first frame), routine 3 parks first on a timer; all resume on frame 2.
  scheduler.Start(LambdaTask([&]() -> Task<void> {
    co_await NextFrame{};
    co_await NextFrame{};
    order.push_back(1);
  }));
  scheduler.Start(LambdaTask([&]() -> Task<void> {
    // Waits on the real clock while the next routine uses the scaled one; the resume order has to
    // hold across the different kinds of wait.
    co_await WaitForSecondsRealtime{2};
    order.push_back(2);
  }));
  scheduler.Start(LambdaTask([&]() -> Task<void> {
    co_await WaitForSeconds{2};
    order.push_back(3);
  }));
  scheduler.ResumeFrame(1, 1);
  EXPECT_TRUE(order.empty());
  scheduler.ResumeFrame(2, 2);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(TaskTest, StopDestroysNestedFramesAndDropsTheirWaits) {
  bool innerDestroyed = false, outerDestroyed = false, resumed = false;
  auto inner = [&]() -> Task<void> {
    DestroyFlag flag(&innerDestroyed);
    co_await WaitForSeconds{1};
    resumed = true;
  };
  auto outer = [&]() -> Task<void> {
    DestroyFlag flag(&outerDestroyed);
    co_await inner();
    resumed = true;
  };
  RoutineHandle h = scheduler.Start(outer());
  EXPECT_TRUE(scheduler.IsRunning(h));
  // Destroying the outer frame destroys the inner task it is awaiting, so both flags are set by
  // this one call.
  scheduler.Stop(h);
  EXPECT_TRUE(innerDestroyed);
  EXPECT_TRUE(outerDestroyed);
  EXPECT_FALSE(scheduler.IsRunning(h));
  // The clock is now past the 1 s deadline, so a wait left behind in the scheduler would show up
  // here.
  scheduler.ResumeFrame(5, 5);
  EXPECT_FALSE(resumed);
  scheduler.Stop(h);  // stopping twice is harmless
}

TEST_F(TaskTest, ARoutineStoppingItselfEndsAtItsNextWait) {
  RoutineHandle self;
  bool destroyed = false, ranOn = false, resumedAgain = false;
  // The handle is assigned only when Start returns. The routine may use it because it reads it
  // after its first wait.
  self = scheduler.Start(LambdaTask([&]() -> Task<void> {
    DestroyFlag flag(&destroyed);
    co_await NextFrame{};
    scheduler.Stop(self);
    EXPECT_FALSE(scheduler.IsRunning(self));
    ranOn = true;  // its frame cannot go away under it: it runs on to the next wait
    co_await NextFrame{};
    resumedAgain = true;
  }));
  scheduler.ResumeFrame(1, 1);
  EXPECT_TRUE(ranOn);
  // The frame is already gone when ResumeFrame returns: the second wait ended the routine instead
  // of parking it.
  EXPECT_TRUE(destroyed);
  scheduler.ResumeFrame(2, 2);
  EXPECT_FALSE(resumedAgain);
  EXPECT_EQ(scheduler.Count(), 0u);
}

TEST_F(TaskTest, StoppingADueRoutineBeforeItsTurnSkipsIt) {
  RoutineHandle second;
  bool secondResumed = false;
  scheduler.Start(LambdaTask([&]() -> Task<void> {
    co_await NextFrame{};
    // Both routines are due in this frame, and this one was started first, so it takes its turn
    // first. The handle is still null when this routine starts, but is set before the frame runs.
    scheduler.Stop(second);
  }));
  second = scheduler.Start(LambdaTask([&]() -> Task<void> {
    co_await NextFrame{};
    secondResumed = true;
  }));
  scheduler.ResumeFrame(1, 1);
  EXPECT_FALSE(secondResumed);
  EXPECT_FALSE(scheduler.IsRunning(second));
}

TEST_F(TaskTest, StopAllOwnedByStopsOnlyThatOwnersRoutines) {
  // These handles are made up for the test; for the scheduler an owner is just a value to compare.
  const Handle a{7, 1}, b{8, 1};
  int resumed = 0;
  auto routine = [&]() -> Task<void> {
    co_await NextFrame{};
    ++resumed;
  };
  RoutineHandle a1 = scheduler.Start(routine(), a);
  RoutineHandle a2 = scheduler.Start(routine(), a);
  RoutineHandle b1 = scheduler.Start(routine(), b);
  RoutineHandle detached = scheduler.Start(routine());
  scheduler.StopAllOwnedBy(a);
  scheduler.StopAllOwnedBy(Handle{});  // the null owner names no routine
  EXPECT_FALSE(scheduler.IsRunning(a1));
  EXPECT_FALSE(scheduler.IsRunning(a2));
  EXPECT_TRUE(scheduler.IsRunning(b1));
  EXPECT_TRUE(scheduler.IsRunning(detached));
  scheduler.ResumeFrame(1, 1);
  // The routine of b and the detached one are left, so the counter reaches 2.
  EXPECT_EQ(resumed, 2);
}

TEST_F(TaskTest, AnExceptionEndsItsRoutineAndIsReported) {
  bool nextRan = false;
  RoutineHandle h = scheduler.Start(LambdaTask([]() -> Task<void> {
    co_await NextFrame{};
    // The exception starts in a nested task, passes through this await and ends the routine, whose
    // report then carries its text.
    co_await Throws();
  }));
  RoutineHandle other = scheduler.Start(LambdaTask([&]() -> Task<void> {
    co_await NextFrame{};
    nextRan = true;
  }));
  scheduler.ResumeFrame(1, 1);
  EXPECT_FALSE(scheduler.IsRunning(h));
  EXPECT_TRUE(nextRan);  // the failure did not stop the phase
  EXPECT_FALSE(scheduler.IsRunning(other));
  ASSERT_EQ(console.lines().size(), 1u);
  EXPECT_EQ(console.lines()[0].level, LogLevel::Error);
  EXPECT_NE(console.lines()[0].text.find("boom"), std::string::npos) << console.lines()[0].text;
  // The routine was started without an owner, and the report says so where it would otherwise name
  // the object.
  EXPECT_NE(console.lines()[0].text.find("no owner"), std::string::npos) << console.lines()[0].text;
}

TEST_F(TaskTest, FrameWaitsOutsideARoutineFailTheTask) {
  // Started directly and not through a scheduler, so there is no frame phase to wait for. Start
  // itself does not throw: the error is stored in the task and comes out of Result.
  auto t = []() -> Task<void> { co_await NextFrame{}; }();
  t.Start();
  ASSERT_TRUE(t.IsDone());
  EXPECT_THROW(t.Result(), std::logic_error);
}

TEST_F(TaskTest, InvalidStartsAreRefused) {
  // A refusal returns a null handle and writes one console line. An empty task has nothing to run,
  // and the started one below has already been run outside the scheduler.
  EXPECT_TRUE(scheduler.Start(Task<void>{}).IsNull());
  auto started = []() -> Task<void> { co_return; }();
  started.Start();
  EXPECT_TRUE(scheduler.Start(std::move(started)).IsNull());
  EXPECT_EQ(console.lines().size(), 2u);
}

TEST_F(TaskTest, CompletionFromAnotherThreadResumesOnTheMainThreadAtTheDrain) {
  TaskCompletionSource<int> source;
  std::vector<int> got;
  std::vector<bool> onMain;
  auto waiter = [&]() -> Task<void> {
    int v = co_await source.GetTask();
    got.push_back(v);
    onMain.push_back(MainThreadQueue::IsMainThread());
    co_await NextFrame{};  // still inside its routine after the resumption
    got.push_back(-v);
  };
  scheduler.Start(waiter(), Handle{3, 1});
  scheduler.Start(waiter());  // detached routine: no owner
  bool first = false, second = true;
  std::thread worker([&] {
    // The first result wins and returns true; the later one returns false and leaves the 9 in
    // place.
    first = source.SetResult(9);
    second = source.SetResult(10);  // ignored
  });
  // Joining makes the worker's writes to first and second visible here, and the completion is
  // queued by then.
  worker.join();
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  EXPECT_TRUE(got.empty());  // nothing runs before the drain
  // The queue held one entry although two routines were waiting: a single completion resumes all
  // its waiters.
  EXPECT_EQ(MainThreadQueue::Drain(), 1u);
  EXPECT_EQ(got, (std::vector<int>{9, 9}));
  EXPECT_EQ(onMain, (std::vector<bool>{true, true}));
  scheduler.ResumeFrame(1, 1);
  EXPECT_EQ(got, (std::vector<int>{9, 9, -9, -9}));
  EXPECT_EQ(scheduler.Count(), 0u);
}

TEST_F(TaskTest, CompletionSourceOutcomes) {
  // Already completed: no suspension at all.
  TaskCompletionSource<void> done;
  // Completed before it is awaited, so the task finishes inside Start with no drain needed.
  done.SetResult();
  auto sync = LambdaTask([&]() -> Task<void> { co_await done.GetTask(); });
  sync.Start();
  EXPECT_TRUE(sync.IsDone());

  // Exception: reaches the awaiter.
  TaskCompletionSource<std::string> failing;
  auto awaiting = LambdaTask([&]() -> Task<std::string> { co_return co_await failing.GetTask(); });
  awaiting.Start();
  EXPECT_FALSE(awaiting.IsDone());
  failing.SetException(std::runtime_error("refused"));
  // Completing from this same thread resumes nothing by itself; the waiter goes on only in the
  // drain.
  MainThreadQueue::Drain();
  ASSERT_TRUE(awaiting.IsDone());
  EXPECT_THROW(awaiting.Result(), std::runtime_error);

  // A move-only result.
  TaskCompletionSource<std::unique_ptr<int>> boxed;
  // The pointer is moved out of the source into a temporary, which lives until the int has been
  // read from it.
  auto unbox = LambdaTask([&]() -> Task<int> { co_return *co_await boxed.GetTask(); });
  unbox.Start();
  boxed.SetResult(std::make_unique<int>(11));
  MainThreadQueue::Drain();
  EXPECT_EQ(unbox.Result(), 11);
}

TEST_F(TaskTest, StoppedOrDestroyedWaitersAreNotResumedByALateCompletion) {
  TaskCompletionSource<int> source;
  bool destroyed = false, resumed = false;
  RoutineHandle h = scheduler.Start(LambdaTask([&]() -> Task<void> {
    DestroyFlag flag(&destroyed);
    co_await source.GetTask();
    resumed = true;
  }));
  {
    auto detached = LambdaTask([&]() -> Task<void> {
      co_await source.GetTask();
      resumed = true;
    });
    detached.Start();
  }  // the detached task dies while waiting
  scheduler.Stop(h);
  EXPECT_TRUE(destroyed);
  // Both waiters are gone by now. Had the source kept either one, the drain would resume a
  // destroyed frame.
  source.SetResult(1);
  MainThreadQueue::Drain();
  EXPECT_FALSE(resumed);
}

// A task started on its own and awaited from a routine: the routine goes on inside itself, so its frame
// waits still work; an awaiting routine that was stopped is never resumed.
TEST_F(TaskTest, ARoutineJoiningATaskStartedElsewhereStaysInItsRoutine) {
  TaskCompletionSource<int> source;
  auto started = LambdaTask([&]() -> Task<int> { co_return co_await source.GetTask() + 1; });
  started.Start();
  std::vector<int> got;
  scheduler.Start(LambdaTask([&]() -> Task<void> {
    // The awaited task ends with 4 + 1 = 5 and was never in the scheduler. The routine that waits
    // for it must be resumed as a routine, or its next frame wait would fail.
    got.push_back(co_await started);
    co_await NextFrame{};  // would throw outside a routine
    got.push_back(-1);
  }));
  source.SetResult(4);
  MainThreadQueue::Drain();
  EXPECT_EQ(got, (std::vector<int>{5}));
  scheduler.ResumeFrame(1, 1);
  EXPECT_EQ(got, (std::vector<int>{5, -1}));

  TaskCompletionSource<int> late;
  auto other = LambdaTask([&]() -> Task<int> { co_return co_await late.GetTask(); });
  other.Start();
  bool destroyed = false;
  RoutineHandle stopped = scheduler.Start(LambdaTask([&]() -> Task<void> {
    DestroyFlag flag(&destroyed);
    got.push_back(co_await other);
  }));
  // Stops only the routine that is waiting. The task it awaits lives outside it and still
  // completes below.
  scheduler.Stop(stopped);
  EXPECT_TRUE(destroyed);
  late.SetResult(7);
  MainThreadQueue::Drain();
  EXPECT_TRUE(other.IsDone());
  EXPECT_EQ(got, (std::vector<int>{5, -1}));
  EXPECT_EQ(scheduler.Count(), 0u);
  EXPECT_TRUE(console.lines().empty());
}

TEST_F(TaskTest, SchedulerGoneBeforeTheCompletionArrives) {
  TaskCompletionSource<int> source;
  bool resumed = false;
  {
    // Destroyed at the end of this block together with its parked routine, while the source still
    // exists. The later completion must not reach into either.
    RoutineScheduler local;
    local.Start(LambdaTask([&]() -> Task<void> {
      co_await source.GetTask();
      resumed = true;
    }));
  }
  source.SetResult(1);
  MainThreadQueue::Drain();
  EXPECT_FALSE(resumed);
}

TEST_F(TaskTest, MainThreadQueueRunsInOrderAndDefersPostsMadeWhileDraining) {
  std::vector<int> order;
  MainThreadQueue::Post([&] { order.push_back(1); });
  MainThreadQueue::Post([&] {
    order.push_back(2);
    MainThreadQueue::Post([&] { order.push_back(4); });
  });
  MainThreadQueue::Post([&] { throw std::runtime_error("callback failed"); });
  MainThreadQueue::Post([&] { order.push_back(3); });
  // The drain takes the four entries present when it begins, and the throwing one counts too. The
  // callback posted from inside the second entry is left for the next drain.
  EXPECT_EQ(MainThreadQueue::Drain(), 4u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(console.lines().size(), 1u);  // the throwing callback was reported, the rest ran
  EXPECT_EQ(MainThreadQueue::Drain(), 1u);
  EXPECT_EQ(order.back(), 4);

  // Starts as true, so the false checked below proves that the worker made the call.
  bool onWorker = true;
  std::thread([&] { onWorker = MainThreadQueue::IsMainThread(); }).join();
  EXPECT_FALSE(onWorker);
  EXPECT_TRUE(MainThreadQueue::IsMainThread());
}

TEST_F(TaskTest, ManyThreadsPostingLoseNothing) {
  constexpr int kThreads = 8, kEach = 2000;
  int ran = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      // The counter is a plain int: the callbacks run in the drain on this thread, and the workers
      // only post them.
      for (int i = 0; i < kEach; ++i) MainThreadQueue::Post([&] { ++ran; });
    });
  std::size_t drained = 0;
  for (auto& t : threads) t.join();
  // Runs after all the joins, so one drain finds all 8 × 2000 = 16000 callbacks.
  drained += MainThreadQueue::Drain();
  EXPECT_EQ(drained, std::size_t(kThreads * kEach));
  EXPECT_EQ(ran, kThreads * kEach);
}

// A component whose routine fails after a frame.
class FailingRoutine : public Component {
 public:
  // A coroutine member keeps a pointer to its component, so the component has to live for as long
  // as the routine can be resumed.
  Task<void> Fail() {
    co_await NextFrame{};
    throw std::runtime_error("wheel fell off");
  }
};

TEST(TaskOwnerTest, AFailedRoutineNamesTheObjectItBelongsTo) {
  test_support::TestRuntime rt;
  auto& car = GameObject::Create("Crusher");
  auto& c = car.AddComponent<FailingRoutine>();
  // No owner is passed along; the object's name in the report has to come from the component that
  // starts the routine.
  const RoutineHandle h = c.StartRoutine(c.Fail());
  rt.Frames(2);
  // Asks the runtime's own scheduler, which the two frames above have driven.
  EXPECT_FALSE(rt->routines().IsRunning(h));
  const auto errors = rt.console.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("'Crusher'"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("wheel fell off"), std::string::npos) << errors[0];
}

}  // namespace
}  // namespace engine
