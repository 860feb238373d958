// Building a collider's Bullet shape from what its component describes, with the object's scale baked in.
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/HashBytes.h"
#include "engine/core/Json.h"
#include "engine/core/Mesh.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorldDetail.h"

#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace engine::physics_detail {

namespace {

// Bullet's tree over a large mesh's triangles costs more to build than to read: it is kept under the
// persistent folder, named by a hash of the triangles, so the next start reads it. A file that is
// damaged, cut short or written by another build of the physics library is ignored and written again.
constexpr int kCachedTreeMinTriangles = 512;
// The array has no terminating zero, so it is copied and compared by its size and not as a C
// string.
constexpr char kTreeMagic[8] = {'S', 'B', 'T', 'R', 'E', 'E', '1', '\n'};

// Written to the file and read back as raw bytes, then compared with memcmp, so the layout must
// stay free of padding: 8 + 4 + 4 + 8 + 8 + 8 = 40 bytes. A new field has to keep that true, or
// the padding bytes take part in the comparison.
struct TreeFileHeader {
  char magic[8];
  std::uint32_t bulletVersion;
  std::uint32_t nodeSize;
  std::uint64_t meshHash;
  std::uint64_t payloadSize;
  std::uint64_t payloadHash;
};

// Hashes the raw bytes of both arrays. The index hash is multiplied and offset before the xor, so
// the two hashes do not play interchangeable parts in the result.
std::uint64_t MeshHash(const std::vector<float>& vertices, const std::vector<int>& indices) {
  const std::uint64_t v =
      HashBytes({reinterpret_cast<const char*>(vertices.data()), vertices.size() * sizeof(float)});
  const std::uint64_t i =
      HashBytes({reinterpret_cast<const char*>(indices.data()), indices.size() * sizeof(int)});
  return v ^ (i * 0x9e3779b97f4a7c15ull + 0x632be59bd9b4e019ull);
}

std::filesystem::path TreeFile(std::uint64_t meshHash) {
  return Application::persistentCacheFile("trees", meshHash, ".tree");
}

// Used for writing and for checking alike: ReadTree builds the header it expects from the payload
// it found and compares it with the stored one.
TreeFileHeader HeaderFor(std::uint64_t meshHash, std::string_view payload) {
  TreeFileHeader h{};
  std::memcpy(h.magic, kTreeMagic, sizeof h.magic);
  h.bulletVersion = BT_BULLET_VERSION;
  h.nodeSize = sizeof(btQuantizedBvhNode);
  h.meshHash = meshHash;
  h.payloadSize = payload.size();
  h.payloadHash = HashBytes(payload);
  return h;
}

// The cached tree for the mesh, in `storage`; null when there is none that fits.
btOptimizedBvh* ReadTree(std::uint64_t meshHash, std::vector<btVector3>& storage) {
  const std::filesystem::path file = TreeFile(meshHash);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return nullptr;
  std::string bytes, error;
  // Files are read up to 256 << 20 = 268435456 bytes. The length check must come before the memcpy
  // and substr below, which need a full header to be there.
  if (!json::ReadText(file, bytes, error, std::size_t(256) << 20) || bytes.size() < sizeof(TreeFileHeader))
    return nullptr;
  TreeFileHeader stored;
  std::memcpy(&stored, bytes.data(), sizeof stored);
  const std::string_view payload = std::string_view(bytes).substr(sizeof stored);
  const TreeFileHeader expected = HeaderFor(meshHash, payload);
  // One comparison covers the magic, library version, node size, mesh hash, payload length and
  // payload hash. A file cut short by a single byte already differs in its payload length.
  if (std::memcmp(&stored, &expected, sizeof stored) != 0) return nullptr;
  // The tree is unpacked in place, so its bytes need the alignment of btVector3, which a string
  // does not promise. The count is rounded up: with 16-byte vectors, 100 bytes take (100 + 15) /
  // 16 = 7 of them.
  storage.assign((payload.size() + sizeof(btVector3) - 1) / sizeof(btVector3), btVector3(0, 0, 0));
  std::memcpy(storage.data(), payload.data(), payload.size());
  // The returned tree lies inside `storage`, not in an allocation of its own. The caller must
  // neither delete it nor resize or clear the vector while a shape uses it.
  btOptimizedBvh* tree =
      btOptimizedBvh::deSerializeInPlace(storage.data(), static_cast<unsigned>(payload.size()), false);
  if (!tree) storage.clear();
  return tree;
}

void WriteTree(std::uint64_t meshHash, const btOptimizedBvh& tree) {
  const std::filesystem::path file = TreeFile(meshHash);
  if (Application::persistentKeptInMemory()) return;
  const unsigned size = tree.calculateSerializeBufferSize();
  // Bullet serializes into aligned memory, hence the vector of btVector3. The payload is cut to
  // `size` afterwards, so the rounding at the end never reaches the file.
  std::vector<btVector3> aligned((size + sizeof(btVector3) - 1) / sizeof(btVector3));
  if (!tree.serializeInPlace(aligned.data(), size, false)) return;
  const std::string_view payload(reinterpret_cast<const char*>(aligned.data()), size);
  const TreeFileHeader header = HeaderFor(meshHash, payload);
  std::string content(reinterpret_cast<const char*>(&header), sizeof header);
  content.append(payload);
  std::string error;
  // A folder that cannot be written only costs the next start the build.
  json::WriteFileAtomically(file, content, error);
}

}  // namespace

