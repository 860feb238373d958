// The collider base: registration with the world and the queries every collider answers.
#include "engine/physics/Collider.h"

#include "engine/core/GameObject.h"
#include "engine/core/Mesh.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

namespace engine {

using physics_detail::World;

// Ties a collider's life to the current physics world and answers spatial queries from it.
// Enabling registers the collider, disabling and destruction unregister it, and a parameter change
// notifies the world. Each path asks for the current world first, so a collider also works without
// one; the queries then fall back to the object hierarchy, the transform or the shape description.
Collider::~Collider() {
  if (auto* w = World::Current()) {
    w->RemoveCollider(*this);
    w->ColliderDestroyed(*this);
  }
}

void Collider::Reflect(TypeBuilder<Collider>& t) {
  t.Base<Component>();
  t.Field("isTrigger", &Collider::isTrigger_);
}

void Collider::SetIsTrigger(bool value) {
  if (value == isTrigger_) return;
  isTrigger_ = value;
  ShapeChanged();
}

void Collider::ShapeChanged() {
  if (auto* w = World::Current()) w->ColliderChanged(*this);
}

void Collider::OnEnable() {
  if (auto* w = World::Current()) w->AddCollider(*this);
}

void Collider::OnDisable() {
  if (auto* w = World::Current()) w->RemoveCollider(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
  // A world can exist without a record of this collider, for instance while it is disabled; the
  // hierarchy then gives the answer.
  if (auto* w = World::Current(); w && w->Record(*this)) return w->AttachedBody(*this);
  return gameObject().GetComponentInParent<Rigidbody>();
}

Bounds Collider::bounds() const {
  Bounds b;
  if (auto* w = World::Current(); w && w->WorldBounds(*this, b)) return b;
  return Bounds(transform().position(), Vector3(0.0f));
}

Vector3 Collider::ClosestPoint(const Vector3& position) const {
  Vector3 out;
  if (auto* w = World::Current(); w && w->ClosestPoint(*this, position, out)) return out;
  // Not in a world: answer from the transform, in the object's (scaled) local space.
  physics_detail::ShapeDesc d;
  DescribeShape(d);
  const Transform& t = transform();
  // Taking the centre off puts the shape at the origin for the cases below; it is added back
  // before returning to world space.
  const Vector3 local = t.InverseTransformPoint(position) - d.center;
  Vector3 q = local;
  switch (d.kind) {
    case physics_detail::ShapeKind::Box: {
      const Vector3 he = glm::abs(d.size) * 0.5f;
      q = glm::clamp(local, -he, he);
      break;
    }
    case physics_detail::ShapeKind::Sphere: {
      const float len = glm::length(local);
      if (len > d.radius) q = local * (d.radius / len);
      break;
    }
    case physics_detail::ShapeKind::Capsule: {
      const int axis = std::clamp(d.direction, 0, 2);
      // Half the distance between the cap centres: height 2 and radius 0.5 give 0.5. A height
      // below the diameter gives 0, which leaves a sphere.
      const float half = std::max(0.0f, d.height * 0.5f - d.radius);
      Vector3 s(0.0f);
      s[axis] = std::clamp(local[axis], -half, half);
      const Vector3 off = local - s;
      const float len = glm::length(off);
      // A capsule's radius is never negative here, so this test also rules out a division by zero.
      if (len > d.radius) q = s + off * (d.radius / len);
      break;
    }
    default:
      return position;
  }
  return t.TransformPoint(q + d.center);
}

}  // namespace engine
