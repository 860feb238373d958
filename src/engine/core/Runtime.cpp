// The frame loop: time, fixed steps, the update phases, routines, systems, destroys and scene changes.
#include "engine/core/Runtime.h"

#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Instantiate.h"
#include "engine/core/Json.h"
#include "engine/core/Layers.h"
#include "engine/core/Reflection.h"
#include "engine/core/SceneInternal.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace engine {

namespace {

// Runs one engine instance at a time. Construction claims the pointer below, resets time and
// layers, registers the core types and creates three scenes; destruction undoes this in a
// deliberate order. Each frame advances the clocks, runs the fixed steps owed, then Update,
// routines, LateUpdate, rendering and end-of-frame routines, and only then applies destroys and a
// requested scene change. Instantiation copies a tree with its lifecycle calls held back and
// activates the copy afterwards.
Runtime* gCurrent = nullptr;

// Part of a step's length that still counts as a whole step: summing frame times in floating point
// leaves 0.0199999... where 0.02 was meant.
constexpr double kStepTolerance = 1e-7;

// Phases may nest, so this counts rather than sets a flag. The destructor restores the count even
// when an exception leaves the block.
struct PhaseScope {
  Runtime::Impl& im;
  explicit PhaseScope(Runtime::Impl& i) : im(i) { ++im.inPhase; }
  ~PhaseScope() { --im.inPhase; }
};

// One callback for every started, enabled component on an active object, scene by scene in scene order.
// Only components whose type has the hook are visited.
void RunPhase(Runtime::Impl& im, void (Component::*fn)(), std::uint8_t hook, const char* what) {
  PhaseScope phase(im);
  for (Scene* s : {im.active.get(), im.persistent.get()}) {
    Scene::Impl& si = s->impl();
    const std::vector<Component*>& order = si.OrderFor(hook);
    ++si.iterating;
    // One try block around the loop rather than one per call; after an exception the loop goes on
    // with the next component.
    std::size_t i = 0;
    // An index with the size re-read on each pass stays valid if a callback makes the vector grow,
    // where iterators would not.
    while (i < order.size()) {
      try {
        for (; i < order.size(); ++i) {
          Component* c = order[i];
          // Tested right before each call, so a component that an earlier callback in this phase
          // disabled or marked for destruction is skipped.
          if (!c || !ObjectAccess::started(*c) || !c->enabled() || ObjectAccess::destroyPending(*c) ||
              !c->gameObject().activeInHierarchy())
            continue;
          (c->*fn)();
        }
      } catch (...) {
        // The index still names the component that threw, because the for loop's increment did not
        // run. The slot is read again since the callback may have emptied it. Stepping past it
        // avoids calling the same component forever: a throw at 3 resumes at 4.
        if (Component* c = order[i]) lifecycle::ReportException(*c, what);
        ++i;
      }
    }
    --si.iterating;
  }
}

}  // namespace

void RegisterCoreTypes() {
  auto& registry = TypeRegistry::Get();
  registry.RegisterComponent<Component>("Component");
  registry.RegisterComponent<Transform>("Transform");
}

Runtime::Runtime(const RuntimeDef& def) : def_(def), impl_(std::make_unique<Impl>()) {
  // Checked before any global state is touched, so a refused second Runtime leaves the first one
  // current.
  if (gCurrent) throw std::logic_error("a Runtime exists already; there is one at a time (destroy the other first)");
  gCurrent = this;
  MainThreadQueue::BindToCurrentThread();
  Application::Configure(def.dataDir, def.persistentDir, {}, def.applicationIdentifier);
  TimeNow() = TimeState{};
  TimeNow().targetFrameRate = def.targetFrameRate;
  lifecycle::NoteStartDue();

  // A missing layers.json is not an error; these defaults then simply stay.
  Layers::ResetToDefaults();
  const auto layersFile = Application::dataPath() / "ProjectSettings" / "layers.json";
  std::error_code ec;
  if (std::filesystem::is_regular_file(layersFile, ec)) {
    std::string text, error;
    if (!json::ReadText(layersFile, text, error) || !Layers::LoadFromText(text, error))
      Console::Error(error + " (" + layersFile.string() + "); using the built-in layers");
  }
  RegisterCoreTypes();

  impl_->routines = std::make_unique<RoutineScheduler>();
  impl_->active = std::make_unique<Scene>("Untitled");
  impl_->persistent = std::make_unique<Scene>("DontDestroyOnLoad");
  impl_->templates = std::make_unique<Scene>("Templates");
  // RunPhase visits only the active and persistent scenes, so components in this one get no
  // per-frame callbacks.
  impl_->templates->impl().dormant = true;
}

