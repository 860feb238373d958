// The kill floor component: hands its height to the physics world while it is enabled.
#include "engine/physics/KillFloor.h"

#include "engine/core/Reflection.h"
#include "engine/physics/PhysicsWorld.h"

#include <limits>

namespace engine {

using physics_detail::World;

void KillFloor::Reflect(TypeBuilder<KillFloor>& t) {
  t.Base<Component>();
  t.Field("height", &KillFloor::height_, kWorldCoordinateRange);
}

void KillFloor::SetHeight(float y) {
  height_ = y;
  if (applied_)
    if (auto* w = World::Current()) w->SetKillFloor(height_);
}

void KillFloor::OnEnable() {
  if (auto* w = World::Current()) {
    w->SetKillFloor(height_);
    applied_ = true;
  }
}

void KillFloor::OnDisable() {
  if (!applied_) return;
  applied_ = false;
  if (auto* w = World::Current()) w->SetKillFloor(-std::numeric_limits<float>::infinity());
}

}  // namespace engine
