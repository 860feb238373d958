// Named receiver objects for messages from native code: children of the persistent object
// "NativeProxyParent", one per receiver name, created on first use.
//
//   auto& controller =
//   NativeProxyUtility::GetOrAddProxy<PrivacyPolicyViewController>("core_default_pp_tos_view");
//   NativeProxyUtility::RemoveProxy("core_default_pp_tos_view");
#pragma once

#include "engine/core/GameObject.h"

#include <string>
#include <string_view>

namespace Norvel::Privacy {

class NativeProxyUtility {
 public:
  static constexpr std::string_view kParentName = "NativeProxyParent";

  // The parent object, created at the origin and kept across scene loads.
  static engine::GameObject& Parent();
  // The child object of that name, or none.
  static engine::GameObject* FindProxyObject(std::string_view name);
  // The receiver component T on the child object `name`; both are created when missing.
  template <class T>
  static T& GetOrAddProxy(std::string_view name) {
    engine::GameObject* object = FindProxyObject(name);
    if (!object) object = &CreateProxyObject(name);
    if (T* existing = object->GetComponent<T>()) return *existing;
    return object->AddComponent<T>();
  }
  // Destroys the child object `name`. It stops answering to its name at once, although the engine
  // destroys it only at the end of the frame.
  static void RemoveProxy(std::string_view name);

 private:
  static engine::GameObject& CreateProxyObject(std::string_view name);
};

}  // namespace Norvel::Privacy
