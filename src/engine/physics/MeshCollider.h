// A collider made from a mesh: its vertices' convex hull when `convex`, else the triangles themselves.
// Concave mesh colliders only work on static objects (no Rigidbody at or above them); on a body they are
// refused with a console error and take no part until made convex. The collider keeps the mesh it was
// given: later changes of the mesh's vertices are not picked up unless the mesh is given again.
#pragma once

#include "engine/core/Mesh.h"
#include "engine/physics/Collider.h"

#include <memory>

namespace engine {

class MeshCollider final : public Collider {
 public:
  static void Reflect(TypeBuilder<MeshCollider>& t);  // "sharedMesh", "convex", "cookingOptions"

  const std::shared_ptr<Mesh>& sharedMesh() const { return mesh_.shared(); }
  void SetSharedMesh(std::shared_ptr<Mesh> mesh);  // rebuilds the shape from the mesh as it is now
  bool convex() const { return convex_; }
  void SetConvex(bool value);
  // Kept for data compatibility; shapes are always built the same way.
  int cookingOptions() const { return cookingOptions_; }
  void SetCookingOptions(int options) { cookingOptions_ = options; }

  // Without a mesh of its own the collider takes the MeshFilter's shared mesh of its object.
  void OnEnable() override;

 private:
  void DescribeShape(physics_detail::ShapeDesc& out) const override;
  AssetRef<Mesh> mesh_;
  bool convex_ = false;
  std::int32_t cookingOptions_ = 30;
};

}  // namespace engine
