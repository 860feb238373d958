// Component: enabled flag, routines and the type lookup.
#include "engine/core/Component.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneInternal.h"

#include <typeinfo>

namespace engine {

// Switches a component on and off, starts and stops its routines and looks up its registered type.
// SetEnabled sends callbacks only on an active object in a live scene; otherwise just the flag
// changes. Routines are started under the component's handle, which is how StopAllRoutines finds
// them again.
Component::~Component() = default;

Transform& Component::transform() const { return gameObject_->transform(); }

void Component::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  if (!gameObject_ || !lifecycle::IsLive(gameObject_->scene()) || !gameObject_->activeInHierarchy()) return;
  if (value) {
    if (!awoken_) {
      // Set before the call, so that SetEnabled used inside Awake cannot send Awake twice.
      awoken_ = true;
      lifecycle::NoteStartDue();
      lifecycle::Call(*this, &Component::Awake, "Awake");
    }
    // Awake may have disabled, deactivated or destroyed the component, or a nested SetEnabled may
    // already have sent OnEnable, so everything is tested again.
    if (enabled_ && !enableNotified_ && !destroyPending_ && gameObject_->activeInHierarchy()) {
      enableNotified_ = true;
      lifecycle::NoteStartDue();
      lifecycle::Call(*this, &Component::OnEnable, "OnEnable");
    }
  } else if (enableNotified_) {
    // OnDisable goes out only to match an earlier OnEnable.
    enableNotified_ = false;
    lifecycle::Call(*this, &Component::OnDisable, "OnDisable");
  }
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && gameObject_ && gameObject_->activeInHierarchy();
}

RoutineHandle Component::StartRoutine(Task<void> routine) {
  // The enabled flag is not tested: a disabled component may start routines.
  if (!gameObject_ || !gameObject_->activeInHierarchy() || !lifecycle::IsLive(gameObject_->scene())) {
    const TypeInfo* info = GetTypeInfo();
    Console::Error(std::string("StartRoutine refused: ") + (info ? info->name : "the component") + " on '" +
                       (gameObject_ ? ObjectPath(*gameObject_) : std::string("?")) +
                       "' is on an inactive object; activate the object before starting routines",
                   GetHandle());
    return {};
  }
  return Runtime::Current().routines().Start(std::move(routine), GetHandle());
}

void Component::StopRoutine(RoutineHandle handle) {
  if (Runtime::Exists()) Runtime::Current().routines().Stop(handle);
}

void Component::StopAllRoutines() {
  if (Runtime::Exists()) Runtime::Current().routines().StopAllOwnedBy(GetHandle());
}

// typeid of the object gives its most derived type, not Component.
const TypeInfo* Component::GetTypeInfo() const { return TypeRegistry::Get().Find(std::type_index(typeid(*this))); }

void Component::Reflect(TypeBuilder<Component>& t) { t.Field("enabled", &Component::enabled_); }

}  // namespace engine
