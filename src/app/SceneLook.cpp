/*
 * Fills in what the level data leaves undrawn. ColliderShapes and Bodies translate physics
 * components into the scene view's own structs. UnrenderedObjects finds solid or meshed objects
 * without a renderer and picks a colour for them, and DecorateVehicles then adds wheels and cabins
 * to cars in the same situation. Both rely on HasOwnLook, so an object gets these extras only when
 * nothing under its body is rendered. The functions append to the caller's containers without
 * clearing them. ChaseCamera stands apart and is the one part that keeps state between calls.
 */
#include "app/SceneLook.h"

#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Mesh.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/MeshRenderer.h"
#include "game/flow/GameManager.h"
#include "game/vehicle/Vehicle.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace app {

void ColliderShapes(const engine::GameObject& object, std::vector<engine::LocalShape>& out) {
  using engine::Shape;
  // The scale factors below imply the unit shapes: a box with side 1, a sphere of radius 1, and a
  // cylinder of radius 1 and height 1 along y. A collider that matches none of the four casts adds
  // no shape.
  for (engine::Collider* c : object.GetComponents<engine::Collider>()) {
    if (!c->enabled() || c->isTrigger()) continue;
    if (auto* box = dynamic_cast<engine::BoxCollider*>(c)) {
      out.push_back(
          {Shape::Box, glm::scale(glm::translate(engine::Matrix4(1.0f), box->center()), box->size()), {}});
    } else if (auto* sphere = dynamic_cast<engine::SphereCollider*>(c)) {
      out.push_back({Shape::Sphere,
                     glm::scale(glm::translate(engine::Matrix4(1.0f), sphere->center()),
                                engine::Vector3(sphere->radius())),
                     {}});
    } else if (auto* capsule = dynamic_cast<engine::CapsuleCollider*>(c)) {
      const float r = capsule->radius();
      // Height includes both round ends, so the straight part is what remains: radius 0.5 and
      // height 2 leave 1. A capsule shorter than its diameter clamps to 0, and both end spheres
      // then meet at the centre.
      const float body = std::max(0.0f, capsule->height() - 2 * r);
      engine::Matrix4 axis(1.0f);  // the cylinder's y onto the capsule's axis
      // Turning about z lays y along x, and turning about x lays it along z. The sign of the
      // result does not matter because the capsule is symmetric. Direction 1 keeps the identity.
      if (capsule->direction() == 0) axis = glm::rotate(axis, glm::radians(90.0f), engine::Vector3(0, 0, 1));
      if (capsule->direction() == 2) axis = glm::rotate(axis, glm::radians(90.0f), engine::Vector3(1, 0, 0));
      const engine::Matrix4 base = glm::translate(engine::Matrix4(1.0f), capsule->center()) * axis;
      out.push_back({Shape::Cylinder, glm::scale(base, engine::Vector3(r, body, r)), {}});
      // The translation is applied after the axis turn in local terms, so the offset follows the
      // capsule's own axis. With a straight part of 1 the spheres sit at -0.5 and 0.5, on the
      // cylinder's two faces.
      for (float end : {-0.5f, 0.5f})
        out.push_back(
            {Shape::Sphere,
             glm::scale(glm::translate(base, engine::Vector3(0, end * body, 0)), engine::Vector3(r)),
             {}});
    } else if (auto* mesh = dynamic_cast<engine::MeshCollider*>(c)) {
      if (mesh->sharedMesh()) out.push_back({Shape::Mesh, engine::Matrix4(1.0f), mesh->sharedMesh()});
    }
  }
}

void Bodies(std::vector<engine::BodyPoseSource>& out) {
  for (engine::Rigidbody* body : engine::GameObject::FindObjectsOfType<engine::Rigidbody>()) {
    if (!body->enabled()) continue;
    engine::BodyPoseSource s;
    s.object = body->gameObject().GetHandle();
    // The cast goes through the number, so both enums must keep the same values for the same
    // modes.
    s.mode = static_cast<engine::DrawnPoseMode>(static_cast<int>(body->interpolation()));
    // Velocities are passed on only for a non-kinematic body with a drawn-pose mode; otherwise the
    // fields keep their defaults.
    if (s.mode != engine::DrawnPoseMode::None && !body->isKinematic()) {
      s.velocity = body->velocity();
      s.angularVelocity = body->angularVelocity();
    }
    out.push_back(s);
  }
}

