// Sparks where the car's body is hit: the burst moves to the first contact point and plays.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Reflection.h"

namespace engine {
class ParticleSystem;
}

namespace REDudazuzOridare {

class VehicleParticles : public engine::Component {
 public:
  static constexpr float kMinRelativeSpeed = 5;  // m/s below which a touch makes no sparks

  engine::WeakRef<engine::ParticleSystem> hitCrash;  // a child of this object

  static void Reflect(engine::TypeBuilder<VehicleParticles>& t);

  void Start() override;
  void OnCollisionEnter(const engine::Collision& collision) override;
};

}  // namespace REDudazuzOridare
