// Objects, their components and the life-cycle calls that activation, adding and destroying imply.
#include "engine/core/GameObject.h"

#include "engine/core/Console.h"
#include "engine/core/Reflection.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneInternal.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace engine {

namespace {

// Runs the callbacks of objects and components as they are created, switched on or off, and
// destroyed, and removes them from their scene. Flags on each component record which calls it has
// had, and they are changed before a callback runs, so re-entrant calls do not repeat it. Because
// callbacks may destroy anything, walks take a snapshot as weak references and check again before
// each object. Destroy only queues a handle while a Runtime exists; ProcessPendingDestroys later
// does the removal. Start is deferred too: gStartDue tells RunPendingStarts that there may be
// work.
int gSuppress = 0;
bool gStartDue = false;

// Parents come before their children, and inactive objects are included. The pointers are raw, so
// a caller that runs callbacks while walking the list must wrap them in weak references first.
void Preorder(GameObject& root, std::vector<GameObject*>& out) {
  out.push_back(&root);
  for (Transform* child : root.transform().children()) Preorder(child->gameObject(), out);
}

void StopRoutinesOf(Component& c) {
  if (Runtime::Exists()) Runtime::Current().routines().StopAllOwnedBy(c.GetHandle());
}

// Awake runs even on a component whose own enabled flag is off; only Enable looks at that flag.
// Setting awoken before the call keeps an Awake that triggers another activation from being
// entered twice.
void Awaken(Component& c) {
  if (ObjectAccess::awoken(c)) return;
  ObjectAccess::awoken(c) = true;
  gStartDue = true;
  lifecycle::Call(c, &Component::Awake, "Awake");
}

// enableNotified means OnEnable was sent and not yet answered by OnDisable. It keeps the two calls
// strictly paired, so calling this again on an enabled component does nothing.
void Enable(Component& c) {
  if (ObjectAccess::enableNotified(c) || !c.enabled() || ObjectAccess::destroyPending(c)) return;
  if (!c.gameObject().activeInHierarchy()) return;
  ObjectAccess::enableNotified(c) = true;
  gStartDue = true;
  lifecycle::Call(c, &Component::OnEnable, "OnEnable");
}

// A component that never got OnEnable gets no OnDisable either. Clearing the flag first stops an
// OnDisable that deactivates its own object from recursing.
void Disable(Component& c) {
  if (!ObjectAccess::enableNotified(c)) return;
  ObjectAccess::enableNotified(c) = false;
  lifecycle::Call(c, &Component::OnDisable, "OnDisable");
}

// Awake then OnEnable for each component of one object, re-checking after every call: a callback may
// deactivate or destroy what comes next.
void ActivateObject(GameObject& object) {
  WeakRef<GameObject> alive(object);
  auto& comps = ObjectAccess::components(object);
  // alive is tested before comps.size() because comps is a member of the object and goes away with
  // it. Indexing, unlike iterators, survives a callback that adds components and makes the vector
  // reallocate; the added ones are then visited too.
  for (std::size_t i = 0; alive && i < comps.size(); ++i) {
    if (!object.activeInHierarchy()) return;
    Component* c = comps[i].get();
    if (ObjectAccess::destroyPending(*c)) continue;
    WeakRef<Component> cAlive(c);
    Awaken(*c);
    if (cAlive && alive) Enable(*c);
  }
}

// Removes the object from whichever list refers to it, its parent's children or the scene's roots.
// It neither frees the object nor touches its subtree.
void Unlink(GameObject& object) {
  Transform& t = object.transform();
  if (Transform* p = t.parent()) {
    auto& siblings = ObjectAccess::children(*p);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &t), siblings.end());
    ObjectAccess::Unparent(t);
  } else {
    object.scene().impl().RemoveRoot(object);
  }
  object.scene().impl().MarkDirty();
}

}  // namespace

// ---- life cycle ----

