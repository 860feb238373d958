#include "game/vehicle/VehiclePartWheel.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/vehicle/Vehicle.h"

namespace REDudazuzOridare {

namespace {
// The loose wheel's body takes this mass, so it is refused in level data as a body's mass is.
constexpr engine::FieldRange kWeightRange{
    .min = 0, .max = engine::kMaxBodyMass, .aboveMin = true, .unit = "kg"};
}  // namespace

void VehiclePartWheel::Reflect(engine::TypeBuilder<VehiclePartWheel>& t) {
  t.Base<engine::Component>();
  t.Field("m_Vehicle", &VehiclePartWheel::m_Vehicle);
  t.Field("wheelIndex", &VehiclePartWheel::wheelIndex);
  t.Field("weight", &VehiclePartWheel::weight, kWeightRange);
}

void VehiclePartWheel::Awake() {
  if (!m_Vehicle) m_Vehicle = gameObject().GetComponentInParent<Vehicle>();
  m_Collider = gameObject().GetComponent<engine::Collider>();
  m_Rigidbody = gameObject().GetComponent<engine::Rigidbody>();
  init_sparent = transform().parent();
  init_Pos = transform().localPosition();
  init_Rot = transform().localRotation();
  SetComponents();
}

void VehiclePartWheel::OnDestroy() {
  if (Vehicle* car = m_Vehicle.Get())
    car->OnVehicleCollision.Remove(this, &VehiclePartWheel::OnVehicleCollision);
}

bool VehiclePartWheel::IsListening() const {
  Vehicle* car = m_Vehicle.Get();
  return car && car->OnVehicleCollision.Contains(const_cast<VehiclePartWheel*>(this),
                                                 &VehiclePartWheel::OnVehicleCollision);
}

// Shared by Awake and Restore, so the listening check is what keeps a wheel that never fell off
// from being subscribed twice.
void VehiclePartWheel::SetComponents() {
  if (Vehicle* car = m_Vehicle.Get(); car && !IsListening())
    car->OnVehicleCollision.Add(this, &VehiclePartWheel::OnVehicleCollision);
  if (engine::Collider* collider = m_Collider.Get()) collider->SetEnabled(false);
  if (engine::Rigidbody* body = m_Rigidbody.Get()) {
    body->SetInterpolation(engine::RigidbodyInterpolation::None);
    body->SetIsKinematic(true);
  }
}

void VehiclePartWheel::SetCarWheelEnabled(bool enabled) {
  Vehicle* car = m_Vehicle.Get();
  // The default index of -1 stops here, so such a model can still fall off without touching the
  // simulated wheels.
  if (!car || wheelIndex < 0 || wheelIndex >= static_cast<int>(car->wheels.size())) return;
  car->wheels[static_cast<std::size_t>(wheelIndex)].enabled = enabled;
}

void VehiclePartWheel::OnVehicleCollision(engine::Vector3 /*point*/, engine::Vector3 /*normal*/,
                                          float /*force*/) {
  Vehicle* car = m_Vehicle.Get();
  // Relies on TakeDamage setting isDestroyed before ManageCollision raises the event, so the fatal
  // hit itself drops the wheel. Later collisions return early in OnCollisionEnter and could not do
  // it.
  if (!car || !car->isDestroyed) return;
  car->OnVehicleCollision.Remove(this, &VehiclePartWheel::OnVehicleCollision);
  SetCarWheelEnabled(false);
  engine::Rigidbody* body = m_Rigidbody.Get();
  if (!body) {
    body = &gameObject().AddComponent<engine::Rigidbody>();
    m_Rigidbody = body;
  }
  body->SetMass(weight);
  body->SetIsKinematic(false);
  body->SetInterpolation(engine::RigidbodyInterpolation::Interpolate);
  transform().SetParent(nullptr, true);
  if (engine::Collider* collider = m_Collider.Get(); collider && !collider->enabled())
    collider->SetEnabled(true);
}

void VehiclePartWheel::Restore() {
  // A body added by the fall is kept and made kinematic here, and the next fall reuses it;
  // VehiclePart destroys its added body instead.
  SetComponents();
  SetCarWheelEnabled(true);
  transform().SetParent(init_sparent.Get(), false);
  transform().SetLocalPosition(init_Pos);
  transform().SetLocalRotation(init_Rot);
}

}  // namespace REDudazuzOridare
