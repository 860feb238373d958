// Physics scenes shared by the physics tests, the physics benchmark and sample levels: a level-like course
// (a hilly triangle-mesh ground), cars made of compound colliders with four wheel pivots, and loose props.
// Everything is built in the active scene of the current runtime, which must have physics registered.
#pragma once

#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Math.h"
#include "engine/core/Mesh.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {
class Rigidbody;
}

namespace test_support {

// The project's "Track" and "Vehicle" layers.
inline constexpr int kCourseLayer = 8;
inline constexpr int kCarLayer = 14;

// A grid of cellsX x cellsZ cells (two triangles each, fronts up) centred on the origin, with gentle
// hills of `hill` metres. 100 x 100 cells give 20,000 triangles.
std::shared_ptr<engine::Mesh> MakeCourseMesh(int cellsX, int cellsZ, float cellSize, float hill);
// Height of that ground at (x, z), the same function the mesh samples.
float CourseHeight(float x, float z, float hill);

struct CarRig {
  engine::GameObject* root = nullptr;
  engine::Rigidbody* body = nullptr;
  std::array<engine::Transform*, 4> wheels{};  // pivots: front left, front right, rear left, rear right
};

// A car body: chassis box and cabin box on child objects, a bumper capsule, 1,200 kg, on kCarLayer.
CarRig MakeCar(const engine::Vector3& position, const engine::Quaternion& rotation = {1, 0, 0, 0});

struct LevelSceneOptions {
  int cellsX = 100;
  int cellsZ = 100;
  float cellSize = 2.0f;
  float hill = 1.5f;
  int cars = 3;
  int looseBodies = 30;
  std::uint32_t seed = 1;
};

struct LevelScene {
  engine::GameObject* course = nullptr;
  std::vector<CarRig> cars;
  std::vector<engine::Rigidbody*> loose;
};

// The course, the cars side by side near the middle and the loose bodies (boxes, spheres, capsules and
// convex hulls) dropped in a ring around them.
LevelScene BuildLevelScene(const LevelSceneOptions& options = {});

struct WheelSettings {
  float radius = 0.33f;
  float springLength = 0.6f;
  float stiffness = 35000.0f;
  float damping = 3000.0f;
  float drive = 900.0f;    // forward force per grounded wheel
  float topSpeed = 12.0f;  // m/s; no drive force above it
  float grip =
      4000.0f;  // N per m/s of the contact point's sliding (sideways; also forwards when not driving)
};

// One step of a simple wheel model for every car: each wheel sphere-casts down from its pivot and pushes
// the body with a spring, a damper, a grip force against sliding (at most the spring force) and a forward
// drive force. Returns how many wheels touched ground.
// Makes 4 casts per car.
int DriveCars(LevelScene& scene, const WheelSettings& wheels = {});

}  // namespace test_support