namespace lifecycle {

// While this is false no activation callbacks are made, though the active flags are still kept up
// to date. ActivateTree can then deliver the calls that were held back.
bool IsLive(const Scene& scene) { return gSuppress == 0 && !scene.impl().dormant; }

// A counter rather than a flag, so suppressions may nest: with two alive, ending the inner one
// leaves gSuppress at 1 and callbacks stay off.
Suppress::Suppress() { ++gSuppress; }
Suppress::~Suppress() { --gSuppress; }

void NoteStartDue() { gStartDue = true; }

// Must be called from inside a catch handler: the bare throw below re-raises the current exception
// to find its type, and with none in flight it would terminate the program.
void ReportException(Component& c, const char* what) {
  std::string reason;
  try {
    throw;
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
    reason = "an exception that is not a std::exception";
  }
  const TypeInfo* info = c.GetTypeInfo();
  Console::Error(std::string(what) + " of " + (info ? info->name : "a component") + " on '" + ObjectPath(c.gameObject()) +
                     "' failed: " + reason,
                 c.GetHandle());
}

// An exception ends here, so one failing callback does not stop the loop that is calling the
// others. The component may be gone on return; callers that go on using it need a weak reference.
void Call(Component& c, void (Component::*fn)(), const char* what) {
  try {
    (c.*fn)();
  } catch (...) {
    ReportException(c, what);
  }
}

// Sends Awake and OnEnable to objects whose active flag is already set; it does not compute the
// flags. Each object is checked again when its turn comes, since an earlier callback may have
// switched it off.
void ActivateTree(GameObject& root) {
  if (!IsLive(root.scene())) return;
  std::vector<GameObject*> objects;
  Preorder(root, objects);
  std::vector<WeakRef<GameObject>> refs(objects.begin(), objects.end());
  for (auto& ref : refs)
    if (GameObject* o = ref.Get(); o && o->activeInHierarchy() && !ObjectAccess::destroyPending(*o)) ActivateObject(*o);
}

// The counterpart for objects whose active flag is already false, so the flags must be settled
// before this call. Objects still active in the hierarchy are skipped.
void DeactivateTree(GameObject& root) {
  if (!IsLive(root.scene())) return;
  std::vector<GameObject*> objects;
  Preorder(root, objects);
  std::vector<WeakRef<GameObject>> refs(objects.begin(), objects.end());
  for (auto& ref : refs) {
    GameObject* o = ref.Get();
    if (!o || o->activeInHierarchy()) continue;
    auto& comps = ObjectAccess::components(*o);
    for (std::size_t i = 0; i < comps.size(); ++i) {
      Component* c = comps[i].get();
      StopRoutinesOf(*c);
      Disable(*c);
      // Leaves the loop before its condition reads comps again, which is gone if OnDisable
      // destroyed the object.
      if (!ref) break;
    }
  }
}

void RefreshActive(GameObject& root) {
  // First settle every flag of the subtree, then make the calls: callbacks see a consistent hierarchy.
  std::vector<GameObject*> activated, deactivated;
  // Only objects whose effective state changes are listed. Take an active root with child B that
  // is itself switched off: deactivating the root lists the root alone, as B's flag was false
  // already, and B gets no second OnDisable.
  auto walk = [&](auto& self, GameObject& o, bool parentActive) -> void {
    const bool now = parentActive && o.activeSelf();
    bool& flag = ObjectAccess::activeInHierarchyFlag(o);
    if (flag != now) (now ? activated : deactivated).push_back(&o);
    flag = now;
    for (Transform* child : o.transform().children()) self(self, child->gameObject(), now);
  };
  Transform* parent = root.transform().parent();
  // A root object has no parent to restrict it, so it counts as having an active one.
  walk(walk, root, parent ? parent->gameObject().activeInHierarchy() : true);
  if (!IsLive(root.scene())) return;
  std::vector<WeakRef<GameObject>> on(activated.begin(), activated.end());
  std::vector<WeakRef<GameObject>> off(deactivated.begin(), deactivated.end());
  for (auto& ref : off) {
    GameObject* o = ref.Get();
    // An earlier callback may have switched this object back on; its OnDisable is then skipped,
    // and the activation that did so has already made its own calls.
    if (!o || o->activeInHierarchy()) continue;
    auto& comps = ObjectAccess::components(*o);
    for (std::size_t i = 0; ref && i < comps.size(); ++i) {
      StopRoutinesOf(*comps[i]);
      Disable(*comps[i]);
    }
  }
  for (auto& ref : on)
    if (GameObject* o = ref.Get(); o && o->activeInHierarchy() && !ObjectAccess::destroyPending(*o)) ActivateObject(*o);
}

// Works in phases: mark the whole subtree, send OnDisable, send OnDestroy, then unlink and free.
// Nothing is freed by this call until the callbacks are done, so they can still reach the other
// objects of the tree.
void DestroyObjectNow(GameObject& object) {
  std::vector<GameObject*> objects;
  Preorder(object, objects);
  std::vector<WeakRef<GameObject>> refs(objects.begin(), objects.end());
  // Marking everything before the first callback keeps Enable from switching any of these
  // components on again. Raw pointers are fine here because no callback has run yet.
  for (GameObject* o : objects) {
    ObjectAccess::destroyPending(*o) = true;
    for (auto& c : ObjectAccess::components(*o)) ObjectAccess::destroyPending(*c) = true;
  }
  // OnDisable parents first, then OnDestroy children first.
  for (auto& ref : refs)
    if (GameObject* o = ref.Get()) {
      auto& comps = ObjectAccess::components(*o);
      for (std::size_t i = 0; ref && i < comps.size(); ++i) {
        StopRoutinesOf(*comps[i]);
        Disable(*comps[i]);
      }
    }
  for (auto it = refs.rbegin(); it != refs.rend(); ++it)
    if (GameObject* o = it->Get()) {
      auto& comps = ObjectAccess::components(*o);
      for (std::size_t i = 0; *it && i < comps.size(); ++i) {
        Component* c = comps[i].get();
        // OnDestroy goes only to components that had Awake, so an object that was never active is
        // freed silently.
        if (ObjectAccess::awoken(*c)) {
          ObjectAccess::awoken(*c) = false;  // OnDestroy once
          Call(*c, &Component::OnDestroy, "OnDestroy");
        }
        StopRoutinesOf(*c);  // routines an OnDestroy started
      }
    }
  // A callback may itself have destroyed the root immediately; the nested call then did the
  // remaining work.
  GameObject* root = refs.front().Get();
  if (!root) return;
  // Whatever the callbacks hung below it goes too (without calls: it was never part of a live frame).
  objects.clear();
  // The list is built again because callbacks may have added or removed children, which leaves the
  // first snapshot out of date.
  Preorder(*root, objects);
  Unlink(*root);
  // Reverse preorder frees each child before its parent. For root A with child B and grandchild C
  // the order is C, B, A.
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    GameObject* o = *it;
    Scene::Impl& si = o->scene().impl();
    // The scene must drop its pointers to the components while they still exist, before the object
    // that owns them is deleted.
    for (auto& c : ObjectAccess::components(*o)) si.ForgetComponent(c.get());
    std::unique_ptr<GameObject> owned = si.Release(*o);
    // Children were freed first; the object has none left to point at.
    ObjectAccess::ClearChildren(o->transform());
    owned.reset();
  }
}

