// A sphere collider: centre in local space, radius scaled by the largest axis of the object's scale.
#pragma once

#include "engine/physics/Collider.h"

namespace engine {

class SphereCollider final : public Collider {
 public:
  static void Reflect(TypeBuilder<SphereCollider>& t);  // "center", "radius"

  Vector3 center() const { return center_; }
  void SetCenter(const Vector3& c);
  float radius() const { return radius_; }
  void SetRadius(float r);

 private:
  void DescribeShape(physics_detail::ShapeDesc& out) const override;
  Vector3 center_{0, 0, 0};
  float radius_ = 0.5f;
};

}  // namespace engine