// Rebuilds the shape of one collider record from scratch. The old shape goes first, and a failure
// on the way leaves the record with kind None and no shape. The kinds that succeed leave the
// switch by break and reach the tagging at the end.
void World::BuildShape(int slot) {
  ColliderRecord& r = colliders_[slot];
  Collider& c = *r.collider;
  MeshesChanged();
  ShapeDesc d;
  c.DescribeShape(d);
  // The signed scale is kept for mesh vertices, where a negative axis mirrors the mesh. Boxes,
  // spheres and capsules are symmetric and use the absolute value.
  const Vector3 lossy = c.transform().lossyScale();
  const Vector3 scale = glm::abs(lossy);
  r.syncedScale = lossy;
  r.localCenter = d.center;
  r.kind = d.kind;
  r.massCentre = btVector3(0, 0, 0);
  // The order matters: the shape points to the mesh array, and that points into the vertex and
  // index vectors, so users are released before what they use.
  r.shape.reset();
  r.meshArray.reset();
  r.meshVertices.clear();
  r.meshIndices.clear();

  if ((d.kind == ShapeKind::ConvexMesh || d.kind == ShapeKind::ConcaveMesh) && !d.mesh) {
    r.kind = ShapeKind::None;  // a mesh collider without a mesh takes part in nothing
    return;
  }
  if (d.kind == ShapeKind::ConcaveMesh && r.isTrigger) {
    Console::Error(
        "MeshCollider on " + ObjectName(c) +
            ": a trigger mesh collider must be convex; set convex = true (its convex hull is used meanwhile)",
        c.GetHandle());
    // Both kinds must change: the switch below goes by r.kind, which was copied from the
    // description earlier.
    d.kind = r.kind = ShapeKind::ConvexMesh;
  }
  std::string meshError;
  if (d.mesh && !d.mesh->Validate(meshError)) {
    Console::Error("MeshCollider on " + ObjectName(c) + ": mesh '" + d.mesh->name() +
                       "' cannot be used: " + meshError + "; fix the mesh data",
                   c.GetHandle());
    r.kind = ShapeKind::None;
    return;
  }

  switch (r.kind) {
    case ShapeKind::Box: {
      // A size of 2 under a scale of -1.5 gives a half extent of 1.5. The floor of 1e-4 keeps a
      // flat or zero-scaled box from having no thickness.
      const btVector3 he = ToBt(glm::max(glm::abs(d.size) * scale * 0.5f, Vector3(1e-4f)));
      auto box = std::make_unique<btBoxShape>(he);
      // The margin is held to a fifth of the thinnest half extent, so a thin box is not mostly
      // margin: at a half extent of 0.01 it is at most 0.002.
      box->setMargin(std::min(btScalar(kBoxMargin), he[he.minAxis()] * btScalar(0.2)));
      r.halfExtents = he;
      r.volume = 8 * he.x() * he.y() * he.z();
      r.shape = std::move(box);
      break;
    }
    case ShapeKind::Sphere: {
      // A sphere cannot become an ellipsoid, so the largest axis decides: radius 0.5 under scale
      // (1, 2, 3) becomes 1.5.
      const float rad = std::max(std::abs(d.radius) * std::max({scale.x, scale.y, scale.z}), 1e-4f);
      r.radius = rad;
      r.volume = 4.0f / 3.0f * math::kPi * rad * rad * rad;
      r.shape = std::make_unique<btSphereShape>(rad);
      break;
    }
    case ShapeKind::Capsule: {
      const int axis = std::clamp(d.direction, 0, 2);
      // The two axes across the capsule scale its radius, the larger one winning; the axis along
      // it scales only the height.
      const float s0 = scale[(axis + 1) % 3], s1 = scale[(axis + 2) % 3];
      const float rad = std::max(std::abs(d.radius) * std::max(s0, s1), 1e-4f);
      // The described height includes the round caps, while Bullet wants the cylinder between
      // them. Height 2 and radius 0.5 give 1 - 0.5 = 0.5 here, passed on as 1. A height below the
      // diameter gives 0, which is a sphere.
      const float half = std::max(0.0f, std::abs(d.height) * scale[axis] * 0.5f - rad);
      r.axis = axis;
      r.radius = rad;
      r.halfHeight = half;
      r.volume = math::kPi * rad * rad * (2 * half) + 4.0f / 3.0f * math::kPi * rad * rad * rad;
      if (axis == 0)
        r.shape = std::make_unique<btCapsuleShapeX>(rad, 2 * half);
      else if (axis == 2)
        r.shape = std::make_unique<btCapsuleShapeZ>(rad, 2 * half);
      else
        r.shape = std::make_unique<btCapsuleShape>(rad, 2 * half);
      break;
    }
    case ShapeKind::ConvexMesh: {
      const auto& verts = d.mesh->vertices();
      std::vector<float> points;
      points.reserve(verts.size() * 3);
      for (const auto& v : verts) {
        points.push_back(v.x * lossy.x);
        points.push_back(v.y * lossy.y);
        points.push_back(v.z * lossy.z);
      }
      btConvexHullComputer hull;
      // A count below four skips the computation and takes the same failure path as flat input.
      const btScalar ok = verts.size() >= 4 ? hull.compute(points.data(), 3 * sizeof(float),
                                                           static_cast<int>(verts.size()), 0, 0)
                                            : btScalar(-1);
      if (ok < 0 || hull.vertices.size() < 4) {
        Console::Error(
            "MeshCollider on " + ObjectName(c) + ": mesh '" + d.mesh->name() +
                "' has no volume (fewer than four points off one plane); give the collider a solid mesh",
            c.GetHandle());
        r.kind = ShapeKind::None;
        return;
      }
      auto shape = std::make_unique<btConvexHullShape>();
      // Passing false puts off the bounds update for each point; recalcLocalAabb does it once
      // after the loop.
      for (int i = 0; i < hull.vertices.size(); ++i) shape->addPoint(hull.vertices[i], false);
      shape->recalcLocalAabb();
      shape->setMargin(kHullMargin);
      btVector3 lo, hi;
      shape->getAabb(btTransform::getIdentity(), lo, hi);
      const btVector3 ext = hi - lo;
      // Centre, extents and volume come from the bounding box, not from the hull itself. Bounds
      // from (0, 0, 0) to (2, 1, 1) give centre (1, 0.5, 0.5) and volume 2, even when the hull
      // fills only part of the box.
      r.massCentre = (lo + hi) * btScalar(0.5);
      r.halfExtents = ext * btScalar(0.5);
      r.volume = ext.x() * ext.y() * ext.z();
      r.shape = std::move(shape);
      break;
    }
    case ShapeKind::ConcaveMesh: {
      const auto& verts = d.mesh->vertices();
      const auto& tris = d.mesh->triangles();
      if (tris.empty()) {
        Console::Error("MeshCollider on " + ObjectName(c) + ": mesh '" + d.mesh->name() +
                           "' has no triangles; give the collider a mesh with triangles",
                       c.GetHandle());
        r.kind = ShapeKind::None;
        return;
      }
      // The object's scale is baked into the copy: the shape then needs no scaling wrapper.
      r.meshVertices.reserve(verts.size() * 3);
      for (const auto& v : verts) {
        r.meshVertices.push_back(v.x * lossy.x);
        r.meshVertices.push_back(v.y * lossy.y);
        r.meshVertices.push_back(v.z * lossy.z);
      }
      r.meshIndices.assign(tris.begin(), tris.end());
      // A mirrored object turns its triangles inside out; swap two corners to keep the fronts outside.
      if (lossy.x * lossy.y * lossy.z < 0)
        for (std::size_t i = 0; i + 2 < r.meshIndices.size(); i += 3)
          std::swap(r.meshIndices[i + 1], r.meshIndices[i + 2]);
      // Bullet keeps these raw pointers and copies nothing, so meshVertices and meshIndices must
      // not be resized or freed while the shape lives.
      btIndexedMesh part;
      part.m_numTriangles = static_cast<int>(r.meshIndices.size() / 3);
      part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(r.meshIndices.data());
      part.m_triangleIndexStride = 3 * sizeof(int);
      part.m_numVertices = static_cast<int>(verts.size());
      part.m_vertexBase = reinterpret_cast<const unsigned char*>(r.meshVertices.data());
      part.m_vertexStride = 3 * sizeof(float);
      part.m_indexType = PHY_INTEGER;
      part.m_vertexType = PHY_FLOAT;
      r.meshArray = std::make_unique<btTriangleIndexVertexArray>();
      r.meshArray->addIndexedMesh(part, PHY_INTEGER);
      // The old tree's memory can go now, because the shape that used it was reset above.
      r.meshTree.clear();
      if (part.m_numTriangles < kCachedTreeMinTriangles) {
        r.shape = std::make_unique<btBvhTriangleMeshShape>(r.meshArray.get(), true, true);
      } else {
        // The hash is taken after scaling and corner swapping, so one mesh at two different scales
        // has two cache files.
        const std::uint64_t meshHash = MeshHash(r.meshVertices, r.meshIndices);
        if (btOptimizedBvh* tree = ReadTree(meshHash, r.meshTree)) {
          // The last argument false leaves the shape without a tree of its own, so that the stored
          // one can be set. The shape does not own that tree: r.meshTree holds its memory and must
          // outlive it.
          auto shape = std::make_unique<btBvhTriangleMeshShape>(r.meshArray.get(), true, false);
          shape->setOptimizedBvh(tree);
          r.shape = std::move(shape);
        } else {
          auto shape = std::make_unique<btBvhTriangleMeshShape>(r.meshArray.get(), true, true);
          WriteTree(meshHash, *shape->getOptimizedBvh());
          r.shape = std::move(shape);
        }
      }
      r.volume = 0;
      break;
    }
    case ShapeKind::None:
      return;
  }
  // The slot and handle on the shape lead from a Bullet shape back to its collider record.
  r.shape->setUserIndex(slot);
  r.shape->setUserPointer(PackedPointer(r.handle));
}

}  // namespace engine::physics_detail
