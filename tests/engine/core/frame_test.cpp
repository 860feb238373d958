// The frame loop: phase order, fixed steps under time scales, the engine clock and routine timing.
#include "support/TestRuntime.h"

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Runtime.h"
#include "engine/core/Task.h"
#include "engine/core/Time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace engine;
using test_support::TestRuntime;
using test_support::TestRuntimeOptions;

// Shared by the probe, the system and the routines, which append as they are called, so its order
// is the order of the calls. FrameTest empties it before each test.
std::vector<std::string> gPhases;

class FramePhaseProbe : public Component {
 public:
  // -1 shows that the hook has not run yet, as no valid step or time is negative.
  float fixedDelta = -1, updateDelta = -1;
  double fixedTimeSeen = -1;
  int fixedCalls = 0;
  void Start() override { gPhases.push_back("Start"); }
  void FixedUpdate() override {
    ++fixedCalls;
    fixedDelta = Time::deltaTime();
    fixedTimeSeen = Time::time();
    gPhases.push_back("FixedUpdate");
  }
  void Update() override {
    updateDelta = Time::deltaTime();
    gPhases.push_back("Update");
  }
  void LateUpdate() override { gPhases.push_back("LateUpdate"); }
  void OnDestroy() override { gPhases.push_back("OnDestroy"); }
  static void Reflect(TypeBuilder<FramePhaseProbe>& t) { t.Base<Component>(); }
};

class FrameThrower : public Component {
 public:
  int updates = 0;
  void Update() override {
    // Counted before the throw, so the count shows that the component is still called after it has
    // failed.
    ++updates;
    throw std::runtime_error("boom");
  }
  static void Reflect(TypeBuilder<FrameThrower>& t) { t.Base<Component>(); }
};

class PhaseSystem : public System {
 public:
  float stepSeen = 0;
  void BeginFrame() override { gPhases.push_back("BeginFrame"); }
  void BeforeFixedUpdate() override { gPhases.push_back("BeforeFixedUpdate"); }
  void FixedStep(float dt) override {
    stepSeen = dt;
    gPhases.push_back("FixedStep");
  }
  void Render() override { gPhases.push_back("Render"); }
  void EndFrame() override { gPhases.push_back("EndFrame"); }
};

// Takes both arguments by value so that they live in the coroutine frame; a reference to a
// temporary would dangle once the statement that calls Start ends. The name is logged only after
// the wait is over.
Task<void> Waiter(std::string name, auto awaitable) {
  co_await awaitable;
  gPhases.push_back(name);
}

class FrameTest : public ::testing::Test {
 protected:
  FrameTest() {
    TypeRegistry::Get().RegisterComponent<FramePhaseProbe>("FramePhaseProbe");
    TypeRegistry::Get().RegisterComponent<FrameThrower>("FrameThrower");
    gPhases.clear();
  }
};

TEST_F(FrameTest, PhasesRunInTheirOrder) {
  TestRuntime rt({.targetFrameRate = 50});  // one fixed step per frame
  rt->AddSystem(std::make_unique<PhaseSystem>());
  GameObject& o = GameObject::Create("Probe");
  auto& probe = o.AddComponent<FramePhaseProbe>();
  rt->routines().Start(Waiter("NextFrame", NextFrame{}));
  rt->routines().Start(Waiter("FixedRoutine", WaitForFixedUpdate{}));
  rt->routines().Start(Waiter("EndOfFrame", WaitForEndOfFrame{}));
  // The lambda captures nothing, as the closure is a temporary that is gone before the routine
  // resumes; the component travels as a parameter instead.
  rt->routines().Start([](Component& c) -> Task<void> {
    co_await WaitForEndOfFrame{};
    gPhases.push_back("Destroy");
    Destroy(c);
  }(probe));
  rt.Frames(1);
  // OnDestroy follows in the same frame, before EndFrame, although it is an end-of-frame routine
  // that destroys the component.
  const std::vector<std::string> expected = {
      "BeginFrame", "Start",      "BeforeFixedUpdate", "FixedUpdate", "FixedStep", "FixedRoutine", "Update",
      "NextFrame",  "LateUpdate", "Render",            "EndOfFrame",  "Destroy",   "OnDestroy",    "EndFrame"};
  EXPECT_EQ(gPhases, expected);
  EXPECT_FLOAT_EQ(rt->GetSystem<PhaseSystem>()->stepSeen, Time::kDefaultFixedDeltaTime);
}

