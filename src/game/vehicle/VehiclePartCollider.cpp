/*
 * Shifts a piece of a car a little on each collision event of that car, which it subscribes to in
 * Awake and leaves in OnDestroy; the shifts add up from hit to hit.
 */
#include "game/vehicle/VehiclePartCollider.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "game/vehicle/Vehicle.h"

namespace REDudazuzOridare {

void VehiclePartCollider::Reflect(engine::TypeBuilder<VehiclePartCollider>& t) {
  t.Base<engine::Component>();
  t.Field("m_Vehicle", &VehiclePartCollider::m_Vehicle);
  t.Field("axis", &VehiclePartCollider::axis);
  t.Field("strength", &VehiclePartCollider::strength);
}

void VehiclePartCollider::Awake() {
  if (!m_Vehicle) m_Vehicle = gameObject().GetComponentInParent<Vehicle>();
  if (Vehicle* car = m_Vehicle.Get())
    car->OnVehicleCollision.Add(this, &VehiclePartCollider::OnVehicleCollision);
}

void VehiclePartCollider::OnDestroy() {
  if (Vehicle* car = m_Vehicle.Get())
    car->OnVehicleCollision.Remove(this, &VehiclePartCollider::OnVehicleCollision);
}

void VehiclePartCollider::OnVehicleCollision(engine::Vector3 point, engine::Vector3 /*normal*/, float force) {
  Vehicle* car = m_Vehicle.Get();
  if (!car) return;
  engine::Transform& tr = transform();
  // The added 1 keeps the divisor from reaching zero. With a multiplier of 1 and force 20, a hit 3
  // units away gives k = 20 / 10 = 2, and a frame of 0.02 s at strength 1 moves the piece by 0.04.
  const float k = car->DetachMultiplier() * force / (engine::SqrMagnitude(point - tr.position()) + 1.0f);
  tr.SetLocalPosition(tr.localPosition() -
                      engine::Normalized(axis) * (engine::Time::deltaTime() * k * strength));
}

}  // namespace REDudazuzOridare
