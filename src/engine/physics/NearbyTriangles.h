// The triangles of mesh colliders around something that casts a sphere from about the same place step
// after step (a wheel looking for the ground). A cast given one tests the kept triangles instead of
// walking each mesh's tree again, and takes the triangles around it afresh once it leaves their box; the
// hits are the same as without it. Kept by value in the caster; it holds no pointer into the world, so
// copying or outliving the world is harmless (a stale one is simply filled again).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace engine {

namespace physics_detail {
class World;
}

class NearbyTriangles {
 public:
  // How far (metres) beyond a cast's own box the kept triangles reach: a wheel at 100 km/h moves about
  // 0.6 m a step, so the triangles are taken again every few steps.
  static constexpr float kMargin = 2.0f;

  void Clear() {
    for (auto& e : entries_) e.slot = -1;
  }

  // What the world keeps (only the physics world reads or writes these).
  // One triangle in the mesh's own frame, with what rules it out cheaply: its plane and the three
  // planes through its edges, perpendicular to it, facing away from it (unit normal, then offset).
  struct Triangle {
    float corners[9];
    float plane[4];
    float edges[3][4];
  };
  struct Entry {
    int slot = -1;  // the collider's slot in the world, -1 when unused
    std::uint32_t serial = 0;
    std::uint64_t epoch = 0;  // the world's mesh epoch when taken; any mesh change makes it stale
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};  // the box covered, mesh frame
    std::vector<Triangle> triangles;             // in the order the mesh's tree reports them
  };
  static constexpr std::size_t kMeshes = 2;  // meshes kept at once; others are walked as usual

 private:
  friend class physics_detail::World;
  std::array<Entry, kMeshes> entries_;
  std::uint32_t nextEntry_ = 0;
};

}  // namespace engine