// Same order as for a whole object: stop routines, OnDisable, OnDestroy, free. The weak reference
// is checked after each callback that could have freed the component, and routines are stopped
// again for those OnDestroy started.
void DestroyComponentNow(Component& component) {
  GameObject& o = component.gameObject();
  ObjectAccess::destroyPending(component) = true;
  WeakRef<Component> alive(component);
  StopRoutinesOf(component);
  Disable(component);
  if (alive && ObjectAccess::awoken(component)) {
    ObjectAccess::awoken(component) = false;
    Call(component, &Component::OnDestroy, "OnDestroy");
  }
  if (!alive) return;
  StopRoutinesOf(component);
  auto& comps = ObjectAccess::components(o);
  auto it = std::find_if(comps.begin(), comps.end(), [&](const auto& p) { return p.get() == &component; });
  if (it == comps.end()) return;
  o.scene().impl().ForgetComponent(&component);
  o.scene().impl().MarkDirty();
  // Ownership leaves the vector before the slot is erased, so the component's destructor runs at
  // the end of the function, when the list is consistent again.
  std::unique_ptr<Component> owned = std::move(*it);
  comps.erase(it);
}

// Sends Start once to each component that is awake, active and enabled. One that is skipped for
// being inactive is not lost: Enable raises gStartDue again when it is switched on.
void RunPendingStarts() {
  if (!gStartDue || !Runtime::Exists()) return;
  // Cleared before the walk, not after, so that a Start which adds or enables components raises it
  // again and the next call picks them up.
  gStartDue = false;
  Runtime& rt = Runtime::Current();
  for (Scene* s : {&rt.activeScene(), &rt.persistentScene()}) {
    Scene::Impl& si = s->impl();
    const auto& order = si.Order();
    // Start may add or destroy components while order is being walked. The count tells the scene
    // so; it must be lowered again below on every path, which holds because Call lets no exception
    // out.
    ++si.iterating;
    for (std::size_t i = 0; i < order.size(); ++i) {
      Component* c = order[i];
      // Entries can be null, and the list's size is read afresh on each pass, so neither may be
      // cached across a Start.
      if (!c || ObjectAccess::started(*c) || !ObjectAccess::awoken(*c) || ObjectAccess::destroyPending(*c) ||
          !c->isActiveAndEnabled())
        continue;
      ObjectAccess::started(*c) = true;
      Call(*c, &Component::Start, "Start");
    }
    --si.iterating;
  }
}

}  // namespace lifecycle

