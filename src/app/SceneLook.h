// How the level looks where its data says nothing: the collider shapes and drawn poses the scene view asks
// the physics for, the colours of objects without a renderer, wheels and a cabin for cars drawn from their
// colliders, and a chase view when the level has no camera.
#pragma once

#include "engine/render/RenderFrame.h"
#include "engine/render/SceneView.h"

#include <utility>
#include <vector>

namespace engine {
class GameObject;
}

namespace app {

// The enabled, solid colliders of one object as shapes in its local space.
void ColliderShapes(const engine::GameObject& object, std::vector<engine::LocalShape>& out);
// Every rigid body with its drawn-pose mode and velocities.
void Bodies(std::vector<engine::BodyPoseSource>& out);
// Solid objects whose body (or themselves, when static) has no renderer anywhere, with their colour.
void UnrenderedObjects(std::vector<std::pair<const engine::GameObject*, engine::Color>>& out);
// Adds wheels and a cabin for cars that have no renderer of their own.
void DecorateVehicles(const engine::SceneView& view, engine::RenderFrame& frame);

// Without a camera in the level: a chase view behind the object tagged "Player" (else over the level).
class ChaseCamera {
 public:
  bool View(engine::CameraView& view);

 private:
  engine::Vector3 position_{0, 0, 0};
  bool initialised_ = false;
};

}  // namespace app
