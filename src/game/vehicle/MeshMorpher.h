// Blends a car piece's mesh from its intact shape towards an authored wrecked shape (same vertex count and
// order) in steps set by the collision force. The mesh is always rebuilt from the intact shape and the
// piece's condition `currentHP`, so repeated hits never accumulate error.
#pragma once

#include "engine/core/Assets.h"
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Mesh.h"
#include "engine/core/Reflection.h"

#include <memory>
#include <span>
#include <vector>

namespace engine {
class MeshCollider;
}

namespace REDudazuzOridare {

class Vehicle;

// One morph step for vertex i: source[i] = s + (w - s) x clamp01(1 - amount), w = destination[i].
struct MorphMeshJob {
  std::span<engine::Vector3> source_vertices;             // intact shape in, morphed shape out
  std::span<const engine::Vector3> destination_vertices;  // the wrecked shape
  engine::Vector3 localPoint{0, 0, 0};                    // not read
  engine::Vector3 localNormal{0, 0, 0};                   // not read
  float force = 0;                                        // not read
  float radius = 0;                                       // not read
  float deltaTime = 0;                                    // not read
  float amount = 1;                                       // the piece's condition: 1 intact, 0 wrecked

  void Execute(std::size_t i) const { source_vertices[i] = Morphed(source_vertices[i], i, Share()); }
  // How far towards the wrecked shape: clamp01(1 - amount).
  float Share() const { return engine::Clamp01(1.0f - amount); }
  engine::Vector3 Morphed(const engine::Vector3& s, std::size_t i, float t) const {
    return s + (destination_vertices[i] - s) * t;
  }
  // Runs Execute for every source vertex on the engine's workers and waits.
  void Run() const;
  // The same, filling source_vertices from `intact` in the same pass; returns the bounds of the result.
  engine::Bounds Run(std::span<const engine::Vector3> intact) const;
};

class MeshMorpher : public engine::Component {
 public:
  static constexpr int kMaxColliderVertices = 256;  // larger meshes keep the collider they have
  static constexpr int kCookingOptions = 6;

  float currentHP = 1;  // 1 intact, 0 fully wrecked
  engine::WeakRef<Vehicle> m_Vehicle;
  engine::WeakRef<engine::MeshFilter> m_MeshFilter;
  std::shared_ptr<engine::Mesh> m_Mesh;  // the filter's own mesh: the one changed
  engine::WeakRef<engine::MeshCollider> m_Collider;
  std::vector<engine::Vector3> primalVerticles;  // the intact shape
  engine::AssetRef<engine::Mesh> m_MorphMesh;    // the wrecked shape
  // Working copy of one recalculation; its storage is kept so that a hit allocates nothing.
  std::vector<engine::Vector3> m_ModelVertices;
  std::vector<engine::Vector3> m_MorphVertices;  // the wrecked shape's vertices
  std::vector<engine::Vector3> primalVerticlesNativeArray;
  MorphMeshJob m_MorphMeshJob;

  static void Reflect(engine::TypeBuilder<MeshMorpher>& t);

  void Awake() override;
  void OnDestroy() override;

  // The car's collision listener.
  void OnVehicleCollision(engine::Vector3 point, engine::Vector3 normal, float force);
  // Lowers currentHP by a step that grows with the force (nothing at 2.5 or less) and rebuilds the mesh.
  void DoDamage(float force);
  void Restore(float value);
  void TotalRestore() { Restore(1); }
  void RecalculateMesh();
  engine::Mesh* GetMesh() const { return m_MorphMesh.Get(); }
  // Whether the wrecked shape fits the mesh (same vertex count); a morpher that does not fit never morphs.
  bool CanMorph() const { return canMorph_; }

 private:
  bool canMorph_ = false;
};

}  // namespace REDudazuzOridare