// Built from the leaf upwards by prepending: for Hand under Arm under Body it goes "Hand",
// "Arm/Hand", "Body/Arm/Hand".
std::string ObjectPath(const GameObject& object) {
  std::string path = object.name();
  for (Transform* p = object.transform().parent(); p; p = p->parent()) path = p->gameObject().name() + "/" + path;
  return path;
}

// ---- creation ----

GameObject& ObjectAccess::CreateIn(Scene& scene, const GameObjectDef& def) {
  // The scene takes ownership first and the object is linked afterwards. No callback runs here, as
  // the only component so far is the Transform.
  auto owned = std::make_unique<GameObject>(GameObject::Key{}, scene, def);
  GameObject& o = *owned;
  scene.impl().Adopt(std::move(owned));
  Transform* parent = def.parent;
  if (parent && &parent->gameObject().scene() != &scene) parent = nullptr;  // callers pass the parent's scene
  if (parent) {
    Link(o.transform(), *parent);
  } else {
    scene.impl().AddRoot(o);
  }
  // Computed directly instead of through RefreshActive: a new object has no children to update and
  // no one to notify.
  o.activeInHierarchy_ = o.activeSelf_ && (!parent || parent->gameObject().activeInHierarchy());
  // The Transform has no callbacks; it counts as awoken and started from the start.
  o.transform_->awoken_ = o.transform_->started_ = true;
  return o;
}

// A bad layer is reported and replaced by 0, so construction goes on. The Transform is pushed
// first and so stays at index 0, which code that copies components relies on.
GameObject::GameObject(Key, Scene& scene, const GameObjectDef& def)
    : name_(def.name), tag_(def.tag), layer_(def.layer), activeSelf_(def.active), scene_(&scene) {
  if (layer_ < 0 || layer_ >= Layers::kCount) {
    Console::Error("GameObject '" + name_ + "': layer " + std::to_string(layer_) + " does not exist (0..31); using 0");
    layer_ = 0;
  }
  auto t = std::make_unique<Transform>();
  t->gameObject_ = this;
  t->localPosition_ = def.localPosition;
  t->localRotation_ = glm::normalize(def.localRotation);
  t->localScale_ = def.localScale;
  transform_ = t.get();
  components_.push_back(std::move(t));
}

// Components go in reverse order of adding, so the Transform, added first, is still there while
// the others are destroyed.
GameObject::~GameObject() {
  while (!components_.empty()) components_.pop_back();
}

GameObject& GameObject::Create(const GameObjectDef& def) {
  Scene& scene = def.parent ? def.parent->gameObject().scene() : Scene::Active();
  GameObject& o = ObjectAccess::CreateIn(scene, def);
  return o;
}

