#include "app/Registration.h"

#include "app/SampleTriggerCounter.h"
#include "app/StatusProviders.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Runtime.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/Physics.h"

#include <string>

namespace app {

void RegisterAllTypes() {
  engine::RegisterCoreTypes();
  engine::RegisterPhysicsTypes();
  engine::TypeRegistry::Get().RegisterComponent<SampleTriggerCounter>("SampleTriggerCounter");
}

void RegisterAllSystems(engine::Runtime& runtime) {
  if (!runtime.GetSystem<engine::InputSystem>()) engine::RegisterInput(runtime);
  engine::RegisterPhysics(runtime);
}

void RegisterAllStartupHooks() {
  // Filled in as the layers arrive, in StartupHooks' order: main-thread id, folders, locale, framework
  // configuration and services, the SDK facade.
}

void RegisterAllPlayOptions() {
  // Filled in as the stand-ins that take switches arrive (PlayExtensions::AddOption).
}

void RegisterAllStatusProviders() {
  StatusProviders::Add("triggers", [] {
    const auto counters = engine::GameObject::FindObjectsOfType<SampleTriggerCounter>();
    if (counters.empty()) return std::string();
    int total = 0;
    for (const auto* c : counters) total += c->count();
    return std::to_string(total);
  });
}

}  // namespace app
