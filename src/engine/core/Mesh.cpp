// Triangle meshes and the per-object mesh holder.
#include "engine/core/Mesh.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/HashBytes.h"
#include "engine/core/Reflection.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

// ---- Bounds -------------------------------------------------------------------------------------------

Bounds Bounds::FromMinMax(const Vector3& min, const Vector3& max) {
  Bounds b;
  b.SetMinMax(min, max);
  return b;
}

void Bounds::SetMinMax(const Vector3& min, const Vector3& max) {
  // The corners may come swapped, as abs keeps the half size from going negative: x from 4 to 0
  // gives centre 2 and extent 2, the same as 0 to 4.
  center = (min + max) * 0.5f;
  extents = glm::abs(max - min) * 0.5f;
}

// The box grows from what it already covers, and a default box is a point at the origin. Adding
// (4, 0, 0) to one gives centre 2 and extent 2 on x, so start from a first point when the origin
// should not count.
void Bounds::Encapsulate(const Vector3& point) { SetMinMax(glm::min(min(), point), glm::max(max(), point)); }

void Bounds::Encapsulate(const Bounds& other) {
  SetMinMax(glm::min(min(), other.min()), glm::max(max(), other.max()));
}

// Half the amount goes to each side. A negative amount shrinks the box, at most to a point: extent
// 1 with amount -3 would be -0.5 and becomes 0.
void Bounds::Expand(float amount) { extents = glm::max(extents + Vector3(amount * 0.5f), Vector3(0.0f)); }

bool Bounds::Contains(const Vector3& p) const {
  const Vector3 lo = min(), hi = max();
  return p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y && p.z <= hi.z;
}

bool Bounds::Intersects(const Bounds& o) const {
  // Two boxes overlap when, on every axis, their centres are no further apart than their half
  // sizes added. Touching counts: extents 1 and 2 with centres 3 apart intersect.
  const Vector3 d = glm::abs(center - o.center), e = extents + o.extents;
  return d.x <= e.x && d.y <= e.y && d.z <= e.z;
}

Vector3 Bounds::ClosestPoint(const Vector3& p) const { return glm::clamp(p, min(), max()); }

float Bounds::SqrDistance(const Vector3& p) const {
  // Inside the box the closest point is p itself, so the result is 0.
  const Vector3 d = p - ClosestPoint(p);
  return glm::dot(d, d);
}

// ---- Mesh ---------------------------------------------------------------------------------------------

void Mesh::Reflect(TypeBuilder<Mesh>& t) {
  // These are the members themselves, so values stored through them skip the count and index
  // checks of the setters. Validate makes the index checks afterwards.
  t.Field("name", &Mesh::name_);
  t.Field("vertices", &Mesh::vertices_);
  t.Field("normals", &Mesh::normals_);
  t.Field("uv", &Mesh::uv_);
  t.Field("triangles", &Mesh::triangles_);
}

// ---- Compact form ---------------------------------------------------------------------------------------
// "SBMESH1\n", a byte-order mark, the source stamp, five counts (name bytes, vertices, normals, uvs,
// indices), the data in that order, then a checksum (HashBytes) of everything before it.

