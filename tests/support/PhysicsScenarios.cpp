// Shared physics scenes: course, cars and props.
#include "PhysicsScenarios.h"

#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"

#include <cmath>

namespace test_support {

using namespace engine;

// The two waves add up to at most 1.5 * hill either way, 2.25 m for a hill of 1.5. Between its
// vertices the mesh is flat, so it can differ slightly from this.
float CourseHeight(float x, float z, float hill) {
  return hill * (std::sin(x * 0.11f) * std::cos(z * 0.07f) + 0.5f * std::sin(x * 0.031f + z * 0.023f));
}

std::shared_ptr<Mesh> MakeCourseMesh(int cellsX, int cellsZ, float cellSize, float hill) {
  auto mesh = std::make_shared<Mesh>("course");
  std::vector<Vector3> vertices;
  vertices.reserve(static_cast<std::size_t>((cellsX + 1) * (cellsZ + 1)));
  const float x0 = -0.5f * cellsX * cellSize, z0 = -0.5f * cellsZ * cellSize;
  for (int j = 0; j <= cellsZ; ++j)
    for (int i = 0; i <= cellsX; ++i) {
      const float x = x0 + i * cellSize, z = z0 + j * cellSize;
      vertices.emplace_back(x, CourseHeight(x, z, hill), z);
    }
  std::vector<std::int32_t> indices;
  indices.reserve(static_cast<std::size_t>(cellsX * cellsZ * 6));
  // Vertices are stored row by row along x, so vertex (i, j) has index j * row + i. With 100
  // cells, row is 101 and cell (0, 1) has a = 101, b = 102, c = 202, d = 203.
  const int row = cellsX + 1;
  for (int j = 0; j < cellsZ; ++j)
    for (int i = 0; i < cellsX; ++i) {
      const int a = j * row + i, b = a + 1, c = a + row, d = c + 1;
      // Clockwise seen from above: cross(b - a, c - a) points up.
      indices.insert(indices.end(), {a, c, b, b, c, d});
    }
  mesh->SetVertices(std::move(vertices));
  mesh->SetTriangles(indices);
  mesh->RecalculateNormals();
  return mesh;
}

// The root carries the one Rigidbody; the boxes sit on children. Each part is put on kCarLayer,
// because DriveCars filters its casts by that layer and could otherwise hit the car's own parts.
CarRig MakeCar(const Vector3& position, const Quaternion& rotation) {
  CarRig car;
  car.root = &GameObject::Create(GameObjectDef{.name = "Car",
                                               .tag = "Player",
                                               .layer = kCarLayer,
                                               .localPosition = position,
                                               .localRotation = rotation});
  car.body = &car.root->AddComponent<Rigidbody>();
  car.body->SetMass(1200.0f);
  car.body->SetAngularDrag(0.5f);

  auto& chassis = GameObject::Create(GameObjectDef{.name = "Chassis",
                                                   .layer = kCarLayer,
                                                   .parent = &car.root->transform(),
                                                   .localPosition = {0, 0.1f, 0}});
  chassis.AddComponent<BoxCollider>().SetSize({1.8f, 0.5f, 4.2f});
  auto& cabin = GameObject::Create(GameObjectDef{.name = "Cabin",
                                                 .layer = kCarLayer,
                                                 .parent = &car.root->transform(),
                                                 .localPosition = {0, 0.6f, -0.3f}});
  cabin.AddComponent<BoxCollider>().SetSize({1.6f, 0.6f, 2.0f});
  auto& bumper = car.root->AddComponent<CapsuleCollider>();
  bumper.SetDirection(CapsuleCollider::kX);
  bumper.SetRadius(0.2f);
  bumper.SetHeight(1.9f);
  bumper.SetCenter({0, 0.0f, 2.1f});

  // The pivots get no colliders: a wheel exists only as the cast DriveCars makes from it. Their
  // order must match CarRig::wheels.
  const Vector3 pivots[4] = {{-0.8f, 0, 1.4f}, {0.8f, 0, 1.4f}, {-0.8f, 0, -1.4f}, {0.8f, 0, -1.4f}};
  const char* names[4] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
  for (int i = 0; i < 4; ++i)
    car.wheels[static_cast<std::size_t>(i)] =
        &GameObject::Create(GameObjectDef{.name = names[i],
                                          .layer = kCarLayer,
                                          .parent = &car.root->transform(),
                                          .localPosition = pivots[i]})
             .transform();
  return car;
}

namespace {
// A small deterministic generator: the scene must be the same in every run.
struct Lcg {
  std::uint32_t state;
  float Next() {
    // Unsigned overflow wraps modulo 2^32. Dropping the low 8 bits leaves 24, which a float holds
    // exactly, so the result stays below 1. Seed 1 gives state 1015568748, then 3967065 /
    // 16777216, about 0.236.
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;
  }
};

// Twelve points about 30 degrees apart (0.5236 rad) at heights cycling through -0.25, 0 and 0.25,
// plus a top and a bottom point. No triangles are set, so the mesh only suits a convex collider.
std::shared_ptr<Mesh> MakeRockMesh() {
  auto mesh = std::make_shared<Mesh>("rock");
  std::vector<Vector3> v;
  for (int i = 0; i < 12; ++i) {
    const float a = i * 0.5236f, y = (i % 3) * 0.25f - 0.25f;
    v.emplace_back(0.4f * std::cos(a), y, 0.35f * std::sin(a));
  }
  v.emplace_back(0, 0.45f, 0);
  v.emplace_back(0, -0.4f, 0);
  mesh->SetVertices(std::move(v));
  return mesh;
}
}  // namespace

LevelScene BuildLevelScene(const LevelSceneOptions& options) {
  LevelScene scene;
  // Named already when the project's layer table was loaded.
  if (Layers::LayerToName(kCourseLayer).empty()) Layers::SetName(kCourseLayer, "Track");
  if (Layers::LayerToName(kCarLayer).empty()) Layers::SetName(kCarLayer, "Vehicle");
  scene.course = &GameObject::Create(GameObjectDef{.name = "Course", .tag = "Track", .layer = kCourseLayer});
  auto& ground = scene.course->AddComponent<MeshCollider>();
  ground.SetSharedMesh(MakeCourseMesh(options.cellsX, options.cellsZ, options.cellSize, options.hill));

  for (int i = 0; i < options.cars; ++i) {
    // Centres the row on x = 0: three cars stand at -5, 0 and 5, two at -2.5 and 2.5. Six would
    // reach 12.5, into the ring of props that begins at 12.
    const float x = (i - 0.5f * (options.cars - 1)) * 5.0f;
    scene.cars.push_back(MakeCar({x, CourseHeight(x, 0, options.hill) + 1.0f, 0}));
  }

  // The props all draw from this one stream, so one draw more or less shifts everything after it.
  Lcg rng{options.seed};
  auto rock = MakeRockMesh();
  for (int i = 0; i < options.looseBodies; ++i) {
    const float angle = i * (6.2831853f / static_cast<float>(std::max(1, options.looseBodies)));
    const float dist = 12.0f + 6.0f * rng.Next();
    const float x = dist * std::cos(angle), z = dist * std::sin(angle);
    auto& prop = GameObject::Create(
        GameObjectDef{.name = "Prop",
                      .tag = "Obstacle",
                      .localPosition = {x, CourseHeight(x, z, options.hill) + 1.0f + 2.0f * rng.Next(), z},
                      .localRotation = Euler(rng.Next() * 90.0f, rng.Next() * 360.0f, 0)});
    switch (i % 4) {
      case 0:
        prop.AddComponent<BoxCollider>().SetSize({0.6f + rng.Next(), 0.6f, 0.6f + rng.Next()});
        break;
      case 1:
        prop.AddComponent<SphereCollider>().SetRadius(0.3f + 0.3f * rng.Next());
        break;
      case 2:
        prop.AddComponent<CapsuleCollider>().SetHeight(1.2f + rng.Next());
        break;
      default: {
        auto& hull = prop.AddComponent<MeshCollider>();
        hull.SetConvex(true);
        hull.SetSharedMesh(rock);
      }
    }
    auto& body = prop.AddComponent<Rigidbody>();
    body.SetMass(20.0f + 40.0f * rng.Next());
    body.SetAngularDrag(0.8f);  // props come to rest instead of rolling down the hills for ever
    scene.loose.push_back(&body);
  }
  return scene;
}

int DriveCars(LevelScene& scene, const WheelSettings& w) {
  // Masks out the car layer alone, so a wheel never finds its own car, or another one, as ground.
  const LayerMask ground{~(1u << kCarLayer)};
  int grounded = 0;
  for (auto& car : scene.cars) {
    Rigidbody& body = *car.body;
    const Vector3 forward = car.root->transform().forward();
    // Only speed along the car's nose counts; a car sliding backwards has a negative value and
    // still gets drive.
    const bool drive = Dot(body.velocity(), forward) < w.topSpeed;
    for (Transform* pivot : car.wheels) {
      RaycastHit hit;
      const Vector3 origin = pivot->position();
      const Vector3 down = -pivot->up();
      if (!Physics::SphereCast(origin, w.radius, down, hit, w.springLength, ground)) continue;
      ++grounded;
      // The less far the sphere travels, the more the spring is pressed in. Carrying a quarter of
      // 1,200 kg under 9.81 m/s2 takes 2943 N, about 0.084 m of compression.
      const float compression = w.springLength - hit.distance;
      const Vector3 pointVelocity = body.GetPointVelocity(hit.point);
      const float closing = -Dot(pointVelocity, pivot->up());
      // Positive closing means the spring is being pressed in. At 0.1 m of compression, closing at
      // 1 m/s gives 3500 + 3000 = 6500 N; opening at 2 m/s gives 3500 - 6000, which is cut to 0,
      // or the spring would pull the car down.
      const float spring = std::max(0.0f, compression * w.stiffness + closing * w.damping);
      body.AddForceAtPosition(pivot->up() * spring, hit.point);
      const Vector3 along = Normalized(ProjectOnPlane(forward, hit.normal));
      Vector3 slide = ProjectOnPlane(pointVelocity, hit.normal);
      if (w.drive > 0) slide -= along * Dot(slide, along);  // a driven wheel rolls freely forwards
      // With a spring force of 2943 N, sliding at 0.5 m/s gets the full 2000 N, but 1 m/s asks for
      // 4000 N and is held to 2943. A wheel without spring force gets no grip.
      body.AddForceAtPosition(ClampMagnitude(-slide * w.grip, spring), hit.point);
      if (drive && w.drive > 0) body.AddForceAtPosition(along * w.drive, hit.point);
    }
  }
  return grounded;
}

}  // namespace test_support
