// Sphere collider parameters.
#include "engine/physics/SphereCollider.h"

#include "engine/core/Reflection.h"
#include "engine/physics/PhysicsWorld.h"

#include <cmath>

namespace engine {

// The member pointers reach the fields directly, so values written through them bypass SetCenter
// and SetRadius.
void SphereCollider::Reflect(TypeBuilder<SphereCollider>& t) {
  t.Base<Collider>();
  t.Field("center", &SphereCollider::center_, kWorldCoordinateRange);
  t.Field("radius", &SphereCollider::radius_, kWorldCoordinateRange);
}

void SphereCollider::SetCenter(const Vector3& c) {
  if (c == center_) return;
  center_ = c;
  ShapeChanged();
}

// The sign is dropped before comparing, so SetRadius(-0.5) on the default 0.5 changes nothing and
// skips ShapeChanged().
void SphereCollider::SetRadius(float r) {
  r = std::abs(r);
  if (r == radius_) return;
  radius_ = r;
  ShapeChanged();
}

void SphereCollider::DescribeShape(physics_detail::ShapeDesc& out) const {
  out.kind = physics_detail::ShapeKind::Sphere;
  out.center = center_;
  // A radius written by reflection may still carry a sign.
  out.radius = std::abs(radius_);
}

}  // namespace engine
