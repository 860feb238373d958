/*
 * Builds a minimal car for tests and strips the active scene down to its course. The two meet in
 * the name: a root called Player survives the clean-up, while one called Bot is destroyed.
 */
#include "GameTestScene.h"

#include "engine/core/Scene.h"
#include "engine/physics/Rigidbody.h"

#include <algorithm>

namespace game_test {

BareCar MakeBareCar(const Vector3& position, float yawDegrees, bool player) {
  BareCar c;
  c.object =
      &engine::GameObject::Create(engine::GameObjectDef{.name = player ? "Player" : "Bot",
                                                        .localPosition = position,
                                                        .localRotation = engine::Euler(0, yawDegrees, 0)});
  c.body = &c.object->AddComponent<engine::Rigidbody>();
  c.body->SetMass(1000);
  // Without wheels or colliders nothing would hold the car up, so gravity would pull it out of its
  // pose.
  c.body->SetUseGravity(false);
  c.car = &c.object->AddComponent<Vehicle>();
  c.car->IsPlayer = player;
  c.follower = &c.object->AddComponent<game::VehicleSplineFollow2>();
  c.car->spline = c.follower;
  c.follower->vehicle = c.car;
  return c;
}

void KeepOnlyTheCourse() {
  static const std::vector<std::string> kCourse = {"GameManager", "LevelManager", "Ground", "Course",
                                                   "CameraPath",  "PlayerSpawn",  "Player"};
  // Children go with their root, so only roots are compared, by exact name.
  for (engine::GameObject* root : engine::Scene::Active().GetRootGameObjects())
    if (std::find(kCourse.begin(), kCourse.end(), root->name()) == kCourse.end())
      engine::DestroyImmediate(*root);
}

}  // namespace game_test
