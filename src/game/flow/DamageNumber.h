// A floating damage number: a value and its colour at a point of the world, rising and fading over its
// lifetime, then gone. The window draws it as text at its object's position.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"

#include <string>

namespace game {

class DamageNumber : public engine::Component {
 public:
  float number = 0;
  engine::Color color{1, 1, 1, 1};
  float lifetime = 1.0f;   // game seconds before it goes
  float riseSpeed = 1.5f;  // units per second upwards
  float age = 0;

  static void Reflect(engine::TypeBuilder<DamageNumber>& t);

  // The text shown: the number rounded to a whole one.
  std::string Label() const;

  void Update() override;
};

}  // namespace game