namespace {

constexpr char kCompactMagic[8] = {'S', 'B', 'M', 'E', 'S', 'H', '1', '\n'};
// Written in the machine's own byte order. A reader of the opposite order sees 0x04030201 and
// refuses the data.
constexpr std::uint32_t kByteOrderMark = 0x01020304;

// Copies the raw bytes of the value, so T must be trivially copyable and its size is part of the
// format.
template <class T>
void Put(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}
// Writes no length; the reader depends on the counts stored in the header.
template <class T>
void PutAll(std::string& out, const std::vector<T>& values) {
  if (!values.empty()) out.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

// A cursor over bytes it does not own. `at` never passes the end, which keeps the subtractions
// below from wrapping round, and a failed read moves nothing.
struct Reader {
  std::string_view bytes;
  std::size_t at = 0;
  template <class T>
  bool Get(T& value) {
    if (bytes.size() - at < sizeof value) return false;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    at += sizeof value;
    return true;
  }
  template <class T>
  bool GetAll(std::vector<T>& values, std::uint32_t count) {
    // Dividing the bytes left avoids an overflowing product, and checking before the resize keeps
    // a false count from allocating. With 30 bytes left and 12 per Vector3, two fit and a count of
    // 3 is refused.
    if ((bytes.size() - at) / sizeof(T) < count) return false;
    values.resize(count);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (count) std::memcpy(values.data(), bytes.data() + at, count * sizeof(T));
    at += count * sizeof(T);
    return true;
  }
};

}  // namespace

// The header takes 40 bytes: magic 8, mark 4, stamp 8 and five counts of 4. A mesh named "tri"
// with 3 vertices, 3 indices and no normals or uvs adds 3 + 36 + 12, and the checksum 8, making
// 99. Any change to this layout must be made in FromCompact too.
std::string Mesh::ToCompact(std::uint64_t source) const {
  std::string out(kCompactMagic, sizeof kCompactMagic);
  Put(out, kByteOrderMark);
  Put(out, source);
  for (std::size_t n : {name_.size(), vertices_.size(), normals_.size(), uv_.size(), triangles_.size()})
    Put(out, static_cast<std::uint32_t>(n));
  out += name_;
  PutAll(out, vertices_);
  PutAll(out, normals_);
  PutAll(out, uv_);
  PutAll(out, triangles_);
  // The hash is taken before Put appends it, so it covers everything but itself.
  Put(out, HashBytes(out));
  return out;
}

// Everything is read into locals and checked first; the members are assigned only after the last
// check, which is how a refusal leaves the mesh as it was.
bool Mesh::FromCompact(std::string_view bytes, std::uint64_t source) {
  // Room for the magic and the checksum means the body holds at least 8 bytes, so the reader's
  // starting position is within it.
  if (bytes.size() < sizeof kCompactMagic + sizeof(std::uint64_t)) return false;
  const std::string_view body = bytes.substr(0, bytes.size() - sizeof(std::uint64_t));
  std::uint64_t checksum = 0;
  std::memcpy(&checksum, bytes.data() + body.size(), sizeof checksum);
  if (checksum != HashBytes(body) || body.substr(0, sizeof kCompactMagic) != std::string_view(kCompactMagic, 8))
    return false;
  Reader r{body, sizeof kCompactMagic};
  std::uint32_t mark = 0, counts[5] = {};
  std::uint64_t stamp = 0;
  if (!r.Get(mark) || mark != kByteOrderMark || !r.Get(stamp) || stamp != source) return false;
  for (auto& n : counts)
    if (!r.Get(n)) return false;
  const std::uint32_t vertexCount = counts[1];
  // Normals and uvs are each either absent or one per vertex.
  if ((counts[2] != 0 && counts[2] != vertexCount) || (counts[3] != 0 && counts[3] != vertexCount)) return false;
  if (body.size() - r.at < counts[0]) return false;
  std::string name(body.substr(r.at, counts[0]));
  r.at += counts[0];
  std::vector<Vector3> vertices, normals;
  std::vector<Vector2> uv;
  std::vector<std::int32_t> triangles;
  // The reads must follow the order ToCompact writes. Ending anywhere but at the end of the body
  // means the counts do not describe the data.
  if (!r.GetAll(vertices, vertexCount) || !r.GetAll(normals, counts[2]) || !r.GetAll(uv, counts[3]) ||
      !r.GetAll(triangles, counts[4]) || r.at != body.size())
    return false;
  for (const std::int32_t i : triangles)
    if (i < 0 || static_cast<std::uint32_t>(i) >= vertexCount) return false;
  name_ = std::move(name);
  vertices_ = std::move(vertices);
  normals_ = std::move(normals);
  uv_ = std::move(uv);
  triangles_ = std::move(triangles);
  // The highest index and the bounds belonged to the old data. Neither is stored in the compact
  // form, so both are worked out again when next asked for.
  maxIndex_ = kMaxIndexUnknown;
  boundsValid_ = false;
  ++version_;
  return true;
}

// The cached bounds and highest index come along, saving new scans. The version does not: the copy
// counts from 0, so versions compare only within one mesh.
std::shared_ptr<Mesh> Mesh::Clone() const {
  auto copy = std::make_shared<Mesh>(name_);
  copy->vertices_ = vertices_;
  copy->normals_ = normals_;
  copy->uv_ = uv_;
  copy->triangles_ = triangles_;
  copy->maxIndex_ = maxIndex_;
  copy->bounds_ = bounds_;
  copy->boundsValid_ = boundsValid_;
  return copy;
}

std::string Mesh::Label() const {
  if (!name_.empty()) return "'" + name_ + "'";
  if (!path().empty()) return "'" + path() + "'";
  return "(unnamed)";
}

int Mesh::MaxIndex() const {
  // Meshes that are deformed replace their vertices every hit; their triangles never change, so the
  // highest index is found once (a file's triangles arrive without SetTriangles, hence the lazy scan).
  if (maxIndex_ == kMaxIndexUnknown) {
    // Without triangles the result is -1, which differs from the "unknown" mark -2, so an empty
    // list is not scanned again. Code that replaces triangles_ must put the mark back.
    int m = -1;
    for (auto i : triangles_) m = std::max(m, static_cast<int>(i));
    maxIndex_ = m;
  }
  return maxIndex_;
}

bool Mesh::SetVertices(std::span<const Vector3> vertices) {
  // The highest index must stay below the new count: with highest index 3, three vertices are
  // refused and four pass. Without triangles any count is accepted.
  if (!triangles_.empty() && static_cast<int>(vertices.size()) <= MaxIndex()) {
    Console::Error(
        "Mesh " + Label() + ": " + std::to_string(vertices.size()) +
        " vertices are fewer than its triangles use; set the triangles first or pass every vertex");
    return false;
  }
  // Same count: copy in place, so repeated replacement of a deformed mesh does not allocate.
  vertices_.assign(vertices.begin(), vertices.end());
  ++version_;
  return true;
}

bool Mesh::SetVertices(std::vector<Vector3>&& vertices) {
  if (!triangles_.empty() && static_cast<int>(vertices.size()) <= MaxIndex()) {
    Console::Error(
        "Mesh " + Label() + ": " + std::to_string(vertices.size()) +
        " vertices are fewer than its triangles use; set the triangles first or pass every vertex");
    // Nothing has been moved yet, so the caller still has its vertices.
    return false;
  }
  vertices_ = std::move(vertices);
  ++version_;
  return true;
}

bool Mesh::SwapVertices(std::vector<Vector3>& vertices) {
  if (!triangles_.empty() && static_cast<int>(vertices.size()) <= MaxIndex()) {
    Console::Error(
        "Mesh " + Label() + ": " + std::to_string(vertices.size()) +
        " vertices are fewer than its triangles use; set the triangles first or pass every vertex");
    return false;
  }
  // Pointers and spans into the old vertex data stay valid but now refer to the caller's buffer.
  vertices_.swap(vertices);
  ++version_;
  return true;
}

// The count is compared with the present vertices, so set those first. An empty span removes the
// normals.
void Mesh::SetNormals(std::span<const Vector3> normals) {
  if (!normals.empty() && normals.size() != vertices_.size()) {
    Console::Error("Mesh " + Label() + ": " + std::to_string(normals.size()) + " normals for " +
                   std::to_string(vertices_.size()) + " vertices; give one normal per vertex");
    return;
  }
  normals_.assign(normals.begin(), normals.end());
}

void Mesh::SetUVs(std::span<const Vector2> uv) {
  if (!uv.empty() && uv.size() != vertices_.size()) {
    Console::Error("Mesh " + Label() + ": " + std::to_string(uv.size()) + " uvs for " +
                   std::to_string(vertices_.size()) + " vertices; give one uv per vertex");
    return;
  }
  uv_.assign(uv.begin(), uv.end());
}

bool Mesh::SetTriangles(std::span<const std::int32_t> indices) {
  if (indices.size() % 3 != 0) {
    Console::Error("Mesh " + Label() + ": " + std::to_string(indices.size()) +
                   " triangle indices is not a multiple of three; give three indices per triangle");
    return false;
  }
  // Every index is checked before any is stored, so a refusal cannot leave half a list.
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (indices[i] < 0 || indices[i] >= vertexCount()) {
      Console::Error("Mesh " + Label() + ": triangle index " + std::to_string(indices[i]) + " at position " +
                     std::to_string(i) + " is outside the " + std::to_string(vertices_.size()) +
                     " vertices; set the vertices first");
      return false;
    }
  }
  triangles_.assign(indices.begin(), indices.end());
  maxIndex_ = kMaxIndexUnknown;
  ++version_;
  // This overwrites a box given to SetBounds, so call that after setting the triangles.
  RecalculateBounds();
  return true;
}

