/*
 * Looks up the main camera, the player's car and the bots by asking the level's singletons anew on
 * every call, so no result is cached here and a null answer means the object was not found this
 * time. AreaBot narrows the bot search to one area or falls back to the whole scene. SlerpVector
 * is independent of the lookups and blends two vectors by direction and length separately.
 */
#include "game/camera/CameraTargets.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "game/camera/VehicleCameraFollow.h"
#include "game/course/Area.h"
#include "game/flow/GlobalString.h"
#include "game/flow/LevelManager.h"
#include "game/flow/LevelSeams.h"
#include "game/vehicle/Vehicle.h"

#include <cmath>

namespace game::cameras {

using REDudazuzOridare::Vehicle;

engine::Camera* MainCamera() {
  if (VehicleCameraFollow* follow = VehicleCameraFollow::Instance())
    if (auto* c = follow->gameObject().GetComponent<engine::Camera>()) return c;
  return engine::Camera::main();
}

engine::Transform* PlayerTransform() {
  if (engine::GameObject* o = engine::GameObject::FindWithTag(GlobalString::Player)) return &o->transform();
  if (LevelManager* level = LevelManager::Instance())
    if (Vehicle* car = level->playerVehicle.Get()) return &car->transform();
  return nullptr;
}

namespace {
// Takes the first listed car whose botType matches; emptied weak references are skipped.
engine::Transform* BotOfType(BotType type) {
  TrapDirector* traps = TrapDirector::Instance();
  if (!traps) return nullptr;
  for (const auto& ref : traps->BotVehicles())
    if (Vehicle* v = ref.Get(); v && v->botType == type) return &v->transform();
  return nullptr;
}
}  // namespace

engine::Transform* RedBot() { return BotOfType(BotType::Bot1); }
engine::Transform* GreenBot() { return BotOfType(BotType::Bot2); }

engine::Transform* AreaBot(const Area* area, bool red) {
  if (area) {
    Vehicle* v = red ? area->bot1.Get() : area->bot2.Get();
    return v ? &v->transform() : nullptr;
  }
  return red ? RedBot() : GreenBot();
}

engine::Vector3 SlerpVector(const engine::Vector3& a, const engine::Vector3& b, float t) {
  t = engine::Clamp01(t);
  const float la = engine::Magnitude(a);
  const float lb = engine::Magnitude(b);
  // A vector this short has no usable direction and dividing by its length would blow up, so the
  // blend is plain linear.
  if (la < engine::math::kEpsilon || lb < engine::math::kEpsilon) return engine::Lerp(a, b, t);
  const engine::Vector3 da = a / la;
  const engine::Vector3 db = b / lb;
  const float angle = engine::Angle(da, db);
  // Lengths 2 and 6 at t = 0.25 give 2 + 4 * 0.25 = 3.
  const float length = la + (lb - la) * t;
  // Nearly parallel directions have a cross product too short to serve as an axis.
  if (angle < 1e-3f) return engine::Normalized(engine::Lerp(da, db, t)) * length;
  engine::Vector3 axis = engine::Cross(da, db);
  if (engine::Magnitude(axis) < 1e-6f) {  // opposite: turn about any axis at right angles to a
    axis = engine::Cross(da, engine::kVectorUp);
    // If a is itself vertical, the cross product with up vanishes too, so right is used.
    if (engine::Magnitude(axis) < 1e-6f) axis = engine::Cross(da, engine::kVectorRight);
  }
  return engine::Rotate(engine::AngleAxis(angle * t, engine::Normalized(axis)), da) * length;
}

}  // namespace game::cameras