TEST_F(FrameTest, FixedStepsFollowTheScaledTime) {
  struct Case {
    float timeScale;
    int frames;
    // Whole steps of 0.02 s in frames / 60 * timeScale: 3 frames at scale 1 give 0.05 s, so 2
    // steps with 0.01 s left over. Some cases land exactly on a step, such as 60 frames for 50
    // steps, where rounding must not lose the last one.
    int expectedSteps;
  };
  // 60 frames a second: 1/60 s of scaled time per frame goes into the accumulator.
  const Case cases[] = {
      {1.0f, 1, 0}, {1.0f, 3, 2}, {1.0f, 60, 50}, {0.5f, 60, 25}, {0.5f, 5, 2}, {2.0f, 30, 50}, {0.0f, 120, 0},
  };
  for (const Case& c : cases) {
    // A new runtime for each case, as the checks below count the clock and the steps from zero.
    TestRuntime rt;
    auto& probe = GameObject::Create("P").AddComponent<FramePhaseProbe>();
    Time::SetTimeScale(c.timeScale);
    rt.Frames(c.frames);
    EXPECT_EQ(probe.fixedCalls, c.expectedSteps) << "scale " << c.timeScale << ", " << c.frames << " frames";
    EXPECT_EQ(rt->fixedStepCount(), c.expectedSteps);
    EXPECT_NEAR(Time::realtimeSinceStartup(), c.frames / 60.0, 1e-9) << "the engine clock ignores the scale";
    EXPECT_NEAR(Time::time(), c.frames / 60.0 * c.timeScale, 1e-6);
    EXPECT_FLOAT_EQ(probe.updateDelta, c.timeScale / 60.0f);
    if (c.expectedSteps > 0) {
      EXPECT_FLOAT_EQ(probe.fixedDelta, 0.02f) << "inside FixedUpdate deltaTime is the step";
      // In a fixed step time() is that step's own time: in 3 frames at scale 1 the second step
      // sees 0.04, while the frame itself is at 0.05.
      EXPECT_NEAR(probe.fixedTimeSeen, c.expectedSteps * 0.02, 1e-6);
    }
  }
}

TEST_F(FrameTest, LongFramesAreCappedAndBadTimeSettingsRefused) {
  TestRuntime rt;
  auto& probe = GameObject::Create("P").AddComponent<FramePhaseProbe>();
  // Without the cap, one frame of 2 s would take 100 fixed steps.
  rt->Frame(2.0);
  EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), Time::kMaximumDeltaTime);
  EXPECT_EQ(probe.fixedCalls, 16);  // (1/3) / 0.02
  EXPECT_NEAR(Time::realtimeSinceStartup(), 2.0, 1e-9) << "real time is not capped";

  Time::SetTimeScale(-1);
  Time::SetFixedDeltaTime(0);
  EXPECT_EQ(Time::timeScale(), 1.0f);
  EXPECT_EQ(Time::fixedDeltaTime(), 0.02f);
  EXPECT_EQ(rt.console.lines().size(), 2u);
}

TEST_F(FrameTest, EngineClockStepsByTheTargetFrameRate) {
  TestRuntime rt;
  rt.Frames(30);
  EXPECT_NEAR(Time::realtimeSinceStartup(), 0.5, 1e-9);
  Time::SetTargetFrameRate(30);
  // Now 30 frames make a second, 60 with those before; at the old rate the count would be 90.
  rt.RunSeconds(1.0);
  EXPECT_EQ(Time::frameCount(), 60);
  EXPECT_NEAR(Time::realtimeSinceStartup(), 1.5, 1e-9);
}

TEST_F(FrameTest, PausedGameHoldsScaledWaitsButNotRealtimeOnes) {
  TestRuntime rt;
  // Waits a little under whole frames, so that summing 1/60 s steps cannot land either side of them.
  rt->routines().Start(Waiter("scaled", WaitForSeconds{0.99f}));
  rt->routines().Start(Waiter("realtime", WaitForSecondsRealtime{0.99f}));
  Time::SetTimeScale(0);
  // 59 frames are 0.983 s, just short of 0.99; the 60th brings 1.0 s and ends the realtime wait.
  rt.Frames(59);
  EXPECT_TRUE(gPhases.empty());
  rt.Frames(1);
  EXPECT_EQ(gPhases, (std::vector<std::string>{"realtime"}));
  rt.Frames(600);
  EXPECT_EQ(gPhases.size(), 1u);
  // The paused frames added nothing to the scaled wait, so it starts from zero here: at scale 2 a
  // frame is 1/30 s, 29 frames give 0.967 s and the 30th reaches 1.0 s.
  Time::SetTimeScale(2);
  rt.Frames(29);
  EXPECT_EQ(gPhases.size(), 1u);
  rt.Frames(1);
  EXPECT_EQ(gPhases, (std::vector<std::string>{"realtime", "scaled"}));
}

TEST_F(FrameTest, WorkPostedFromOtherThreadsRunsAtTheStartOfTheNextFrame) {
  TestRuntime rt;
  GameObject::Create("P").AddComponent<FramePhaseProbe>();
  std::thread worker([] { MainThreadQueue::Post([] { gPhases.push_back("posted"); }); });
  // Joining first makes sure that the work is queued before the frame, and the posted lambda
  // touches gPhases only when the frame runs it, so the list needs no lock.
  worker.join();
  EXPECT_TRUE(gPhases.empty());
  rt.Frames(1);
  ASSERT_GE(gPhases.size(), 2u);
  EXPECT_EQ(gPhases[0], "posted");
  EXPECT_EQ(gPhases[1], "Start");
}