// Unlike the constructor, a bad value leaves the current layer as it was.
void GameObject::SetLayer(int layer) {
  if (layer < 0 || layer >= Layers::kCount) {
    Console::Error("SetLayer(" + std::to_string(layer) + ") on '" + ObjectPath(*this) +
                       "' refused: layers are 0..31",
                   GetHandle());
    return;
  }
  layer_ = layer;
}

// The object's own flag may change without any callback: under an inactive parent the effective
// state stays false, so RefreshActive finds nothing to report.
void GameObject::SetActive(bool value) {
  if (activeSelf_ == value) return;
  activeSelf_ = value;
  lifecycle::RefreshActive(*this);
}

// Takes ownership, then runs Awake and OnEnable at once if the scene is live and the object
// active. Otherwise the component waits for ActivateTree or a later activation. The back pointer
// is set first because the callbacks need it.
void GameObject::AttachComponent(std::unique_ptr<Component> c) {
  if (dynamic_cast<Transform*>(c.get()) && transform_)
    throw std::logic_error("'" + name_ + "' already has its Transform; an object has exactly one");
  c->gameObject_ = this;
  Component& ref = *c;
  components_.push_back(std::move(c));
  scene_->impl().MarkDirty();
  if (!lifecycle::IsLive(*scene_) || !activeInHierarchy_) return;
  WeakRef<Component> alive(ref);
  Awaken(ref);
  if (alive) Enable(ref);
}

Component& GameObject::AddComponent(const TypeInfo& type) {
  if (type.kind != TypeKind::Component || !type.createComponent)
    throw std::logic_error("AddComponent: '" + type.name + "' is not a concrete registered component type");
  auto c = type.createComponent();
  Component& ref = *c;
  AttachComponent(std::move(c));
  return ref;
}

// An inactive object ends its whole branch, since nothing below it can be active, but returns true
// so that its siblings are still visited. False comes only from visit and unwinds the entire walk.
void GameObject::CollectComponents(const GameObject& root, bool includeInactive,
                                   const std::function<bool(Component&)>& visit) {
  auto walk = [&](auto& self, const GameObject& o) -> bool {
    if (!includeInactive && !o.activeInHierarchy()) return true;
    for (const auto& c : o.components_)
      if (!c->destroyPending_ && !visit(*c)) return false;
    for (Transform* child : o.transform().children())
      if (!self(self, child->gameObject())) return false;
    return true;
  };
  walk(walk, root);
}

// ---- persistence ----

void GameObject::DontDestroyOnLoad() {
  // Only a root can move by itself; a child would stay linked to a parent in another scene.
  // Descendants of the root move along with it.
  if (transform_->parent()) {
    Console::Warning("DontDestroyOnLoad on '" + ObjectPath(*this) +
                         "' ignored: it works on root objects only (call it on the root)",
                     GetHandle());
    return;
  }
  Scene& target = Scene::Persistent();
  if (scene_ == &target) return;
  std::vector<GameObject*> objects;
  Preorder(*this, objects);
  scene_->impl().RemoveRoot(*this);
  scene_->impl().MarkDirty();
  // Each object passes from one scene's ownership to the other's, with the unique_ptr keeping it
  // alive in between. scene_ is changed last because the lines before it still need the old scene.
  // No life-cycle calls are made.
  for (GameObject* o : objects) {
    auto owned = o->scene_->impl().Release(*o);
    for (auto& c : o->components_) o->scene_->impl().ForgetComponent(c.get());
    target.impl().Adopt(std::move(owned));
    o->scene_ = &target;
  }
  target.impl().AddRoot(*this);
}

bool GameObject::IsPersistent() const { return Runtime::Exists() && scene_ == &Scene::Persistent(); }

// ---- finding ----

