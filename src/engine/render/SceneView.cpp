/*
 * Gathers the scene into a RenderFrame and smooths the motion of physics bodies between fixed
 * steps. DrawnPoseSystem records each body's pose at every step; Corrections turns the records
 * into world-space matrices from the simulated to the drawn pose. Build fetches these first,
 * because DrawnMatrix applies them to the camera and to the objects, then adds items, ground
 * height and particles. The scene's own transforms are only read, so drawing does not affect the
 * simulation.
 */
#include "engine/render/SceneView.h"

#include "engine/core/GameObject.h"
#include "engine/core/Mesh.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

Matrix4 PoseMatrix(const Vector3& position, const Quaternion& rotation) {
  return glm::translate(Matrix4(1.0f), position) * glm::mat4_cast(rotation);
}

// Turns q about a world axis at constant angular velocity: 2 rad/s for 0.01 s is 0.02 rad. The
// early return also avoids dividing by a speed of zero.
Quaternion Integrate(const Quaternion& q, const Vector3& angularVelocity, float seconds) {
  const float speed = glm::length(angularVelocity);
  if (speed * seconds < 1e-7f) return q;
  return glm::normalize(glm::angleAxis(speed * seconds, angularVelocity / speed) * q);
}

}  // namespace

void DrawnPoseSystem::FixedStep(float /*dt*/) {
  scratch_.clear();
  if (bodies_) bodies_(scratch_);
  const double now = Time::fixedTime();
  for (const BodyPoseSource& b : scratch_) {
    auto* object = dynamic_cast<GameObject*>(HandleTable::Resolve(b.object));
    if (!object) continue;
    const std::uint64_t key = b.object.Pack();
    // Without a record there is no correction, so the object is drawn where its transform stands.
    if (b.mode == DrawnPoseMode::None) {
      records_.erase(key);
      continue;
    }
    auto [it, isNew] = records_.try_emplace(key);
    Record& r = it->second;
    const Vector3 p = object->transform().position();
    const Quaternion q = object->transform().rotation();
    // A new body, or one whose mode changed, has no usable earlier pose. Making both poses equal
    // keeps it from sliding in from a stale one.
    if (isNew || r.mode != b.mode) {
      r.previousPosition = p;
      r.previousRotation = q;
      r.fresh = true;
    } else {
      r.previousPosition = r.position;
      r.previousRotation = r.rotation;
      r.fresh = false;
    }
    r.mode = b.mode;
    r.position = p;
    r.rotation = q;
    r.velocity = b.velocity;
    r.angularVelocity = b.angularVelocity;
    // Corrections measures from this time how far the frame has run past the step.
    r.stepTime = now;
  }
  // Bodies that are gone are forgotten.
  for (auto it = records_.begin(); it != records_.end();) {
    // Also removes bodies the source no longer lists once their object is destroyed; those whose
    // object lives on keep their last record.
    if (!HandleTable::Resolve(Handle::Unpack(it->first)))
      it = records_.erase(it);
    else
      ++it;
  }
}

void DrawnPoseSystem::OnSceneUnloading(Scene& /*scene*/) { records_.clear(); }

void DrawnPoseSystem::Corrections(std::unordered_map<std::uint64_t, Matrix4>& out) const {
  out.clear();
  const float step = std::max(1e-6f, Time::fixedDeltaTime());
  for (const auto& [key, r] : records_) {
    auto* object = dynamic_cast<GameObject*>(HandleTable::Resolve(Handle::Unpack(key)));
    if (!object || r.mode == DrawnPoseMode::None) continue;
    // How far the frame's time lies past the last step, in scaled seconds (0 .. one step).
    const float ahead = static_cast<float>(std::clamp(Time::time() - r.stepTime, 0.0, double(step)));
    Vector3 p;
    Quaternion q;
    if (r.mode == DrawnPoseMode::Interpolate) {
      // One step behind the simulation, so the pose always lies between two computed ones.
      const float t = ahead / step;
      // With steps of 0.02 s and a frame 0.005 s after the last one, t is 0.25: a quarter of the
      // way from the previous pose to the latest.
      p = glm::mix(r.previousPosition, r.position, t);
      q = glm::slerp(r.previousRotation, r.rotation, t);
    } else {
      // Extrapolation shows no delay but assumes constant velocity, so a sudden stop is overshot
      // by up to one step's travel.
      p = r.position + r.velocity * ahead;
      q = Integrate(r.rotation, r.angularVelocity, ahead);
    }
    // The pose the object has now may have been set since the step (a teleport): then it is drawn there.
    const Vector3 current = object->transform().position();
    // The tolerance is a tenth of a millimetre. Only the position is compared, so a change of
    // rotation alone does not count as a teleport.
    if (glm::length(current - r.position) > 1e-4f) continue;
    const Matrix4 simulated = PoseMatrix(r.position, r.rotation);
    // Undoes the simulated pose and applies the drawn one, so the matrix can be put in front of
    // any world matrix, children's included. Without rotation, a body simulated at x = 2 and drawn
    // at 1.5 shifts its child from 3 to 2.5.
    out[key] = PoseMatrix(p, q) * glm::inverse(simulated);
  }
}

