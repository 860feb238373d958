// A capsule collider: a cylinder with half-sphere caps along a local axis; `height` is the full length
// including the caps.
#pragma once

#include "engine/physics/Collider.h"

namespace engine {

class CapsuleCollider final : public Collider {
 public:
  static void Reflect(TypeBuilder<CapsuleCollider>& t);  // "center", "radius", "height", "direction"

  enum Direction : std::int32_t { kX = 0, kY = 1, kZ = 2 };

  Vector3 center() const { return center_; }
  void SetCenter(const Vector3& c);
  float radius() const { return radius_; }
  void SetRadius(float r);
  float height() const { return height_; }
  void SetHeight(float h);
  int direction() const { return direction_; }
  void SetDirection(int axis);  // 0 = x, 1 = y, 2 = z; other values are refused with an error

 private:
  void DescribeShape(physics_detail::ShapeDesc& out) const override;
  Vector3 center_{0, 0, 0};
  float radius_ = 0.5f;
  float height_ = 2.0f;
  std::int32_t direction_ = kY;
};

}  // namespace engine
