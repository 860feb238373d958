// Base of every behaviour attached to a GameObject, with the engine's life-cycle callbacks.
#pragma once

#include "engine/core/Handle.h"
#include "engine/core/Task.h"

#include <cstdint>
#include <type_traits>

namespace engine {

class GameObject;
class Transform;
struct TypeInfo;
template <class T>
class TypeBuilder;
struct Collision;  // engine/physics/Collision.h
class Collider;    // engine/physics/Collider.h

// The per-frame hooks a component type overrides, found at compile time: a type that does not declare
// (or inherit from a base other than Component) a hook keeps Component's pointer-to-member type.
struct ComponentHooks {
  static constexpr std::uint8_t kFixedUpdate = 1, kUpdate = 2, kLateUpdate = 4, kAll = 7, kUnknown = 0xFF;
  template <class C>
  static constexpr std::uint8_t Of();
};

class Component : public HandleTarget {
 public:
  Component() = default;
  ~Component() override;

  GameObject& gameObject() const { return *gameObject_; }
  Transform& transform() const;

  // A disabled component gets no updates; its routines keep running.
  bool enabled() const { return enabled_; }
  void SetEnabled(bool value);
  // Enabled and on an object that is active in the hierarchy.
  bool isActiveAndEnabled() const;

  // Routines run on the main thread, in the frame phases of the engine. Deactivating the object stops
  // them all; disabling the component does not.
  RoutineHandle StartRoutine(Task<void> routine);
  void StopRoutine(RoutineHandle handle);
  void StopAllRoutines();

  // Runtime type, as registered (nullptr for an unregistered type).
  const TypeInfo* GetTypeInfo() const;

  static void Reflect(TypeBuilder<Component>& t);  // "enabled"

  // Life cycle, in the order the engine calls them (see the frame description in the README).
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  // Physics callbacks, delivered after the step that produced them.
  virtual void OnCollisionEnter(const Collision& /*collision*/) {}
  virtual void OnCollisionStay(const Collision& /*collision*/) {}
  virtual void OnCollisionExit(const Collision& /*collision*/) {}
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}

 private:
  friend class GameObject;
  friend class Scene;
  friend class Runtime;
  friend struct ObjectAccess;
  GameObject* gameObject_ = nullptr;  // the owner; outlives the component
  bool enabled_ = true;
  // Life-cycle bookkeeping, owned by the scene code.
  bool awoken_ = false;
  bool started_ = false;
  bool enableNotified_ = false;  // OnEnable sent without a matching OnDisable
  bool destroyPending_ = false;
  std::uint8_t hooks_ = ComponentHooks::kUnknown;  // bits of the type, found when first listed
};

template <class C>
constexpr std::uint8_t ComponentHooks::Of() {
  using Hook = void (Component::*)();
  std::uint8_t bits = 0;
  if (!std::is_same_v<decltype(&C::FixedUpdate), Hook>) bits |= kFixedUpdate;
  if (!std::is_same_v<decltype(&C::Update), Hook>) bits |= kUpdate;
  if (!std::is_same_v<decltype(&C::LateUpdate), Hook>) bits |= kLateUpdate;
  return bits;
}

}  // namespace engine
