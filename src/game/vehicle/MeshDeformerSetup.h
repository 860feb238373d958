// How hard a car's pieces react to collisions: the falloff radius of a dent and the force multipliers of
// dents and tear-offs. One asset is shared by the pieces of a car (the car's `deformSetup`).
#pragma once

#include "engine/core/Assets.h"
#include "engine/core/Reflection.h"

namespace REDudazuzOridare {

class MeshDeformerSetup : public engine::DataAsset {
 public:
  static constexpr float kDefaultRadius = 0.2f;
  static constexpr float kDefaultDeformMultiplier = 1;
  static constexpr float kDefaultDetachMultiplier = 1;

  float radius = kDefaultRadius;                       // falloff radius of a dent, mesh units (> 0)
  float deform_multiplier = kDefaultDeformMultiplier;  // dent depth per unit of force and second
  float detach_multiplier = kDefaultDetachMultiplier;  // scales the force of tear-offs and pushes

  static void Reflect(engine::TypeBuilder<MeshDeformerSetup>& t);
};

}  // namespace REDudazuzOridare
