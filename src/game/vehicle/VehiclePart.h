// A body part of a car that tears off when a collision is hard enough (bumpers, doors, hood): it gets a
// body of its own and is left in the world until the car is repaired, which puts it back where it was.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "engine/core/Task.h"
#include "engine/core/Transform.h"

#include <vector>

namespace engine {
class Collider;
class Rigidbody;
}  // namespace engine

namespace REDudazuzOridare {

class Vehicle;
class MeshMorpher;
class MeshDeformer;

class VehiclePart : public engine::Component {
 public:
  static constexpr float kDetachDelaySeconds = 0.01f;  // real time between the collider and the body

  engine::WeakRef<Vehicle> m_Vehicle;
  engine::WeakRef<engine::Collider> m_Collider;
  engine::WeakRef<engine::Rigidbody> m_Rigidbody;
  engine::WeakRef<MeshMorpher> meshMorpher;
  engine::WeakRef<MeshDeformer> meshDeformer;
  std::vector<engine::WeakRef<engine::Transform>> disableOnDamage;  // hidden when the part is hit
  engine::Vector3 local_Pos{0, 0, 0};
  engine::Quaternion local_Rot{1, 0, 0, 0};
  float weight = 1;                // kg, mass of the loose part
  float collisionForceDetach = 5;  // force above which the part tears off
  engine::WeakRef<engine::Transform> parent;
  bool itHasRB = false;
  bool rbAdded = false;

  static void Reflect(engine::TypeBuilder<VehiclePart>& t);

  void Awake() override;
  void OnDestroy() override;

  // The car's collision listener; a tear-off finishes in a routine on this part.
  void OnVehicleCollision(engine::Vector3 point, engine::Vector3 normal, float force);
  // Back on the car at its rest pose, ready to tear off again.
  void Restore();
  bool IsListening() const;

 private:
  engine::Task<void> DetachRoutine();  // waits, then gives the part its own body
  engine::RoutineHandle pending_;
};

}  // namespace REDudazuzOridare
