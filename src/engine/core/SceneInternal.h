// Engine-core internals shared by the object, scene, loader and runtime sources. Not for use outside
// src/engine/core.
#pragma once

#include "engine/core/Assets.h"
#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/Task.h"

#include <cstdint>
#include <memory>
#include <string>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

struct Scene::Impl {
  explicit Impl(Scene& s) : self(s) {}

  Scene& self;
  std::vector<std::unique_ptr<GameObject>> owned;  // every object of the scene, in no particular order
  // The root objects in scene order. A removed root leaves a null behind until the next compaction, so
  // that removing every root (an unload) is linear rather than quadratic; read them through Roots().
  std::vector<GameObject*> roots;
  // Staging areas and template storage: objects exist but get no life cycle and are not updated.
  bool dormant = false;

  // Every component of the scene depth first (inactive ones too), rebuilt when the structure changed and
  // nothing is iterating it. Entries of components destroyed meanwhile are nulled.
  std::vector<Component*> order;
  // The same order cut down to the components whose type has the hook, rebuilt with it.
  std::vector<Component*> fixedUpdateOrder, updateOrder, lateUpdateOrder;
  bool orderDirty = true;
  int iterating = 0;

  const std::vector<Component*>& Order();
  // The components of Order() that have the hook (one of ComponentHooks' bits).
  const std::vector<Component*>& OrderFor(std::uint8_t hook);
  void MarkDirty() { orderDirty = true; }
  void Adopt(std::unique_ptr<GameObject> object);      // takes ownership (not a root by itself)
  std::unique_ptr<GameObject> Release(GameObject& object);
  void AddRoot(GameObject& object, std::size_t index = SIZE_MAX);
  void RemoveRoot(GameObject& object);
  void ForgetComponent(const Component* c);            // nulls its entries in `order`

  const std::vector<GameObject*>& Roots();  // compacted: no nulls
  std::size_t RootCount() const { return roots.size() - rootHoles; }
  void Clear();  // drops every object without calls

 private:
  void CompactRoots();
  std::unordered_map<const GameObject*, std::size_t> ownedAt;  // object -> its place in `owned`
  std::unordered_map<const GameObject*, std::size_t> rootAt;   // root -> its place in `roots`
  std::size_t rootHoles = 0;
};

struct Runtime::Impl {
  std::unique_ptr<RoutineScheduler> routines;
  std::unique_ptr<Scene> active;
  std::unique_ptr<Scene> persistent;
  std::unique_ptr<Scene> templates;  // dormant: template prototypes

  // Asset and template caches, by normalised path.
  std::unordered_map<std::string, std::shared_ptr<DataAsset>> assets;
  std::unordered_map<std::string, Handle> templateRoots;
  std::unordered_set<std::string> loading;  // files being read right now (cycles are errors)

  std::vector<Handle> pendingDestroy;  // objects and components, in the order Destroy was called
  std::optional<std::string> pendingLoad;
  double accumulator = 0;
  std::int64_t fixedSteps = 0;
  int inPhase = 0;  // > 0 while a frame phase iterates the scenes
};

// Replaces the active scene with a staged one: the old one is unloaded (OnDisable, OnDestroy), then
// every active object of the new one gets Awake and OnEnable, depth first.
void CommitScene(std::unique_ptr<Scene> staged);
// Destroys every object of the scene now, with the calls an unload implies.
void UnloadObjects(Scene& scene);
void ProcessPendingDestroys();

// Access to the private parts of objects and components for the core's own sources.
struct ObjectAccess {
  static GameObject& CreateIn(Scene& scene, const GameObjectDef& def);
  static bool& awoken(Component& c) { return c.awoken_; }
  static bool& started(Component& c) { return c.started_; }
  static bool& enableNotified(Component& c) { return c.enableNotified_; }
  static bool& destroyPending(Component& c) { return c.destroyPending_; }
  static bool& enabledFlag(Component& c) { return c.enabled_; }
  static bool& destroyPending(GameObject& o) { return o.destroyPending_; }
  static std::uint8_t& hooks(Component& c) { return c.hooks_; }
  static bool& activeSelfFlag(GameObject& o) { return o.activeSelf_; }
  static bool& activeInHierarchyFlag(GameObject& o) { return o.activeInHierarchy_; }
  static Scene*& scene(GameObject& o) { return o.scene_; }
  static std::filesystem::path& path(Scene& s) { return s.path_; }
  static std::string& name(Scene& s) { return s.name_; }
  static std::vector<std::unique_ptr<Component>>& components(GameObject& o) { return o.components_; }
  static void Attach(GameObject& o, std::unique_ptr<Component> c) { o.AttachComponent(std::move(c)); }
  // Hierarchy links only: no pose, scene or activation bookkeeping.
  static void Link(Transform& child, Transform& parent, std::size_t index = SIZE_MAX) {
    child.parent_ = &parent;
    auto& list = parent.children_;
    list.insert(index >= list.size() ? list.end() : list.begin() + std::ptrdiff_t(index), &child);
  }
  static void Unparent(Transform& child) { child.parent_ = nullptr; }
  static void ClearChildren(Transform& t) { t.children_.clear(); }
  static std::vector<Transform*>& children(Transform& t) { return t.children_; }
};

namespace lifecycle {

// Whether objects of this scene get life-cycle calls right now (not dormant, no copy in progress).
bool IsLive(const Scene& scene);
// Holds life-cycle calls back while a copy or a staged scene is being put together.
struct Suppress {
  Suppress();
  ~Suppress();
  Suppress(const Suppress&) = delete;
  Suppress& operator=(const Suppress&) = delete;
};

// Awake (once) and OnEnable for every component of the subtree that is active, depth first.
void ActivateTree(GameObject& root);
// OnDisable for the subtree's enabled components and stops their routines.
void DeactivateTree(GameObject& root);
// Recomputes activeInHierarchy below (and including) `root` and runs the calls the changes imply.
void RefreshActive(GameObject& root);
// Destroys an object tree now: OnDisable, OnDestroy children first (for awoken components), frees it.
void DestroyObjectNow(GameObject& object);
void DestroyComponentNow(Component& component);
// Start for every awoken, not yet started, active and enabled component of the loaded scenes.
void RunPendingStarts();
void NoteStartDue();

// Calls a life-cycle function, writing an exception to the console instead of letting it escape.
void Call(Component& c, void (Component::*fn)(), const char* what);
// Writes the exception being handled to the console; call from inside a catch block only.
void ReportException(Component& c, const char* what);

}  // namespace lifecycle

// The frame's clock, written by the Runtime, read through Time.
struct TimeState {
  float deltaTime = 0;
  float unscaledDeltaTime = 0;
  float fixedDeltaTime = 0.02f;
  float timeScale = 1;
  double time = 0;
  double unscaledTime = 0;
  double realtime = 0;
  double fixedTime = 0;
  std::int64_t frameCount = 0;
  int targetFrameRate = 60;
  bool inFixedStep = false;
  bool applicationPaused = false;
};
TimeState& TimeNow();

// Ids the scene writer gave objects and components, for writing references; null when not writing.
using WriteIds = std::unordered_map<std::uint64_t, std::string>;
const WriteIds*& CurrentWriteIds();

std::string ObjectPath(const GameObject& object);  // "Root/Car/WheelFL"

}  // namespace engine
