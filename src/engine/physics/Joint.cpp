// The joint component: its settings, and its registration with the physics world while it is enabled.
#include "engine/physics/Joint.h"

#include "engine/core/Reflection.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

namespace engine {

using physics_detail::World;

namespace {
// The component itself only stores settings; enabling it hands it to the current physics world,
// while disabling or destroying it takes it out again, and without a current world these steps do
// nothing.
constexpr FieldRange kSwingRange{.min = 0, .max = 180, .unit = "degrees"};
constexpr FieldRange kTwistRange{.min = 0, .max = 180, .unit = "degrees"};
}  // namespace

Joint::~Joint() {
  // A joint disabled earlier reaches RemoveJoint a second time here, so that call has to accept a
  // joint that is already out.
  if (auto* w = World::Current()) w->RemoveJoint(*this);
}

void Joint::Reflect(TypeBuilder<Joint>& t) {
  t.Base<Component>();
  t.Field("jointType", &Joint::jointType);
  t.Field("connectedBody", &Joint::connectedBody);
  t.Field("anchor", &Joint::anchor, kWorldCoordinateRange);
  t.Field("axis", &Joint::axis, FieldRange{.min = -1e4, .max = 1e4});
  t.Field("autoConfigureConnectedAnchor", &Joint::autoConfigureConnectedAnchor);
  t.Field("connectedAnchor", &Joint::connectedAnchor, kWorldCoordinateRange);
  t.Field("swingLimit1", &Joint::swingLimit1, kSwingRange);
  t.Field("swingLimit2", &Joint::swingLimit2, kSwingRange);
  t.Field("twistLimit", &Joint::twistLimit, kTwistRange);
  t.Field("enableCollision", &Joint::enableCollision);
}

// Asks the world instead of keeping a flag, because an enabled joint has no constraint while one
// of its bodies is away.
bool Joint::IsConnected() const {
  auto* w = World::Current();
  return w && w->JointConnected(*this);
}

void Joint::OnEnable() {
  if (auto* w = World::Current()) w->AddJoint(*this);
}

void Joint::OnDisable() {
  if (auto* w = World::Current()) w->RemoveJoint(*this);
}

}  // namespace engine