namespace {
template <class F>
bool VisitActive(GameObject& o, F& f) {  // false stops
  // Returning true skips this branch without ending the search.
  if (!o.activeInHierarchy() || ObjectAccess::destroyPending(o)) return true;
  if (!f(o)) return false;
  for (Transform* child : o.transform().children())
    if (!VisitActive(child->gameObject(), f)) return false;
  return true;
}
template <class F>
void VisitLoaded(F f) {
  if (!Runtime::Exists()) return;
  for (Scene* s : {&Scene::Active(), &Scene::Persistent()})
    for (GameObject* root : s->GetRootGameObjects())
      if (!VisitActive(*root, f)) return;
}

// Compares segments from the right while climbing the parents. For "Arm/Hand" on Hand, "Hand"
// matches, then "Arm" is compared with the parent's name. That accepts Body/Arm/Hand as well,
// whereas "/Arm/Hand" needs Arm to be a root. Running out of parents before segments is a
// mismatch.
bool MatchesPath(const GameObject& o, std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  if (rooted) path.remove_prefix(1);
  const GameObject* cur = &o;
  while (true) {
    const auto slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!cur || cur->name() != last) return false;
    Transform* p = cur->transform().parent();
    if (slash == std::string_view::npos) return !rooted || p == nullptr;
    path = path.substr(0, slash);
    cur = p ? &p->gameObject() : nullptr;
  }
}
}  // namespace

// Any slash selects path matching, so an object whose own name contains a slash cannot be found by
// that name. The active scene is searched before the persistent one, and the first match wins.
GameObject* GameObject::Find(std::string_view name) {
  GameObject* found = nullptr;
  const bool isPath = name.find('/') != std::string_view::npos;
  VisitLoaded([&](GameObject& o) {
    if (isPath ? MatchesPath(o, name) : o.name() == name) {
      found = &o;
      return false;
    }
    return true;
  });
  return found;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
  GameObject* found = nullptr;
  VisitLoaded([&](GameObject& o) {
    if (o.tag() == tag) {
      found = &o;
      return false;
    }
    return true;
  });
  return found;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  VisitLoaded([&](GameObject& o) {
    if (o.tag() == tag) out.push_back(&o);
    return true;
  });
  return out;
}

// ---- destroying ----

void Destroy(GameObject& object) {
  if (ObjectAccess::destroyPending(object)) return;
  if (!Runtime::Exists()) return DestroyImmediate(object);
  ObjectAccess::destroyPending(object) = true;
  Runtime::Current().impl().pendingDestroy.push_back(object.GetHandle());
}

void Destroy(Component& component) {
  if (dynamic_cast<Transform*>(&component)) {
    Console::Error("Destroy(Transform) on '" + ObjectPath(component.gameObject()) +
                       "' refused: an object keeps its Transform; destroy the object instead",
                   component.GetHandle());
    return;
  }
  if (ObjectAccess::destroyPending(component)) return;
  if (!Runtime::Exists()) return lifecycle::DestroyComponentNow(component);
  ObjectAccess::destroyPending(component) = true;
  // A handle rather than a pointer is queued, because the owning object may be destroyed earlier
  // in the same batch; the handle then resolves to null and the entry is skipped.
  Runtime::Current().impl().pendingDestroy.push_back(component.GetHandle());
}

void DestroyImmediate(GameObject& object) { lifecycle::DestroyObjectNow(object); }

void ProcessPendingDestroys() {
  if (!Runtime::Exists()) return;
  auto& pending = Runtime::Current().impl().pendingDestroy;
  std::vector<Handle> batch;
  // OnDestroy may destroy more; those go in the same end of frame.
  for (int round = 0; !pending.empty() && round < 64; ++round) {
    // Swapping leaves pending empty, so callbacks can queue more without disturbing the loop over
    // batch. If A's OnDestroy destroys B, B is handled in round two. After 64 rounds whatever is
    // left stays queued for the next call, which stops an endless chain.
    batch.swap(pending);
    for (Handle h : batch) {
      HandleTarget* t = HandleTable::Resolve(h);
      if (auto* o = dynamic_cast<GameObject*>(t))
        lifecycle::DestroyObjectNow(*o);
      else if (auto* c = dynamic_cast<Component*>(t))
        lifecycle::DestroyComponentNow(*c);
    }
    batch.clear();
  }
}

}  // namespace engine
