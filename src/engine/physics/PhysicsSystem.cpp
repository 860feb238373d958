// The physics system: the runtime's hooks around the Bullet world.
#include "engine/physics/PhysicsSystem.h"

#include "engine/core/Console.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

namespace {
PhysicsSystem* g_system = nullptr;
}

PhysicsSystem::PhysicsSystem() {
  if (g_system)
    Console::Error(
        "A second physics system was created while one exists; the newest one receives the components");
  // Built before g_system is set, so a throwing World constructor leaves the previous pointer in
  // place.
  world_ = std::make_unique<physics_detail::World>();
  g_system = this;
}

PhysicsSystem::~PhysicsSystem() {
  // The world's destructor marks components still registered as unregistered and saves the bodies'
  // last velocities.
  world_.reset();
  // With A created before B, destroying A keeps B current; destroying B leaves null even if A
  // lives.
  if (g_system == this) g_system = nullptr;
}

PhysicsSystem* PhysicsSystem::Current() { return g_system; }

void PhysicsSystem::BeforeFixedUpdate() { world_->SyncTransforms(); }

void PhysicsSystem::FixedStep(float dt) { world_->Step(dt); }

std::uint64_t PhysicsSystem::StateHash() const { return world_->StateHash(); }
std::int64_t PhysicsSystem::stepCount() const { return world_->stepCount(); }
// Counts registered bodies, including those outside the Bullet world, which StateHash skips.
int PhysicsSystem::bodyCount() const { return world_->bodyCount(); }
int PhysicsSystem::jointCount() const { return world_->jointCount(); }
int PhysicsSystem::colliderCount() const { return world_->colliderCount(); }

}  // namespace engine