// The look of level objects that carry no renderer: cars in their team's colour, the road dark, the
// rest of the level in the desert's sandstone, loose things lighter.
namespace {

// Checks run from most to least specific: a part of a car takes the team colour even on the Track
// layer, and a loose body on that layer is still road-coloured.
engine::Color DefaultColour(const engine::GameObject& object) {
  if (const auto* car = object.GetComponentInParent<REDudazuzOridare::Vehicle>()) {
    const game::GameManager* gm = game::GameManager::Instance();
    const game::ReferencesSO* refs = gm ? gm->references.Get() : nullptr;
    // An alpha of 0 in the references counts as "not set" and selects the built-in colour, as does
    // a missing manager or references asset. A team colour therefore needs a positive alpha to
    // show.
    if (car->IsPlayer)
      return refs && refs->playerColor.a > 0 ? refs->playerColor : engine::Color{0.98f, 0.55f, 0.1f, 1};
    switch (car->botType) {
      case game::BotType::Bot1:
        return refs && refs->bot1Color.a > 0 ? refs->bot1Color : engine::Color{0.85f, 0.15f, 0.12f, 1};
      case game::BotType::Bot2:
        return refs && refs->bot2Color.a > 0 ? refs->bot2Color : engine::Color{0.2f, 0.7f, 0.25f, 1};
      // Also catches bot types other than the first two, so a car is never left without a colour.
      default:
        return refs && refs->bot3Color.a > 0 ? refs->bot3Color : engine::Color{0.25f, 0.35f, 0.85f, 1};
    }
  }
  const std::string_view layer = engine::Layers::LayerToName(object.layer());
  if (layer == "Track") return {0.33f, 0.33f, 0.36f, 1};
  if (object.GetComponentInParent<engine::Rigidbody>()) return {0.78f, 0.74f, 0.66f, 1};
  return {0.86f, 0.66f, 0.44f, 1};
}

// Whether the thing an object belongs to (its body, or the object itself when static) has a renderer
// somewhere: then its look is its own and its bare colliders stay unseen.
bool HasOwnLook(const engine::GameObject& object) {
  const auto* body = object.GetComponentInParent<engine::Rigidbody>();
  // Starting from the body means one rendered part speaks for the whole car or prop. A static
  // object is judged only from itself downwards, so a renderer on its parent does not count.
  const engine::GameObject& root = body ? body->gameObject() : object;
  return root.GetComponentInChildren<engine::MeshRenderer>() != nullptr;
}

}  // namespace

void UnrenderedObjects(std::vector<std::pair<const engine::GameObject*, engine::Color>>& out) {
  std::unordered_set<const engine::GameObject*> seen;
  auto add = [&](const engine::GameObject& object) {
    // The insert comes first, so an object with two colliders, or with a collider and a mesh, is
    // judged once and listed at most once. The result holds plain pointers, valid only while the
    // objects live.
    if (seen.insert(&object).second && !HasOwnLook(object)) out.emplace_back(&object, DefaultColour(object));
  };
  for (engine::Collider* c : engine::GameObject::FindObjectsOfType<engine::Collider>())
    if (c->enabled() && !c->isTrigger()) add(c->gameObject());
  // This second pass picks up objects that have a mesh but no solid collider, which the first pass
  // cannot find.
  for (engine::MeshFilter* f : engine::GameObject::FindObjectsOfType<engine::MeshFilter>())
    if (f->enabled() && f->sharedMesh()) add(f->gameObject());
}

