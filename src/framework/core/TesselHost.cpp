/*
 * Keeps one frame host reachable through a weak reference, which Ensure fills from an existing
 * host or a newly created one. Awake also registers the host if none is set, and Update drives the
 * per-frame callbacks and the main-thread queue.
 */
#include "framework/core/TesselHost.h"

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "framework/core/ThreadUtility.h"

namespace Norvel::Kovel {
namespace {
engine::WeakRef<TesselHost> gInstance;
}

TesselHost& TesselHost::Ensure() {
  if (auto* host = gInstance.Get()) return *host;
  if (auto* found = engine::GameObject::FindObjectOfType<TesselHost>(true)) {
    gInstance = found;
    return *found;
  }
  auto& object = engine::GameObject::Create(std::string(kObjectName));
  object.DontDestroyOnLoad();
  auto& host = object.AddComponent<TesselHost>();
  gInstance = &host;
  return host;
}

TesselHost* TesselHost::Instance() { return gInstance.Get(); }

void TesselHost::Awake() {
  if (!gInstance.Get()) gInstance = this;
  Utility::ThreadUtility::InvokeAwaitingCallbacks();
}

void TesselHost::Update() {
  Updated.Invoke();
  Utility::ThreadUtility::InvokeAwaitingCallbacks();
}

void TesselHost::OnDestroy() {
  // Destroying a second host must not clear the reference to the registered one.
  if (gInstance.Get() == this) gInstance.Reset();
}

void TesselHost::Reflect(engine::TypeBuilder<TesselHost>& t) { t.Base<engine::Component>(); }

}  // namespace Norvel::Kovel
