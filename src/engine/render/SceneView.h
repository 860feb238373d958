// Turns the scene into a RenderFrame: the main camera, every mesh renderer (its mesh, else the shapes the
// hooks give for its object), particle bursts, and the drawn pose of interpolated bodies.
//
// The render folder knows nothing of physics, so what only the physics knows comes through hooks that the
// program sets once: the collider shapes of an object, the bodies whose drawn pose is interpolated or
// extrapolated, and what to draw for objects that have colliders but no renderer.
#pragma once

#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Runtime.h"
#include "engine/render/RenderFrame.h"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace engine {

class GameObject;
class Mesh;

// A shape in its object's local space (scale included).
struct LocalShape {
  Shape shape = Shape::Box;
  Matrix4 local{1.0f};
  std::shared_ptr<const Mesh> mesh;  // Shape::Mesh
};

enum class DrawnPoseMode { None = 0, Interpolate = 1, Extrapolate = 2 };

struct BodyPoseSource {
  Handle object;  // the object carrying the body
  DrawnPoseMode mode = DrawnPoseMode::None;
  Vector3 velocity{0, 0, 0};         // m/s, for extrapolation
  Vector3 angularVelocity{0, 0, 0};  // rad/s
};

struct SceneViewHooks {
  // Collider shapes of an object (only its own colliders; enabled, not triggers).
  std::function<void(const GameObject&, std::vector<LocalShape>&)> colliderShapes;
  // Every body with its drawn-pose mode, in any order.
  std::function<void(std::vector<BodyPoseSource>&)> bodies;
  // Objects to draw although they carry no MeshRenderer, with their colour (level data without a look of
  // its own still shows its solid shapes).
  std::function<void(std::vector<std::pair<const GameObject*, Color>>&)> unrenderedObjects;
  // The view when the scene has no enabled camera.
  std::function<bool(CameraView&)> fallbackCamera;
};

// Records the poses of interpolated bodies after every physics step, so the frame can draw them between
// the last two steps (Interpolate) or ahead of the last one (Extrapolate). Add it after the physics.
class DrawnPoseSystem final : public System {
 public:
  explicit DrawnPoseSystem(std::function<void(std::vector<BodyPoseSource>&)> bodies)
      : bodies_(std::move(bodies)) {}

  void FixedStep(float dt) override;
  void OnSceneUnloading(Scene& scene) override;

  // The correction that turns the simulated world matrix of the body's object into the drawn one, for
  // every body whose drawn pose differs; computed for the current frame time.
  void Corrections(std::unordered_map<std::uint64_t, Matrix4>& out) const;

  struct Record {
    DrawnPoseMode mode = DrawnPoseMode::None;
    Vector3 previousPosition{0, 0, 0}, position{0, 0, 0};
    Quaternion previousRotation{1, 0, 0, 0}, rotation{1, 0, 0, 0};
    Vector3 velocity{0, 0, 0}, angularVelocity{0, 0, 0};
    double stepTime = 0;  // scaled time of the last step recorded
    bool fresh = true;    // only one step seen yet
  };

 private:
  std::function<void(std::vector<BodyPoseSource>&)> bodies_;
  std::unordered_map<std::uint64_t, Record> records_;  // by packed object handle
  std::vector<BodyPoseSource> scratch_;
};

class SceneView {
 public:
  SceneViewHooks hooks;
  const DrawnPoseSystem* poses = nullptr;  // may be null: bodies drawn where they are

  // Fills `frame` from the active and persistent scenes. False when there is nothing to look through
  // (no camera and no fallback view).
  bool Build(RenderFrame& frame);

  // The drawn world matrix of an object: its own, moved with the nearest interpolated body above it.
  Matrix4 DrawnMatrix(const GameObject& object) const;

 private:
  void AddObject(const GameObject& object, const Color& color, bool castShadows, bool forceColliders,
                 RenderFrame& frame);
  std::unordered_map<std::uint64_t, Matrix4> corrections_;
  std::vector<LocalShape> shapes_;
  std::vector<std::pair<const GameObject*, Color>> unrendered_;
};

}  // namespace engine
