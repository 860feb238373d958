// The engine's frame loop and the owner of everything that lives for a run: scenes, routines, systems.
// One Runtime at a time per process; tests create their own.
#pragma once

#include "engine/core/Math.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Scene;
class RoutineScheduler;
class Transform;
class GameObject;

// An engine subsystem hooked into the frame (physics, input, rendering, sound). Called in the order added.
class System {
 public:
  virtual ~System() = default;
  virtual void BeginFrame() {}                   // read input
  virtual void BeforeFixedUpdate() {}            // e.g. sync kinematic bodies from transforms
  virtual void FixedStep(float /*dt*/) {}        // after every FixedUpdate: the physics step and its callbacks
  virtual void Render() {}                       // after LateUpdate
  virtual void EndFrame() {}                     // after end-of-frame routines and destroys
  virtual void OnSceneUnloading(Scene& /*s*/) {}
};

struct RuntimeDef {
  int targetFrameRate = 60;     // pacing, and in headless runs the engine clock's step
  bool headless = true;
  bool realTimePacing = false;  // headless: false runs as fast as possible, true sleeps to real time
  std::filesystem::path dataDir;        // read-only data (levels, resources, StreamingAssets)
  std::filesystem::path persistentDir;  // per-user data (settings, caches); empty: XDG data home
  std::string applicationIdentifier = "com.sandbash.rally";
};

class Runtime {
 public:
  explicit Runtime(const RuntimeDef& def = {});
  ~Runtime();  // unloads every scene (OnDestroy), then the systems, in reverse order
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  static Runtime& Current();
  static bool Exists();

  // One frame. Headless (and in tests): exactly 1 / targetFrameRate of engine-clock time.
  void Frame();
  // One frame of the given real duration (windowed runs measure it; capped at Time::kMaximumDeltaTime).
  void Frame(double realDeltaSeconds);
  // Runs frames until `seconds` of engine-clock time passed or Quit() was called.
  void RunFor(double seconds);

  void AddSystem(std::unique_ptr<System> system);
  template <class S>
  S* GetSystem() const {
    for (auto& s : systems_)
      if (auto* t = dynamic_cast<S*>(s.get())) return t;
    return nullptr;
  }

  const std::vector<std::unique_ptr<System>>& systems() const { return systems_; }

  Scene& activeScene();
  Scene& persistentScene();
  RoutineScheduler& routines();
  const RuntimeDef& def() const { return def_; }

  void Quit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }
  std::int64_t fixedStepCount() const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  RuntimeDef def_;
  std::vector<std::unique_ptr<System>> systems_;
  std::unique_ptr<Impl> impl_;
  bool quitRequested_ = false;
};

// Registers the core's own types (Component, Transform) with the TypeRegistry. Idempotent; the Runtime
// calls it, and so may tools that read files without one.
void RegisterCoreTypes();

// Copies a template or an object: children, components and field values; references that point inside
// the copied tree are remapped to the copy. The copy lands in the active scene (or under parent).
GameObject& Instantiate(const GameObject& original, Transform* parent = nullptr);
GameObject& Instantiate(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent = nullptr);

}  // namespace engine