// Cars drawn from their colliders alone get wheels at their wheel models and a cabin on the body, so a
// box reads as a car.
void DecorateVehicles(const engine::SceneView& view, engine::RenderFrame& frame) {
  using engine::Matrix4;
  using engine::Vector3;
  // Lays the cylinder's y axis along the wheel's sideways x axis.
  const Matrix4 axle = glm::rotate(Matrix4(1.0f), glm::radians(90.0f), Vector3(0, 0, 1));
  for (auto* car : engine::GameObject::FindObjectsOfType<REDudazuzOridare::Vehicle>()) {
    const engine::GameObject& body = car->gameObject();
    if (HasOwnLook(body)) continue;
    for (const auto& wheel : car->wheels) {
      // The rotation transform is preferred over the visual one; a wheel with neither is skipped.
      const engine::Transform* t = wheel.rotation ? wheel.rotation.Get() : wheel.visual.Get();
      if (!wheel.enabled || !t || !t->gameObject().activeInHierarchy()) continue;
      // The floor keeps a wheel with a zero or tiny radius visible.
      const float r = std::max(0.05f, wheel.radius);
      const Matrix4 m = view.DrawnMatrix(t->gameObject()) * axle;
      frame.items.push_back({engine::Shape::Cylinder,
                             nullptr,
                             glm::scale(m, Vector3(r, 0.26f, r)),
                             {0.16f, 0.16f, 0.17f, 1},
                             true});
      // The hub is narrower than the tyre but 0.02 wider along the axle, so it stands out 0.01 on
      // each side instead of being buried in the tyre.
      frame.items.push_back({engine::Shape::Cylinder,
                             nullptr,
                             glm::scale(m, Vector3(r * 0.55f, 0.28f, r * 0.55f)),
                             {0.7f, 0.7f, 0.72f, 1},
                             false});
    }
    if (const auto* box = body.GetComponent<engine::BoxCollider>();
        box && box->enabled() && !box->isTrigger()) {
      const Vector3 size = box->size();
      // Half the box's height reaches its roof, and another 0.3 is half of the cabin's 0.6 height,
      // so the cabin rests on the roof. For a box 1 high, the cabin's centre is 0.8 above the
      // box's centre and it spans 0.5 to 1.1. It also sits slightly to the rear.
      const Vector3 centre = box->center() + Vector3(0, size.y * 0.5f + size.y * 0.3f, -size.z * 0.08f);
      const Matrix4 m = glm::scale(glm::translate(view.DrawnMatrix(body), centre),
                                   Vector3(size.x * 0.82f, size.y * 0.6f, size.z * 0.45f));
      frame.items.push_back({engine::Shape::Box, nullptr, m, {0.16f, 0.2f, 0.26f, 1}, true});
    }
  }
}

bool ChaseCamera::View(engine::CameraView& view) {
  engine::GameObject* target = engine::GameObject::FindWithTag("Player");
  engine::Vector3 focus{0, 0, 0}, forward{0, 0, 1};
  if (target) {
    focus = target->transform().position();
    forward = target->transform().rotation() * engine::Vector3(0, 0, 1);
    // Flattening the heading keeps the camera level when the target pitches or rolls. A target
    // pointing straight up or down leaves almost no heading, so +z is used rather than normalising
    // a near-zero vector.
    forward.y = 0;
    forward = glm::length(forward) > 1e-3f ? glm::normalize(forward) : engine::Vector3(0, 0, 1);
  }
  const engine::Vector3 wanted =
      target ? focus - forward * 8.0f + engine::Vector3(0, 3.2f, 0) : engine::Vector3(0, 40, -80);
  const float dt = engine::Time::unscaledDeltaTime();
  // The exponential makes the catch-up independent of frame rate: a step of 0.25 s covers 1 -
  // e^-1, about 63% of the gap, however it is divided into frames. The first call uses 1 and jumps
  // straight to the wanted place, and a negative step counts as 0.
  const float follow = initialised_ ? 1 - std::exp(-4.0f * std::max(0.0f, dt)) : 1;
  position_ = glm::mix(position_, wanted, follow);
  initialised_ = true;
  // Aims ahead of the target and a little above it. For a target at the origin facing +z, the
  // wanted position is (0, 3.2, -8) and the aim point (0, 1, 4).
  const engine::Vector3 lookAt = focus + engine::Vector3(0, 1.0f, 0) + forward * 4.0f;
  engine::Vector3 dir = lookAt - position_;
  // Normalising a zero-length direction would put NaN into the rotation.
  if (glm::length(dir) < 1e-3f) dir = {0, 0, 1};
  view.position = position_;
  view.rotation = glm::quatLookAtLH(glm::normalize(dir), engine::Vector3(0, 1, 0));
  view.fieldOfView = 60;
  return true;
}

}  // namespace app
