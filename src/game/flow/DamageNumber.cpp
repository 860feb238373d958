/*
 * Moves a number upwards each frame, fades it with age and destroys its object once the age
 * reaches the lifetime.
 */
#include "game/flow/DamageNumber.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

#include <cmath>

namespace game {

void DamageNumber::Reflect(engine::TypeBuilder<DamageNumber>& t) {
  t.Base<engine::Component>();
  t.Field("number", &DamageNumber::number);
  t.Field("color", &DamageNumber::color);
  t.Field("lifetime", &DamageNumber::lifetime);
  t.Field("riseSpeed", &DamageNumber::riseSpeed);
}

std::string DamageNumber::Label() const { return std::to_string(static_cast<long>(std::lround(number))); }

void DamageNumber::Update() {
  const float dt = engine::Time::deltaTime();
  age += dt;
  transform().Translate(engine::Vector3(0, riseSpeed * dt, 0), true);
  // With lifetime 1, age 0.25 leaves alpha 0.75. A zero lifetime skips the division and goes
  // below.
  if (lifetime > 0) color.a = engine::Clamp01(1 - age / lifetime);
  if (age >= lifetime) engine::Destroy(gameObject());
}

}  // namespace game