TEST_F(FrameTest, AnExceptionInACallbackIsReportedAndTheOthersStillRun) {
  TestRuntime rt;
  GameObject& o = GameObject::Create("Thrower");
  auto& first = o.AddComponent<FrameThrower>();
  auto& second = o.AddComponent<FrameThrower>();
  auto& probe = GameObject::Create("After").AddComponent<FramePhaseProbe>();
  rt.Frames(2);
  EXPECT_EQ(first.updates, 2);
  EXPECT_EQ(second.updates, 2);
  EXPECT_GT(probe.updateDelta, 0) << "components after the failing ones are updated";
  // Two throwers in two frames: one error for each failing call. The assert also guards the index
  // below.
  ASSERT_EQ(rt.console.Errors().size(), 4u);
  EXPECT_NE(rt.console.Errors()[0].find("Update of FrameThrower on 'Thrower' failed: boom"), std::string::npos)
      << rt.console.Errors()[0];
}

}  // namespace

// ---- Per-phase lists: each phase calls the components whose type has that hook ----

std::vector<std::string> gHookCalls;

class OnlyLate : public Component {
 public:
  void LateUpdate() override { gHookCalls.push_back("late:" + gameObject().name()); }
  static void Reflect(TypeBuilder<OnlyLate>& t) { t.Base<Component>(); }
};
class FixedBase : public Component {
 public:
  void FixedUpdate() override { gHookCalls.push_back("fixed:" + gameObject().name()); }
};
class FixedFromBase : public FixedBase {  // the hook comes from a base other than Component
 public:
  // Names Component and leaves FixedBase out, so the hook has to be found through the C++ type and
  // not through the reflected bases.
  static void Reflect(TypeBuilder<FixedFromBase>& t) { t.Base<Component>(); }
};
class Unlisted : public Component {  // never registered: gets every phase
 public:
  void Update() override { gHookCalls.push_back("update:" + gameObject().name()); }
};
// In its Update it adds a component, enables a disabled one and destroys another.
class Rearranger : public Component {
 public:
  GameObject* target = nullptr;
  Component* toEnable = nullptr;
  Component* toDestroy = nullptr;
  int frame = 0;
  void Update() override {
    gHookCalls.push_back("update:" + gameObject().name());
    // Acts once, in the second Update; in a later one toDestroy would point to a component already
    // destroyed.
    if (++frame != 2) return;
    target->AddComponent<OnlyLate>();
    toEnable->SetEnabled(true);
    Destroy(*toDestroy);
  }
  static void Reflect(TypeBuilder<Rearranger>& t) { t.Base<Component>(); }
};

static_assert(ComponentHooks::Of<OnlyLate>() == ComponentHooks::kLateUpdate);
static_assert(ComponentHooks::Of<FixedFromBase>() == ComponentHooks::kFixedUpdate);
// The versions of the hooks in Component itself do not count, only overrides do.
static_assert(ComponentHooks::Of<Component>() == 0);
static_assert(ComponentHooks::Of<FramePhaseProbe>() == ComponentHooks::kAll);

TEST_F(FrameTest, EachPhaseCallsTheComponentsWithThatHookAsTheyAreAddedEnabledAndDestroyed) {
  auto& registry = TypeRegistry::Get();
  registry.RegisterComponent<OnlyLate>("OnlyLate");
  registry.RegisterComponent<FixedFromBase>("FixedFromBase");
  registry.RegisterComponent<Rearranger>("Rearranger");
  TestRuntime rt({.targetFrameRate = 50});  // one fixed step per frame
  GameObject& a = GameObject::Create("A");
  GameObject& b = GameObject::Create("B");
  GameObject& c = GameObject::Create("C");
  auto& rearranger = a.AddComponent<Rearranger>();
  a.AddComponent<FixedFromBase>();
  auto& late = b.AddComponent<OnlyLate>();
  // Disabled before the first frame, so it has not started yet when Rearranger enables it.
  late.SetEnabled(false);
  auto& doomed = b.AddComponent<FixedFromBase>();
  c.AddComponent<Unlisted>();
  rearranger.target = &c;
  rearranger.toEnable = &late;
  rearranger.toDestroy = &doomed;

  rt.Frames(1);
  EXPECT_EQ(gHookCalls, (std::vector<std::string>{"fixed:A", "fixed:B", "update:A", "update:C"}));
  gHookCalls.clear();
  rt.Frames(1);  // the rearranging frame: the enabled and the added component wait for their Start
  // fixed:B is still there because FixedUpdate ran before the Update that destroys its component.
  // LateUpdate comes after that Update in the same frame, yet late:B and late:C are missing until
  // their components have started.
  EXPECT_EQ(gHookCalls, (std::vector<std::string>{"fixed:A", "fixed:B", "update:A", "update:C"}));
  gHookCalls.clear();
  rt.Frames(1);
  EXPECT_EQ(gHookCalls, (std::vector<std::string>{"fixed:A", "update:A", "update:C", "late:B", "late:C"}));
  // The missing registration of Unlisted must not be reported as an error either.
  EXPECT_FALSE(rt.console.HasErrors());
}
