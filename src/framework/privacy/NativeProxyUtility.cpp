#include "framework/privacy/NativeProxyUtility.h"

#include "engine/core/Handle.h"

namespace Norvel::Privacy {

namespace {
// A weak handle: a new engine run (tests) finds it empty and makes a new parent.
engine::WeakRef<engine::GameObject>& ParentRef() {
  static engine::WeakRef<engine::GameObject> parent;
  return parent;
}
constexpr std::string_view kRemovedSuffix = " (removed)";
}  // namespace

engine::GameObject& NativeProxyUtility::Parent() {
  if (engine::GameObject* existing = ParentRef().Get()) return *existing;
  engine::GameObject& parent = engine::GameObject::Create(std::string(kParentName));
  parent.DontDestroyOnLoad();
  ParentRef() = engine::WeakRef<engine::GameObject>(parent);
  return parent;
}

engine::GameObject* NativeProxyUtility::FindProxyObject(std::string_view name) {
  for (engine::Transform* child : Parent().transform().children()) {
    engine::GameObject& object = child->gameObject();
    if (object.name() == name) return &object;
  }
  return nullptr;
}

engine::GameObject& NativeProxyUtility::CreateProxyObject(std::string_view name) {
  engine::GameObjectDef def;
  def.name = std::string(name);
  def.parent = &Parent().transform();
  return engine::GameObject::Create(def);
}

void NativeProxyUtility::RemoveProxy(std::string_view name) {
  engine::GameObject* object = FindProxyObject(name);
  if (!object) return;
  // Renamed and deactivated first: a popup opened again in the same frame must get a fresh receiver, and
  // no message may reach the one being destroyed.
  object->SetName(object->name() + std::string(kRemovedSuffix));
  object->SetActive(false);
  engine::Destroy(*object);
}

}  // namespace Norvel::Privacy
