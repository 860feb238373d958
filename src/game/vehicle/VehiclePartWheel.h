// A car's wheel model that falls off once the car is destroyed: the matching entry of the car's wheel list
// stops working, the model gets a body of its own and rolls away until the car is repaired.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"

namespace engine {
class Collider;
class Rigidbody;
}  // namespace engine

namespace REDudazuzOridare {

class Vehicle;

class VehiclePartWheel : public engine::Component {
 public:
  engine::WeakRef<Vehicle> m_Vehicle;
  engine::WeakRef<engine::Collider> m_Collider;
  engine::WeakRef<engine::Rigidbody> m_Rigidbody;
  int wheelIndex = -1;  // entry of the car's wheel list this model belongs to; -1 for none
  float weight = 1;     // kg, mass of the loose wheel
  engine::WeakRef<engine::Transform> init_sparent;
  engine::Vector3 init_Pos{0, 0, 0};
  engine::Quaternion init_Rot{1, 0, 0, 0};

  static void Reflect(engine::TypeBuilder<VehiclePartWheel>& t);

  void Awake() override;
  void OnDestroy() override;

  // The car's collision listener: the wheel comes off when the car is destroyed.
  void OnVehicleCollision(engine::Vector3 point, engine::Vector3 normal, float force);
  // Listener on, collider off, body (when there is one) kinematic.
  void SetComponents();
  void Restore();
  bool IsListening() const;

 private:
  void SetCarWheelEnabled(bool enabled);
};

}  // namespace REDudazuzOridare
