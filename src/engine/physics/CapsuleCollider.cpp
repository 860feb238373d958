// Capsule collider parameters.
#include "engine/physics/CapsuleCollider.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace engine {

// Holds a capsule's dimensions and axis and hands them to the physics world through DescribeShape.
// Each setter returns early when nothing changes and otherwise calls ShapeChanged, which tells the
// current world, if there is one. The reflected fields are bound straight to the members and so
// bypass the setters, which is why DescribeShape takes absolute values and checks the axis again.
void CapsuleCollider::Reflect(TypeBuilder<CapsuleCollider>& t) {
  t.Base<Collider>();
  t.Field("center", &CapsuleCollider::center_, kWorldCoordinateRange);
  t.Field("radius", &CapsuleCollider::radius_, kWorldCoordinateRange);
  t.Field("height", &CapsuleCollider::height_, kWorldCoordinateRange);
  t.Field("direction", &CapsuleCollider::direction_);
}

void CapsuleCollider::SetCenter(const Vector3& c) {
  if (c == center_) return;
  center_ = c;
  ShapeChanged();
}

void CapsuleCollider::SetRadius(float r) {
  // The sign goes before the comparison, so SetRadius(-0.5f) on the default radius of 0.5 counts
  // as no change.
  r = std::abs(r);
  if (r == radius_) return;
  radius_ = r;
  ShapeChanged();
}

void CapsuleCollider::SetHeight(float h) {
  h = std::abs(h);
  if (h == height_) return;
  height_ = h;
  ShapeChanged();
}

void CapsuleCollider::SetDirection(int axis) {
  if (axis < 0 || axis > 2) {
    // A refused axis leaves direction_ and the shape as they were.
    Console::Error("CapsuleCollider on '" + gameObject().name() + "': direction " + std::to_string(axis) +
                       " is not an axis; use 0 (x), 1 (y) or 2 (z)",
                   GetHandle());
    return;
  }
  if (axis == direction_) return;
  direction_ = axis;
  ShapeChanged();
}

void CapsuleCollider::DescribeShape(physics_detail::ShapeDesc& out) const {
  out.kind = physics_detail::ShapeKind::Capsule;
  out.center = center_;
  out.radius = std::abs(radius_);
  out.height = std::abs(height_);
  // A file may hold any number: out-of-range axes fall back to y.
  out.direction = direction_ >= 0 && direction_ <= 2 ? direction_ : 1;
}

}  // namespace engine
