/*
 * Builds minimal cars for tests and cuts a loaded scene down to what a car needs to drive its
 * course. A car comes back as plain pointers to an object and its components, so they are good
 * only while that object lives.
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
  c.body->SetUseGravity(false);
  c.car = &c.object->AddComponent<Vehicle>();
  c.car->IsPlayer = player;
  c.follower = &c.object->AddComponent<game::VehicleSplineFollow2>();
  // Car and follower refer to each other, so a test can start from either one and reach its
  // partner.
  c.car->spline = c.follower;
  c.follower->vehicle = c.car;
  return c;
}

void KeepOnlyTheCourse() {
  // Of the scene the game manager and the player's car; of the active level object its manager, ground,
  // course, camera path and spawn point.
  static const std::vector<std::string> kShared = {"GameManager", "Player"};
  static const std::vector<std::string> kCourse = {"LevelManager", "Ground", "Course", "CameraPath", "PlayerSpawn"};
  auto listed = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  for (engine::GameObject* root : engine::Scene::Active().GetRootGameObjects()) {
    if (listed(kShared, root->name())) continue;
    // Only an active root with a LevelManager is pruned child by child; an inactive level fails
    // this check and is destroyed whole below.
    if (root->activeSelf() && root->transform().Find("LevelManager")) {
      std::vector<engine::GameObject*> drop;
      // The children are gathered first, because destroying them while walking the child list
      // would change that list mid-loop.
      for (engine::Transform* child : root->transform().children())
        if (!listed(kCourse, child->gameObject().name())) drop.push_back(&child->gameObject());
      for (engine::GameObject* child : drop) engine::DestroyImmediate(*child);
      continue;
    }
    engine::DestroyImmediate(*root);
  }
}

}  // namespace game_test
