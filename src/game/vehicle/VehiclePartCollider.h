// A collider piece of a car that is pushed in along its axis by each collision, harder the closer the hit.
// Pushed pieces stay where they are; nothing restores them.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"

namespace REDudazuzOridare {

class Vehicle;

class VehiclePartCollider : public engine::Component {
 public:
  engine::WeakRef<Vehicle> m_Vehicle;
  engine::Vector3 axis{0, 0, 1};  // local direction the piece is pushed against
  float strength = 1;

  static void Reflect(engine::TypeBuilder<VehiclePartCollider>& t);

  void Awake() override;
  void OnDestroy() override;
  void OnVehicleCollision(engine::Vector3 point, engine::Vector3 normal, float force);
};

}  // namespace REDudazuzOridare
