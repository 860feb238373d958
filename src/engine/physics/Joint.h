// A joint holds the rigid body on its own object to a connected body (or to a fixed point in the world):
// a ball joint that only keeps the two anchors together, or a cone-twist joint that also limits how far
// the body swings away from its axis and twists about it. The pose the two bodies have when the joint
// first comes into the world is its rest pose. Units: metres in the objects' local spaces, degrees.
#pragma once

#include <cstdint>
#include <utility>
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"

namespace engine {

namespace physics_detail {
class World;
}
class Rigidbody;
template <class E>
struct EnumTraits;  // engine/core/Reflection.h

enum class JointType : std::int32_t {
  PointToPoint,  // the anchors stay together; the bodies turn freely about them
  ConeTwist,     // as PointToPoint, with the swing about the axis and the twist around it limited
};

template <>
struct EnumTraits<JointType> {
  static constexpr std::pair<JointType, const char*> entries[] = {{JointType::PointToPoint, "PointToPoint"},
                                                                  {JointType::ConeTwist, "ConeTwist"}};
};

class Joint final : public Component {
 public:
  ~Joint() override;
  // "jointType", "connectedBody", "anchor", "axis", "autoConfigureConnectedAnchor", "connectedAnchor",
  // "swingLimit1", "swingLimit2", "twistLimit", "enableCollision"
  static void Reflect(TypeBuilder<Joint>& t);

  // The settings are read when the joint comes into the world (enabled, or its bodies came back); set
  // them before enabling it, or disable and enable it again.
  JointType jointType = JointType::PointToPoint;
  // The other body; empty: the joint holds its body to the world where the anchor is at the start. A
  // connected body that is destroyed takes the joint's constraint with it for good.
  WeakRef<Rigidbody> connectedBody;
  Vector3 anchor{0, 0, 0};  // in this object's local space
  Vector3 axis{0, 1, 0};    // twist axis of a cone-twist joint, in this object's local space
  // On: the connected anchor is where `anchor` is when the joint first comes into the world. Off:
  // `connectedAnchor` is used (in the connected body's local space, or in world space without one).
  bool autoConfigureConnectedAnchor = true;
  Vector3 connectedAnchor{0, 0, 0};
  float swingLimit1 = 45;  // degrees the axis may swing towards the frame's second axis (cone-twist)
  float swingLimit2 = 45;  // degrees towards the third axis
  float twistLimit = 30;   // degrees of twist each way about the axis
  bool enableCollision = false;  // the two connected bodies also collide with each other

  // Whether the constraint is in the physics world now (both bodies are there and the joint is enabled).
  bool IsConnected() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class physics_detail::World;
  int slot_ = -1;
};

}  // namespace engine
