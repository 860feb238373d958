// Box collider parameters.
#include "engine/physics/BoxCollider.h"

#include "engine/core/Reflection.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

void BoxCollider::Reflect(TypeBuilder<BoxCollider>& t) {
  t.Base<Collider>();
  t.Field("center", &BoxCollider::center_, kWorldCoordinateRange);
  t.Field("size", &BoxCollider::size_, kWorldCoordinateRange);  // negative sizes count as their size
}

// Setting the same center again returns early, so ShapeChanged runs only for a real change.
void BoxCollider::SetCenter(const Vector3& c) {
  if (c == center_) return;
  center_ = c;
  ShapeChanged();
}

// The sign is dropped before comparing, so (-2, 1, 1) on a box of size (2, 1, 1) counts as no
// change.
void BoxCollider::SetSize(const Vector3& s) {
  const Vector3 size = glm::abs(s);
  if (size == size_) return;
  size_ = size;
  ShapeChanged();
}

// Passes on full edge lengths, not half extents.
void BoxCollider::DescribeShape(physics_detail::ShapeDesc& out) const {
  out.kind = physics_detail::ShapeKind::Box;
  out.center = center_;
  out.size = size_;
}

}  // namespace engine
