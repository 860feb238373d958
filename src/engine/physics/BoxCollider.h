// A box collider: centre and size in the object's local space (scaled with the object).
#pragma once

#include "engine/physics/Collider.h"

namespace engine {

class BoxCollider final : public Collider {
 public:
  static void Reflect(TypeBuilder<BoxCollider>& t);  // "center", "size"

  Vector3 center() const { return center_; }
  void SetCenter(const Vector3& c);
  Vector3 size() const { return size_; }
  void SetSize(const Vector3& s);  // negative components count as their absolute value

 private:
  void DescribeShape(physics_detail::ShapeDesc& out) const override;
  Vector3 center_{0, 0, 0};
  Vector3 size_{1, 1, 1};
};

}  // namespace engine
