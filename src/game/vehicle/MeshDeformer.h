// Dents a car's mesh where the car is hit: every collision of the car moves each vertex along the contact
// normal by an amount that falls off with the distance from the contact point. The per-vertex work runs as
// a parallel job over the vertex array, which the listener waits for.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Mesh.h"
#include "engine/core/Reflection.h"
#include "engine/jobs/Jobs.h"

#include <memory>
#include <span>
#include <vector>

namespace engine {
class MeshCollider;
}

namespace REDudazuzOridare {

class Vehicle;

// One dent step for vertex i: d = (v - localPoint) / radius; v += localNormal * force / (|d|^2 + 1) * dt.
// At the contact point a vertex moves by force x dt, at one radius by half of that.
struct DeformMeshJob {
  std::span<engine::Vector3> vertices;   // read and written
  engine::Vector3 localPoint{0, 0, 0};   // contact point in the mesh's frame
  engine::Vector3 localNormal{0, 0, 0};  // contact normal in the mesh's frame
  float force = 0;
  float radius = 1;
  float deltaTime = 0;  // seconds

  static constexpr std::size_t kBatch = 2048;  // vertices handed to one worker at a time

  void Execute(std::size_t i) const { vertices[i] = Dented(vertices[i]); }
  // Execute for [begin, end), reading from `from` (which may be `vertices` itself): eight vertices at a time
  // with the same operations in the same order, so the result is bit for bit that of Execute.
  void ExecuteRange(const engine::Vector3* from, std::size_t begin, std::size_t end) const;
  engine::Vector3 Dented(const engine::Vector3& v) const {
    const engine::Vector3 d = (v - localPoint) * (1.0f / radius);
    const float k = force / (d.x * d.x + d.y * d.y + d.z * d.z + 1.0f);
    return v + localNormal * (k * deltaTime);
  }
  // Runs Execute for every vertex on the engine's workers and waits.
  void Run() const;
  // The same, filling `vertices` from `from` (same length) in the same pass.
  void Run(std::span<const engine::Vector3> from) const;
};

class MeshDeformer : public engine::Component {
 public:
  static constexpr int kCookingOptions = 6;  // faster simulation and mesh cleaning

  engine::WeakRef<Vehicle> m_Vehicle;
  engine::WeakRef<engine::MeshFilter> m_MeshFilter;
  std::shared_ptr<engine::Mesh> m_Mesh;  // the filter's own mesh: the one dented
  engine::WeakRef<engine::MeshCollider> m_Collider;
  // Working buffer of one dent: it trades places with the mesh's storage, so a hit neither copies the
  // vertices nor allocates.
  std::vector<engine::Vector3> m_ModelVertices;
  DeformMeshJob m_DeformMeshJob;
  std::vector<engine::Vector3> baseVerticles;  // the intact shape

  static void Reflect(engine::TypeBuilder<MeshDeformer>& t);

  void Awake() override;
  void OnDestroy() override;

  // The car's collision listener: one dent at a world point, along a world normal.
  void OnVehicleCollision(engine::Vector3 point, engine::Vector3 normal, float force);
  // Back to the intact shape, with bounds and normals recalculated.
  void Restore();
};

}  // namespace REDudazuzOridare
