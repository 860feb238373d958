// Base of the collision shapes attached to objects. A collider belongs to the nearest Rigidbody at or above
// its object (bodies are compounds of their colliders); without one it is static. Triggers detect overlaps
// instead of touching.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Rigidbody;
struct Bounds;  // engine/core/Mesh.h

namespace physics_detail {
class World;
struct ShapeDesc;
}  // namespace physics_detail

class Collider : public Component {
 public:
  ~Collider() override;
  static void Reflect(TypeBuilder<Collider>& t);  // "isTrigger"

  bool isTrigger() const { return isTrigger_; }
  void SetIsTrigger(bool value);

  // The body this collider is part of, or null for a static collider.
  Rigidbody* attachedRigidbody() const;

  // World box around the collider; a zero box at the object's position while it is not in the world.
  Bounds bounds() const;

  // The point of the collider nearest to `position` (world space). A point inside the collider is returned
  // as it is; so is any point for a concave mesh collider, which has no inside.
  Vector3 ClosestPoint(const Vector3& position) const;

  void OnEnable() override;
  void OnDisable() override;

 protected:
  Collider() = default;
  // The world rebuilds the collision shape before the next step or query.
  void ShapeChanged();

 private:
  friend class physics_detail::World;
  virtual void DescribeShape(physics_detail::ShapeDesc& out) const = 0;

  bool isTrigger_ = false;
  int slot_ = -1;  // record in the physics world while registered
};

}  // namespace engine