// Replacing vertices does not mark the box stale, so a deformed mesh keeps its old one until
// RecalculateBounds. Without vertices it is a point at the origin. The first call writes the cache
// although the method is const, so threads must not race for it.
const Bounds& Mesh::bounds() const {
  if (!boundsValid_) {
    bounds_ = {};
    if (!vertices_.empty()) {
      Vector3 lo = vertices_.front(), hi = vertices_.front();
      for (const auto& v : vertices_) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
      }
      bounds_.SetMinMax(lo, hi);
    }
    boundsValid_ = true;
  }
  return bounds_;
}

void Mesh::SetBounds(const Bounds& b) {
  bounds_ = b;
  boundsValid_ = true;
}

void Mesh::RecalculateBounds() {
  boundsValid_ = false;
  (void)bounds();
}

void Mesh::RecalculateNormals() {
  std::string error;
  // The loop below indexes the vertices unchecked, and one vertex that is not finite would spoil
  // the normals of its neighbours.
  if (!Validate(error)) {
    Console::Error("Mesh " + Label() + ": cannot recalculate normals: " + error);
    return;
  }
  normals_.assign(vertices_.size(), Vector3(0.0f));
  // For a = (0,0,0), b = (0,2,0), c = (2,0,0) the cross product is (0,0,-4): twice the area of 2,
  // facing -z. Swapping b and c turns it round.
  for (std::size_t i = 0; i + 2 < triangles_.size(); i += 3) {
    const auto a = triangles_[i], b = triangles_[i + 1], c = triangles_[i + 2];
    // The cross product's length is twice the area: summing it weights by area.
    const Vector3 n = glm::cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
    normals_[a] += n;
    normals_[b] += n;
    normals_[c] += n;
  }
  for (auto& n : normals_) {
    const float len = glm::length(n);
    // A vertex used by no triangle, or only by ones without area, has a sum of zero length; it
    // gets a zero normal instead of a division by zero.
    n = len > 1e-20f ? n / len : Vector3(0.0f);
  }
}

