#include "GameTestScene.h"

#include "engine/physics/Rigidbody.h"

namespace game_test {

BareCar MakeBareCar(const Vector3& position, float yawDegrees, bool player) {
  BareCar c;
  c.object =
      &engine::GameObject::Create(engine::GameObjectDef{.name = player ? "Player" : "Bot",
                                                        .localPosition = position,
                                                        .localRotation = engine::Euler(0, yawDegrees, 0)});
  c.body = &c.object->AddComponent<engine::Rigidbody>();
  c.body->SetMass(1000);
  c.body->SetUseGravity(false);
  c.car = &c.object->AddComponent<Vehicle>();
  c.car->IsPlayer = player;
  c.follower = &c.object->AddComponent<game::VehicleSplineFollow2>();
  c.car->spline = c.follower;
  c.follower->vehicle = c.car;
  return c;
}

}  // namespace game_test
