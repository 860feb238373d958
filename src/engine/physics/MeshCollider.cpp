// Mesh collider parameters; the hull or triangle shape itself is built by the world.
#include "engine/physics/MeshCollider.h"

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine {

// Supplies the world with a mesh and the choice between hull and triangles. A mesh can be set
// directly, loaded through the reflected field or, failing both, borrowed from the MeshFilter on
// enabling.
void MeshCollider::Reflect(TypeBuilder<MeshCollider>& t) {
  t.Base<Collider>();
  t.Field("sharedMesh", &MeshCollider::mesh_);
  t.Field("convex", &MeshCollider::convex_);
  t.Field("cookingOptions", &MeshCollider::cookingOptions_);
}

// There is no early return for an equal mesh: giving the same one again is how edited vertices
// reach the shape.
void MeshCollider::SetSharedMesh(std::shared_ptr<Mesh> mesh) {
  std::string path = mesh ? mesh->path() : std::string();
  mesh_ = AssetRef<Mesh>(std::move(path), std::move(mesh));
  ShapeChanged();
}

void MeshCollider::SetConvex(bool value) {
  if (value == convex_) return;
  convex_ = value;
  ShapeChanged();
}

void MeshCollider::OnEnable() {
  if (!mesh_) {
    if (auto* filter = gameObject().GetComponent<MeshFilter>(); filter && filter->sharedMesh()) {
      const auto& shared = filter->sharedMesh();
      mesh_ = AssetRef<Mesh>(shared->path(), shared);
    }
  }
  // Registration comes last, so the world finds the mesh already chosen.
  Collider::OnEnable();
}

void MeshCollider::DescribeShape(physics_detail::ShapeDesc& out) const {
  out.kind = convex_ ? physics_detail::ShapeKind::ConvexMesh : physics_detail::ShapeKind::ConcaveMesh;
  out.mesh = mesh_.shared();
}

}  // namespace engine
