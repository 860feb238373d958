// A named object in a scene: tag, layer, active flag, its Transform and its components in order.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_set>
#include <vector>

namespace engine {

class Scene;
struct TypeInfo;

// Everything a new object starts with.
struct GameObjectDef {
  std::string name = "GameObject";
  std::string tag = "Untagged";
  int layer = 0;
  bool active = true;
  Transform* parent = nullptr;  // nullptr: a root of the active scene
  Vector3 localPosition{0, 0, 0};
  Quaternion localRotation{1, 0, 0, 0};
  Vector3 localScale{1, 1, 1};
};

class GameObject final : public HandleTarget {
 public:
  // Creates an object in the active scene (or under def.parent, in its parent's scene).
  static GameObject& Create(const GameObjectDef& def = {});
  static GameObject& Create(std::string name) { return Create(GameObjectDef{.name = std::move(name)}); }

  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string t) { tag_ = std::move(t); }
  bool CompareTag(std::string_view t) const { return tag_ == t; }
  int layer() const { return layer_; }
  void SetLayer(int layer);

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }  // this and every parent active
  void SetActive(bool value);

  Transform& transform() const { return *transform_; }
  Scene& scene() const { return *scene_; }

  // Components. Adding to an active object runs Awake and OnEnable at once (Start before its first Update).
  template <class T>
  T& AddComponent() {
    auto c = std::make_unique<T>();
    T& ref = *c;
    AttachComponent(std::move(c));
    return ref;
  }
  Component& AddComponent(const TypeInfo& type);
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyPending_) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyPending_) out.push_back(t);
    return out;
  }
  // Depth first from this object, in order; inactive objects only when includeInactive.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;  // this object first, then up the parents
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Survives the next scene loads (moved to the persistent scene).
  void DontDestroyOnLoad();
  bool IsPersistent() const;

  // Finding in the loaded scenes (active objects only, as the engine's Find does).
  static GameObject* Find(std::string_view name);
  static GameObject* FindWithTag(std::string_view tag);
  static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);
  template <class T>
  static T* FindObjectOfType(bool includeInactive = false);
  template <class T>
  static std::vector<T*> FindObjectsOfType(bool includeInactive = false);  // scene order

  ~GameObject() override;

  // Only the engine creates objects (through Create); the key keeps the constructor to itself.
  class Key {
    friend struct ObjectAccess;
    Key() = default;
  };
  GameObject(Key, Scene& scene, const GameObjectDef& def);

 private:
  friend class Scene;
  friend class Component;
  friend struct ObjectAccess;
  void AttachComponent(std::unique_ptr<Component> c);
  static void CollectComponents(const GameObject& root, bool includeInactive,
                                const std::function<bool(Component&)>& visit);  // visit returns false to stop

  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyPending_ = false;
  Scene* scene_ = nullptr;
  Transform* transform_ = nullptr;  // components_[0]
  std::vector<std::unique_ptr<Component>> components_;
};

// Destroying takes effect at the end of the frame; OnDestroy goes to every component destroyed.
void Destroy(GameObject& object);
void Destroy(Component& component);
void DestroyImmediate(GameObject& object);  // tools and tests only

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  T* found = nullptr;
  thread_local std::unordered_set<const std::type_info*> notT;  // as in GetComponentsInChildren below
  CollectComponents(*this, includeInactive, [&](Component& c) {
    const std::type_info* type = &typeid(c);
    if (notT.contains(type)) return true;
    if (auto* t = dynamic_cast<T*>(&c)) {
      found = t;
      return false;
    }
    notT.insert(type);
    return true;
  });
  return found;
}
template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  // Searches of the whole scene meet the same few component types over and over: the types known not
  // to be a T are remembered (by their type_info, per thread), so most components cost no cast.
  thread_local std::unordered_set<const std::type_info*> notT;
  CollectComponents(*this, includeInactive, [&](Component& c) {
    const std::type_info* type = &typeid(c);
    if (notT.contains(type)) return true;
    if (auto* t = dynamic_cast<T*>(&c))
      out.push_back(t);
    else
      notT.insert(type);
    return true;
  });
  return out;
}
template <class T>
T* GameObject::GetComponentInParent() const {
  for (Transform* t = transform_; t; t = t->parent())
    if (auto* c = t->gameObject().GetComponent<T>()) return c;
  return nullptr;
}

}  // namespace engine

#include "engine/core/Scene.h"

namespace engine {
template <class T>
T* GameObject::FindObjectOfType(bool includeInactive) {
  // The first in scene order; the walk stops at it.
  T* found = nullptr;
  Scene::ForEachLoadedRoot([&](GameObject& root) {
    if (!found) found = root.GetComponentInChildren<T>(includeInactive);
  });
  return found;
}
template <class T>
std::vector<T*> GameObject::FindObjectsOfType(bool includeInactive) {
  std::vector<T*> out;
  Scene::ForEachLoadedRoot([&](GameObject& root) {
    auto part = root.GetComponentsInChildren<T>(includeInactive);
    out.insert(out.end(), part.begin(), part.end());
  });
  return out;
}
}  // namespace engine
