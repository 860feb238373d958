// Scenes: ownership of objects, the cached component order, loading and unloading levels.
#include "engine/core/Scene.h"

#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Reflection.h"
#include "engine/core/SceneInternal.h"
#include "engine/core/SceneLoader.h"

#include <algorithm>
#include <stdexcept>

namespace engine {

// ---- Scene::Impl ----

const std::vector<Component*>& Scene::Impl::Order() {
  // While a loop runs over the lists (iterating > 0), a rebuild would clear the vectors under it,
  // so the old order is returned even when dirty. orderDirty stays set, and the first call after
  // the loop rebuilds.
  if (!orderDirty || iterating > 0) return order;
  order.clear();  // keeps its capacity: no allocation while the scene's size is steady
  auto walk = [&](auto& self, GameObject& o) -> void {
    const auto& comps = o.components();
    for (std::size_t i = 1; i < comps.size(); ++i) order.push_back(comps[i].get());  // [0] is the Transform
    for (Transform* child : o.transform().children()) self(self, child->gameObject());
  };
  // This reads roots directly, not through Roots(), so the nulls left by RemoveRoot have to be
  // skipped here.
  for (GameObject* root : roots)
    if (root) walk(walk, *root);
  fixedUpdateOrder.clear();
  updateOrder.clear();
  lateUpdateOrder.clear();
  for (Component* c : order) {
    // Held by reference: the mask looked up below is stored in the component, so later rebuilds
    // skip the type lookup.
    std::uint8_t& hooks = ObjectAccess::hooks(*c);
    if (hooks == ComponentHooks::kUnknown) {
      // Types the registry does not know (tests' own components, say) get every hook.
      const TypeInfo* info = c->GetTypeInfo();
      hooks = info ? info->hooks : ComponentHooks::kAll;
    }
    if (hooks & ComponentHooks::kFixedUpdate) fixedUpdateOrder.push_back(c);
    if (hooks & ComponentHooks::kUpdate) updateOrder.push_back(c);
    if (hooks & ComponentHooks::kLateUpdate) lateUpdateOrder.push_back(c);
  }
  orderDirty = false;
  return order;
}

const std::vector<Component*>& Scene::Impl::OrderFor(std::uint8_t hook) {
  // During an iteration this refreshes nothing, so the lists may hold nulls written by
  // ForgetComponent; callers must skip them.
  Order();
  switch (hook) {
    case ComponentHooks::kFixedUpdate: return fixedUpdateOrder;
    case ComponentHooks::kUpdate: return updateOrder;
    // Pass exactly one bit: a combination such as kFixedUpdate | kUpdate matches no case and would
    // get the late-update list.
    default: return lateUpdateOrder;
  }
}

void Scene::Impl::Adopt(std::unique_ptr<GameObject> object) {
  ownedAt[object.get()] = owned.size();
  owned.push_back(std::move(object));
  orderDirty = true;
}

std::unique_ptr<GameObject> Scene::Impl::Release(GameObject& object) {
  const auto at = ownedAt.find(&object);
  if (at == ownedAt.end()) return nullptr;
  const std::size_t i = at->second;
  ownedAt.erase(at);
  std::unique_ptr<GameObject> out = std::move(owned[i]);
  // The last object fills the gap, so a release takes constant time: in [A, B, C, D], releasing B
  // moves D to slot 1 and sets ownedAt[D] = 1. If the object is already last there is nothing to
  // move, and the step would only file a null key in ownedAt.
  if (i + 1 != owned.size()) {
    owned[i] = std::move(owned.back());
    ownedAt[owned[i].get()] = i;
  }
  owned.pop_back();
  orderDirty = true;
  return out;
}

void Scene::Impl::Clear() {
  // Roots and lookups go first, so none of them points at an object the loop below has freed.
  // rootHoles must return to 0 with them, because RootCount() subtracts it from the size.
  roots.clear();
  rootAt.clear();
  rootHoles = 0;
  ownedAt.clear();
  while (!owned.empty()) owned.pop_back();
}

void Scene::Impl::CompactRoots() {
  if (rootHoles == 0) return;
  roots.erase(std::remove(roots.begin(), roots.end(), nullptr), roots.end());
  rootHoles = 0;
  // Compacting shifts places, so each one is written again: [A, null, B] becomes [A, B] and
  // rootAt[B] drops from 2 to 1. The scene order of the roots is kept.
  for (std::size_t i = 0; i < roots.size(); ++i) rootAt[roots[i]] = i;
}

const std::vector<GameObject*>& Scene::Impl::Roots() {
  CompactRoots();
  return roots;
}

void Scene::Impl::AddRoot(GameObject& object, std::size_t index) {
  if (rootAt.count(&object)) return;
  // The index counts live roots, not slots. In [A, null, B] an index of 2 means "at the end", and
  // the object goes to slot 3 without a compaction; the default SIZE_MAX takes this way too.
  if (index >= RootCount()) {
    rootAt[&object] = roots.size();
    roots.push_back(&object);
  } else {
    // Slots and scene positions agree only without holes: in [null, A, B, C], inserting at slot 2
    // would put the object second instead of third.
    CompactRoots();
    roots.insert(roots.begin() + std::ptrdiff_t(index), &object);
    for (std::size_t i = index; i < roots.size(); ++i) rootAt[roots[i]] = i;
  }
  orderDirty = true;
}

void Scene::Impl::RemoveRoot(GameObject& object) {
  const auto at = rootAt.find(&object);
  if (at == rootAt.end()) return;
  // A hole instead of an erase leaves the other roots where rootAt says they are.
  roots[at->second] = nullptr;
  rootAt.erase(at);
  ++rootHoles;
  // Trailing holes go at once; the rest when they are half the list (amortised constant per removal).
  while (!roots.empty() && roots.back() == nullptr) {
    roots.pop_back();
    --rootHoles;
  }
  if (rootHoles > 64 && rootHoles * 2 > roots.size()) CompactRoots();
  orderDirty = true;
}

// During an iteration entries are nulled, not erased, so the lists keep their length and a running
// loop its position.
void Scene::Impl::ForgetComponent(const Component* c) {
  orderDirty = true;
  if (iterating == 0) return;  // rebuilt before anyone reads it again
  for (auto* list : {&order, &fixedUpdateOrder, &updateOrder, &lateUpdateOrder})
    std::replace(list->begin(), list->end(), const_cast<Component*>(c), static_cast<Component*>(nullptr));
}

// ---- Scene ----

Scene::Scene(std::string name) : name_(std::move(name)), impl_(std::make_unique<Impl>(*this)) {}

Scene::~Scene() {
  UnloadObjects(*this);
  // Anything left (created by callbacks during the unload) goes without calls.
  impl_->Clear();
}

std::vector<GameObject*> Scene::GetRootGameObjects() const { return impl_->Roots(); }
std::size_t Scene::objectCount() const { return impl_->owned.size(); }

void Scene::ForEachComponent(const std::function<void(Component&)>& fn, bool includeInactive) const {
  auto walk = [&](auto& self, GameObject& o) -> void {
    if (!includeInactive && !o.activeInHierarchy()) return;
    // Unlike Order(), this starts at index 0 and so hands out the Transform too. The size is read
    // again on each pass, so fn may add components to the object it is visiting.
    for (std::size_t i = 0; i < o.components().size(); ++i) fn(*o.components()[i]);
    for (Transform* child : o.transform().children()) self(self, child->gameObject());
  };
  for (GameObject* root : GetRootGameObjects()) walk(walk, *root);
}

Scene& Scene::Active() { return Runtime::Current().activeScene(); }
Scene& Scene::Persistent() { return Runtime::Current().persistentScene(); }

void Scene::ForEachLoadedRoot(const std::function<void(GameObject&)>& fn) {
  if (!Runtime::Exists()) return;
  for (Scene* s : {&Active(), &Persistent()})
    for (GameObject* root : s->GetRootGameObjects()) fn(*root);
}

// ---- loading and unloading ----

void UnloadObjects(Scene& scene) {
  // Callbacks of the unload may create objects in the scene; give them a few rounds, then stop.
  for (int round = 0; round < 8 && scene.impl().RootCount() > 0; ++round) {
    const auto& now = scene.impl().Roots();
    // Destroying one root can run callbacks that destroy others or change the list, so the loop
    // works on a copy of weak references, and Get() gives null for a root that is already gone.
    std::vector<WeakRef<GameObject>> roots(now.begin(), now.end());
    for (auto& r : roots)
      if (GameObject* o = r.Get()) lifecycle::DestroyObjectNow(*o);
  }
}

void CommitScene(std::unique_ptr<Scene> staged) {
  Runtime& rt = Runtime::Current();
  Runtime::Impl& im = rt.impl();
  Scene& old = *im.active;
  // Systems are told first, while the old scene's objects still exist. The scene is then emptied
  // while it is still the active one, so its OnDestroy callbacks find it through Scene::Active().
  for (const auto& s : rt.systems()) s->OnSceneUnloading(old);
  UnloadObjects(old);
  // This destroys the old Scene, along with anything its unload left behind; `old` must not be
  // used from here on.
  im.active = std::move(staged);
  // Must come before ActivateTree, because a dormant scene gets no life-cycle calls.
  im.active->impl().dormant = false;
  im.active->impl().MarkDirty();
  const auto& activeRoots = im.active->impl().Roots();
  std::vector<WeakRef<GameObject>> roots(activeRoots.begin(), activeRoots.end());
  for (auto& r : roots)
    if (GameObject* o = r.Get(); o && o->activeInHierarchy()) lifecycle::ActivateTree(*o);
}

std::string SceneLoadResult::Describe() const {
  std::string out;
  for (const auto& e : errors) out += e.Describe() + "\n";
  return out;
}

namespace {
// "levels/first.json" for files inside the data folder, else the path as given.
std::string DisplayNameOf(const std::filesystem::path& file) {
  std::error_code ec;
  const auto data = std::filesystem::weakly_canonical(Application::dataPath(), ec);
  const auto full = std::filesystem::weakly_canonical(file, ec);
  if (!ec) {
    const auto rel = full.lexically_relative(data);
    // With data in /game/data, /game/data/levels/first.json gives "levels/first.json", while
    // /tmp/x.json gives a path starting with ".." and is shown as it was passed in.
    if (!rel.empty() && *rel.begin() != "..") return rel.generic_string();
  }
  return file.generic_string();
}
}  // namespace

std::filesystem::path SceneManager::Resolve(const std::string& level) {
  std::filesystem::path p(level);
  if (p.is_absolute()) return p;
  std::filesystem::path inLevels = Application::dataPath() / "levels" / p;
  if (!p.has_extension()) inLevels += ".json";
  std::error_code ec;
  if (std::filesystem::exists(inLevels, ec)) return inLevels;
  // Only a name with an extension is also tried as a plain path. If nothing is found, the path
  // inside "levels" is returned, so the load error names the place where the level was expected.
  if (p.has_extension() && std::filesystem::exists(p, ec)) return p;
  return inLevels;
}

// There is one slot for a request: a second call before the scene changes replaces the first.
void SceneManager::LoadScene(std::string level) { Runtime::Current().impl().pendingLoad = std::move(level); }

SceneLoadResult SceneManager::LoadSceneNow(const std::string& level) {
  const auto file = Resolve(level);
  Runtime& rt = Runtime::Current();
  if (rt.impl().inPhase > 0) {
    // Replacing the scene under a running phase would pull objects from under their own callbacks.
    Console::Warning("LoadSceneNow('" + level + "') called during a frame: the scene changes at the end of the frame");
    // The load below does not commit, so an ok result here means that the file could be read, not
    // that the scene has changed.
    rt.impl().pendingLoad = level;
    return SceneLoader::LoadFile(file, DisplayNameOf(file), false);
  }
  return SceneLoader::LoadFile(file, DisplayNameOf(file), true);
}

SceneLoadResult SceneManager::Validate(const std::string& level) {
  const auto file = Resolve(level);
  return SceneLoader::LoadFile(file, DisplayNameOf(file), false);
}

}  // namespace engine