Runtime::~Runtime() {
  Impl& im = *impl_;
  im.routines->StopAll();
  // Systems hear of the unloading while the scene's objects still exist.
  for (const auto& s : systems_) s->OnSceneUnloading(*im.active);
  UnloadObjects(*im.active);
  for (const auto& s : systems_) s->OnSceneUnloading(*im.persistent);
  UnloadObjects(*im.persistent);
  // Stops routines that were started during the unloading above.
  im.routines->StopAll();
  // OnDestroy handlers may still have written settings: store them before the run ends.
  Settings::Shutdown();
  AssetDatabase::Clear();
  // Scenes go before the systems, systems leave in reverse order of adding, and the scheduler
  // outlives both. The global pointer is cleared last, so Current() still works throughout.
  im.active.reset();
  im.persistent.reset();
  im.templates.reset();
  while (!systems_.empty()) systems_.pop_back();
  im.routines.reset();
  gCurrent = nullptr;
}

Runtime& Runtime::Current() {
  if (!gCurrent) throw std::logic_error("no engine Runtime exists; create one (tests: the TestRuntime fixture)");
  return *gCurrent;
}

bool Runtime::Exists() { return gCurrent != nullptr; }

Scene& Runtime::activeScene() { return *impl_->active; }
Scene& Runtime::persistentScene() { return *impl_->persistent; }
RoutineScheduler& Runtime::routines() { return *impl_->routines; }
std::int64_t Runtime::fixedStepCount() const { return impl_->fixedSteps; }

void Runtime::AddSystem(std::unique_ptr<System> system) { systems_.push_back(std::move(system)); }

namespace {
double HeadlessStep(const RuntimeDef& def) {
  // The run-time rate wins, then the definition's, then 60. A rate of 50 gives 0.02 s.
  const int fps = Time::targetFrameRate() > 0 ? Time::targetFrameRate() : (def.targetFrameRate > 0 ? def.targetFrameRate : 60);
  return 1.0 / fps;
}
}  // namespace

void Runtime::Frame() { Frame(HeadlessStep(def_)); }