Matrix4 SceneView::DrawnMatrix(const GameObject& object) const {
  const Matrix4 world = object.transform().localToWorldMatrix();
  if (corrections_.empty()) return world;
  // Walks up from the object itself and applies the nearest correction alone. That one already
  // holds the body's full world motion, so adding an ancestor's would move the object twice.
  for (const Transform* t = &object.transform(); t; t = t->parent()) {
    auto it = corrections_.find(t->gameObject().GetHandle().Pack());
    if (it != corrections_.end()) return it->second * world;
  }
  return world;
}

void SceneView::AddObject(const GameObject& object, const Color& color, bool castShadows, bool forceColliders,
                          RenderFrame& frame) {
  const Matrix4 world = DrawnMatrix(object);
  const auto* filter = object.GetComponent<MeshFilter>();
  const bool hasMesh = filter && filter->sharedMesh() && filter->sharedMesh()->triangleCount() > 0;
  if (hasMesh) {
    DrawItem item;
    item.shape = Shape::Mesh;
    // The object's own copy when it has one (dents), else the shared mesh.
    item.mesh = filter->sharedMesh();
    item.model = world;
    item.color = color;
    item.castShadows = castShadows;
    frame.items.push_back(std::move(item));
  }
  // Colliders stand in for a missing or empty mesh, or join it when forced.
  if ((hasMesh && !forceColliders) || !hooks.colliderShapes) return;
  shapes_.clear();
  hooks.colliderShapes(object, shapes_);
  for (const LocalShape& s : shapes_)
    frame.items.push_back({s.shape, s.mesh, world * s.local, color, castShadows});
}

bool SceneView::Build(RenderFrame& frame) {
  frame.Clear();
  // Without a pose system the old corrections must go, or DrawnMatrix would keep applying them.
  if (poses)
    poses->Corrections(corrections_);
  else
    corrections_.clear();

  Camera* camera = Camera::main();
  if (camera) {
    const Matrix4 m = DrawnMatrix(camera->gameObject());
    frame.camera.position = Vector3(m[3]);
    // The matrix columns carry the object's scale; they are normalised because quat_cast expects a
    // pure rotation.
    frame.camera.rotation = glm::normalize(glm::quat_cast(glm::mat3(
        glm::normalize(Vector3(m[0])), glm::normalize(Vector3(m[1])), glm::normalize(Vector3(m[2])))));
    frame.camera.fieldOfView = camera->fieldOfView;
    frame.camera.nearClipPlane = camera->nearClipPlane;
    frame.camera.farClipPlane = camera->farClipPlane;
    frame.camera.backgroundColor = camera->backgroundColor;
  } else if (!hooks.fallbackCamera || !hooks.fallbackCamera(frame.camera)) {
    // No camera means nothing to draw; the frame's lists are already empty at this point.
    return false;
  }

  float lowest = 1e30f;
  for (MeshRenderer* r : GameObject::FindObjectsOfType<MeshRenderer>()) {
    if (!r->isActiveAndEnabled()) continue;
    AddObject(r->gameObject(), r->color, r->castShadows, r->drawColliders, frame);
  }
  if (hooks.unrenderedObjects) {
    unrendered_.clear();
    hooks.unrenderedObjects(unrendered_);
    // Objects with a MeshRenderer are left to the loop above, so none is added twice.
    for (const auto& [object, color] : unrendered_)
      if (object && !object->GetComponent<MeshRenderer>()) AddObject(*object, color, true, false, frame);
  }
  // The endless ground lies just under the lowest solid thing, so it never covers the level's own floor.
  for (const DrawItem& item : frame.items) {
    Vector3 lo, hi;
    if (item.shape == Shape::Mesh) {
      const Bounds& b = item.mesh->bounds();
      lo = b.min();
      hi = b.max();
    } else {
      lo = Vector3(-0.5f);
      hi = Vector3(0.5f);
      if (item.shape == Shape::Sphere) lo = Vector3(-1), hi = Vector3(1);
    }
    // The bits of c pick low or high per axis. All corners are needed, since rotation can make any
    // of them the lowest.
    for (int c = 0; c < 8; ++c) {
      const Vector3 corner((c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z);
      lowest = std::min(lowest, Vector3(item.model * Vector4(corner, 1)).y);
    }
  }
  // The gap of 2 cm keeps the plane from flickering against a floor at the same height. With no
  // items the start value remains and the ground goes to 0.
  frame.groundHeight = lowest < 1e29f ? lowest - 0.02f : 0.0f;

  for (ParticleSystem* ps : GameObject::FindObjectsOfType<ParticleSystem>()) {
    if (!ps->isActiveAndEnabled()) continue;
    for (const ParticleSystem::Particle& p : ps->particles()) {
      // An age of 0.2 s in a life of 0.8 s gives t = 0.25, so red from 1 to 0.3 stands at 0.825.
      const float t = p.lifetime > 0 ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
      const Color c{ps->startColor.r + (ps->endColor.r - ps->startColor.r) * t,
                    ps->startColor.g + (ps->endColor.g - ps->startColor.g) * t,
                    ps->startColor.b + (ps->endColor.b - ps->startColor.b) * t,
                    ps->startColor.a + (ps->endColor.a - ps->startColor.a) * t};
      frame.particles.push_back({p.position, p.size, c});
    }
  }
  return true;
}

}  // namespace engine
