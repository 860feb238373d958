// What the parts of the physics world share: surface constants and small helpers (internal to
// engine/physics).
#pragma once

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/physics/PhysicsWorld.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace engine::physics_detail {

// Contacts closer than this count as touching: resting contacts hover around zero separation.
inline constexpr float kContactOffset = 0.01f;
// Friction of every surface; pairs take the average of their two values.
inline constexpr float kFriction = 0.6f;
// Collision margin of convex hulls (added outside the hull).
inline constexpr float kHullMargin = 0.01f;
inline constexpr float kBoxMargin = 0.04f;
// Bodies slower than this (m/s, rad/s) for kSleepAfter seconds fall asleep: the thresholds of a game
// engine, so debris rolling at walking pace or a wreck rocking on its springs stops costing the step.
inline constexpr float kSleepLinear = 0.8f;
inline constexpr float kSleepAngular = 1.0f;
inline constexpr float kSleepAfter = 0.5f;
// A kinematic body not moved for this long (seconds) sleeps: it no longer keeps what it touches awake.
inline constexpr float kKinematicSleepAfter = 2.0f;

// Bullet's user pointer carries the owner's packed handle (an id, never dereferenced).
inline void* PackedPointer(Handle h) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(h.Pack()));  // NOLINT(performance-no-int-to-ptr)
}

inline std::string ObjectName(const Component& c) { return "'" + c.gameObject().name() + "'"; }

inline bool SameTransform(const btTransform& a, const btTransform& b) {
  constexpr btScalar eps = btScalar(1e-6);
  const btVector3 d = a.getOrigin() - b.getOrigin();
  if (d.length2() > eps * eps) return false;
  const btQuaternion qa = a.getRotation(), qb = b.getRotation();
  return std::abs(std::abs(qa.dot(qb)) - btScalar(1)) < eps;
}

}  // namespace engine::physics_detail