void Mesh::Clear() {
  vertices_.clear();
  normals_.clear();
  uv_.clear();
  triangles_.clear();
  maxIndex_ = kMaxIndexUnknown;
  bounds_ = {};
  boundsValid_ = true;
  // The version goes on counting instead of returning to 0, so holders of an earlier number notice
  // the change. The name is kept.
  ++version_;
}

// Stops at the first problem, and writes `error` only then. Normals and uvs are not looked at.
bool Mesh::Validate(std::string& error) const {
  if (triangles_.size() % 3 != 0) {
    error = std::to_string(triangles_.size()) + " triangle indices is not a multiple of three";
    return false;
  }
  for (std::size_t i = 0; i < triangles_.size(); ++i) {
    if (triangles_[i] < 0 || triangles_[i] >= vertexCount()) {
      error = "triangle index " + std::to_string(triangles_[i]) + " at position " + std::to_string(i) +
              " is outside the " + std::to_string(vertices_.size()) + " vertices";
      return false;
    }
  }
  for (const auto& v : vertices_) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
      error = "a vertex is not a finite number";
      return false;
    }
  }
  return true;
}

// ---- MeshFilter ---------------------------------------------------------------------------------------

void MeshFilter::Reflect(TypeBuilder<MeshFilter>& t) {
  t.Base<Component>();
  t.Field("mesh", &MeshFilter::mesh_);
}

void MeshFilter::SetSharedMesh(std::shared_ptr<Mesh> mesh) {
  // The path is read in its own statement because the next one moves the pointer away, and the
  // order in which arguments are evaluated is not fixed.
  std::string path = mesh ? mesh->path() : std::string();
  mesh_ = AssetRef<Mesh>(std::move(path), std::move(mesh));
  // Even a mesh made for this object counts as shared once it is set here, so the next mesh() call
  // copies it.
  ownsMesh_ = false;
}

std::shared_ptr<Mesh> MeshFilter::mesh() {
  // Later calls return the same copy, and sharedMesh() returns it too from then on. With no mesh
  // the flag stays false.
  if (!ownsMesh_ && mesh_) {
    auto copy = mesh_->Clone();
    // An unnamed mesh takes the object's name: on an object called "Crate" the copy becomes "Crate
    // (Instance)".
    std::string name = copy->name().empty() ? gameObject().name() : copy->name();
    copy->SetName(name + " (Instance)");
    // The path is left empty because the copy is this object's own and not the asset at that path.
    mesh_ = AssetRef<Mesh>({}, std::move(copy));
    ownsMesh_ = true;
  }
  return mesh_.shared();
}

}  // namespace engine
