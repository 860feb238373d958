// The physics system of a runtime: owns the world, keeps it in step with the scene and runs the fixed step
// (then the collision and trigger callbacks of that step).
#pragma once

#include "engine/core/Runtime.h"

#include <cstdint>
#include <memory>

namespace engine {

namespace physics_detail {
class World;
}

class PhysicsSystem final : public System {
 public:
  PhysicsSystem();
  ~PhysicsSystem() override;

  // The system of the current runtime, or null when physics was not registered.
  static PhysicsSystem* Current();

  void BeforeFixedUpdate() override;  // transform changes since the last step reach the world
  void FixedStep(float dt) override;  // one step of dt seconds, then its callbacks

  // Same as the frame loop's fixed step, for tools and benchmarks that drive the world themselves.
  void Step(float dt) { FixedStep(dt); }

  // Hash of every body's pose and velocities, in registration order: equal for equal runs.
  std::uint64_t StateHash() const;
  std::int64_t stepCount() const;
  int bodyCount() const;
  int jointCount() const;  // joint constraints in the world
  int colliderCount() const;

  physics_detail::World& world() { return *world_; }

 private:
  std::unique_ptr<physics_detail::World> world_;
};

}  // namespace engine
