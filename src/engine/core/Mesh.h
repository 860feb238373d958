// Triangle meshes (vertices, normals, uvs, indices, bounds) and the component that holds one on an object.
// A mesh is a data asset: level files name it by path ({"type": "Mesh", "fields": {...}}) and objects share
// it; code that changes vertices works on an object's own copy (MeshFilter::mesh()).
#pragma once

#include "engine/core/Assets.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Axis-aligned box, as centre and half size.
struct Bounds {
  Vector3 center{0, 0, 0};
  Vector3 extents{0, 0, 0};  // half the size, never negative

  Bounds() = default;
  Bounds(const Vector3& centre, const Vector3& size) : center(centre), extents(size * 0.5f) {}
  static Bounds FromMinMax(const Vector3& min, const Vector3& max);

  Vector3 size() const { return extents * 2.0f; }
  Vector3 min() const { return center - extents; }
  Vector3 max() const { return center + extents; }
  void SetMinMax(const Vector3& min, const Vector3& max);
  void Encapsulate(const Vector3& point);
  void Encapsulate(const Bounds& other);
  void Expand(float amount);                  // grows the size by amount on every axis
  bool Contains(const Vector3& point) const;  // inclusive of the faces
  bool Intersects(const Bounds& other) const;
  Vector3 ClosestPoint(const Vector3& point) const;  // the point itself when inside
  float SqrDistance(const Vector3& point) const;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

class Mesh final : public DataAsset {
 public:
  Mesh() = default;
  explicit Mesh(std::string name) : name_(std::move(name)) {}

  // Fields of a mesh file: "name", "vertices" ([[x,y,z],...]), "normals", "uv", "triangles" (indices,
  // three per triangle, clockwise seen from the front).
  static void Reflect(TypeBuilder<Mesh>& t);

  // The mesh's fields in a compact binary form, stamped with `source` (a hash of the file it was read
  // from), and back: FromCompact refuses (false, mesh unchanged) bytes that are cut short, damaged,
  // inconsistent or stamped for another source. Used by the asset cache so that a start skips the parse.
  std::string ToCompact(std::uint64_t source) const;
  bool FromCompact(std::string_view bytes, std::uint64_t source);

  // A new mesh with the same data. The copy is its own asset: changing it leaves this one alone.
  std::shared_ptr<Mesh> Clone() const;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  int vertexCount() const { return static_cast<int>(vertices_.size()); }
  const std::vector<Vector3>& vertices() const { return vertices_; }
  void GetVertices(std::vector<Vector3>& out) const { out.assign(vertices_.begin(), vertices_.end()); }
  // Replaces the vertices (bounds and normals are left as they were; recalculate them when needed).
  // Refused with a console error when fewer vertices than the triangles use are given.
  bool SetVertices(std::span<const Vector3> vertices);
  bool SetVertices(std::vector<Vector3>&& vertices);
  // Replaces the vertices with `vertices` and hands the previous ones back in it: a deformed mesh and its
  // working buffer trade places every hit without copying or allocating. Refused like SetVertices.
  bool SwapVertices(std::vector<Vector3>& vertices);

  const std::vector<Vector3>& normals() const { return normals_; }
  void SetNormals(std::span<const Vector3> normals);  // empty, or one per vertex (else refused)
  const std::vector<Vector2>& uv() const { return uv_; }
  void SetUVs(std::span<const Vector2> uv);  // empty, or one per vertex (else refused)

  const std::vector<std::int32_t>& triangles() const { return triangles_; }
  int triangleCount() const { return static_cast<int>(triangles_.size() / 3); }
  // Replaces the indices and recalculates the bounds. Refused (console error, mesh unchanged) when the
  // count is not a multiple of three or an index is outside the vertices.
  bool SetTriangles(std::span<const std::int32_t> indices);

  // Computed from the vertices on first use when nobody set or recalculated them.
  const Bounds& bounds() const;
  void SetBounds(const Bounds& b);
  void RecalculateBounds();
  // Smooth normals: each vertex gets the area-weighted sum of the normals of the triangles that use it.
  // A triangle's front normal is cross(b - a, c - a).
  void RecalculateNormals();
  void Clear();

  // Whether every index is inside the vertices and the count is a multiple of three; a file can hold
  // anything, so users of the indices check this first. `error` says what is wrong.
  bool Validate(std::string& error) const;

  // Changes with every replacement of vertices or indices, so derived data (collision shapes) can tell
  // whether it is stale.
  std::uint64_t version() const { return version_; }

 private:
  std::string name_;
  std::vector<Vector3> vertices_;
  std::vector<Vector3> normals_;
  std::vector<Vector2> uv_;
  std::vector<std::int32_t> triangles_;
  mutable Bounds bounds_;
  mutable bool boundsValid_ = false;
  std::uint64_t version_ = 0;
  static constexpr int kMaxIndexUnknown = -2;
  mutable int maxIndex_ = kMaxIndexUnknown;  // highest triangle index, -1 without triangles

  int MaxIndex() const;
  std::string Label() const;  // for messages: the name, else the asset path, else "mesh"
};

// Holds the mesh drawn and collided at an object. The shared mesh may be used by many objects; mesh()
// gives this object a copy of its own on first use, which is the one to deform.
class MeshFilter final : public Component {
 public:
  static void Reflect(TypeBuilder<MeshFilter>& t);  // "mesh": a mesh asset path

  const std::shared_ptr<Mesh>& sharedMesh() const { return mesh_.shared(); }
  void SetSharedMesh(std::shared_ptr<Mesh> mesh);
  // This object's own mesh: a copy of the shared mesh made at the first call (null when there is none).
  std::shared_ptr<Mesh> mesh();

 private:
  AssetRef<Mesh> mesh_;
  bool ownsMesh_ = false;  // mesh_ is this object's own copy
};

}  // namespace engine
