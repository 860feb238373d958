// What a collision callback receives: the other side of the touch and where the two touch.
// A record is self-contained (no pointers into the physics world), so it may be kept after the callback.
#pragma once

#include "engine/core/GameObject.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

#include <array>
#include <span>
#include <string>

namespace engine {

struct ContactPoint {
  Vector3 point{0, 0, 0};   // world, midway between the two surfaces
  Vector3 normal{0, 1, 0};  // unit, pointing from the other collider towards this side
  float separation = 0;     // distance between the surfaces, negative while they overlap
  WeakRef<Collider> thisCollider;
  WeakRef<Collider> otherCollider;
};

struct Collision {
  static constexpr int kMaxContacts = 8;

  WeakRef<Collider> collider;      // the other collider
  WeakRef<Rigidbody> rigidbody;    // its body; null when it is static
  WeakRef<GameObject> gameObject;  // the other collider's object
  // Velocity of the other body minus this side's, both as they were before the step that resolved the
  // impact (zero for an exit).
  Vector3 relativeVelocity{0, 0, 0};
  Vector3 impulse{0, 0, 0};  // total impulse the step applied along the contact normals, towards this side
  int contactCount = 0;
  std::array<ContactPoint, kMaxContacts> contacts{};

  const ContactPoint& GetContact(int index) const { return contacts[static_cast<std::size_t>(index)]; }
  std::span<const ContactPoint> GetContacts() const {
    return {contacts.data(), static_cast<std::size_t>(contactCount)};
  }
  Transform* transform() const {
    GameObject* o = gameObject.Get();
    return o ? &o->transform() : nullptr;
  }
  // The other object's tag; empty once it is gone.
  const std::string& tag() const {
    static const std::string kNone;
    GameObject* o = gameObject.Get();
    return o ? o->tag() : kNone;
  }
};

}  // namespace engine