void Runtime::Frame(double realDeltaSeconds) {
  Impl& im = *impl_;
  TimeState& t = TimeNow();
  const double real = std::max(0.0, realDeltaSeconds);
  // Only realtime receives the full duration. With a cap of 0.1, a 2 s stall would add 2 s to
  // realtime but 0.1 s to unscaledTime.
  const double dt = std::min(real, double(Time::kMaximumDeltaTime));
  ++t.frameCount;
  t.realtime += real;
  t.unscaledDeltaTime = float(dt);
  t.unscaledTime += dt;
  // The scale is taken once for the whole frame: a paused application owes no scaled time.
  const double scale = t.applicationPaused ? 0.0 : double(t.timeScale);
  t.deltaTime = float(dt * scale);
  t.time += dt * scale;

  MainThreadQueue::Drain();
  RoutineScheduler& routines = *im.routines;
  routines.SetClock(t.time, t.realtime);
  for (const auto& s : systems_) s->BeginFrame();

  // Fixed steps: as many whole steps as the scaled time owes.
  im.accumulator += dt * scale;
  // With a step of 0.02, 0.05 owed runs two steps and carries 0.01 into the next frame.
  while (im.accumulator + kStepTolerance * t.fixedDeltaTime >= t.fixedDeltaTime) {
    const float step = t.fixedDeltaTime;
    im.accumulator -= step;
    t.fixedTime += step;
    t.inFixedStep = true;
    {
      PhaseScope phase(im);
      // RunPhase skips components that have not started, so those created in an earlier step must
      // be started here to take part in this one.
      lifecycle::RunPendingStarts();
    }
    for (const auto& s : systems_) s->BeforeFixedUpdate();
    RunPhase(im, &Component::FixedUpdate, ComponentHooks::kFixedUpdate, "FixedUpdate");
    {
      PhaseScope phase(im);
      for (const auto& s : systems_) s->FixedStep(step);
    }
    ++im.fixedSteps;
    // Resumed before inFixedStep is cleared, so these routines still count as running inside the
    // step.
    routines.ResumeFixed();
    t.inFixedStep = false;
  }
  // A step granted by the tolerance leaves a tiny negative remainder, which is dropped.
  if (im.accumulator < 0) im.accumulator = 0;

  {
    PhaseScope phase(im);
    // Needed again because a short frame may run no fixed step at all, and the last step may have
    // created components.
    lifecycle::RunPendingStarts();
  }
  RunPhase(im, &Component::Update, ComponentHooks::kUpdate, "Update");
  {
    PhaseScope phase(im);
    routines.ResumeFrame();
  }
  RunPhase(im, &Component::LateUpdate, ComponentHooks::kLateUpdate, "LateUpdate");
  for (const auto& s : systems_) s->Render();
  {
    PhaseScope phase(im);
    routines.ResumeEndOfFrame();
  }
  ProcessPendingDestroys();
  if (im.pendingLoad) {
    // The request is taken out and cleared before loading, so one made during the load is kept for
    // the next frame.
    const std::string level = std::move(*im.pendingLoad);
    im.pendingLoad.reset();
    const SceneLoadResult r = SceneManager::LoadSceneNow(level);
    if (!r.ok) Console::Error("LoadScene('" + level + "') failed; the current scene stays:\n" + r.Describe());
  }
  for (const auto& s : systems_) s->EndFrame();
}

void Runtime::RunFor(double seconds) {
  using Clock = std::chrono::steady_clock;
  const double end = TimeNow().realtime + seconds;
  auto last = Clock::now();
  // The small margin prevents an extra frame when steps sum to just under the goal, as sixty steps
  // of 1/60 may for one second.
  while (!quitRequested_ && TimeNow().realtime + 1e-9 < end) {
    const auto frameStart = Clock::now();
    const double step = HeadlessStep(def_);
    if (def_.headless) {
      Frame(step);
      if (def_.realTimePacing)
        std::this_thread::sleep_until(frameStart + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(step)));
    } else {
      const double measured = std::chrono::duration<double>(frameStart - last).count();
      last = frameStart;
      Frame(measured > 0 ? measured : step);
      // Sleeping until a point counted from the frame's start includes the work done: 5 ms of work
      // in a 20 ms step leaves about 15 ms of sleep.
      if (Time::targetFrameRate() > 0)
        std::this_thread::sleep_until(frameStart + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(step)));
    }
  }
}

// ---- Instantiate ----

namespace {
GameObject& InstantiateImpl(const GameObject& original, Transform* parent, const Vector3* position,
                            const Quaternion* rotation) {
  // A copy joins its parent's scene; without a parent it goes to the active one.
  Scene& scene = parent ? parent->gameObject().scene() : Scene::Active();
  CopyContext ctx;
  GameObject* copy = nullptr;
  {
    lifecycle::Suppress hold;  // every field is in place before the first Awake
    copy = &CopyTree(original, scene, parent, ctx);
    if (position) copy->transform().SetPosition(*position);
    if (rotation) copy->transform().SetRotation(*rotation);
  }
  // Awake may destroy the copy, so a weak reference is checked before a plain reference is
  // returned. A copy that is inactive, itself or through its parent, is not activated here.
  WeakRef<GameObject> alive(copy);
  if (copy->activeInHierarchy()) lifecycle::ActivateTree(*copy);
  if (!alive) throw std::logic_error("Instantiate: the copy destroyed itself during Awake");
  return *copy;
}
}  // namespace

GameObject& Instantiate(const GameObject& original, Transform* parent) {
  return InstantiateImpl(original, parent, nullptr, nullptr);
}

GameObject& Instantiate(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent) {
  return InstantiateImpl(original, parent, &position, &rotation);
}

}  // namespace engine
