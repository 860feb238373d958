#include "game/vehicle/MeshMorpher.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/jobs/Jobs.h"
#include "engine/physics/MeshCollider.h"
#include "game/vehicle/Vehicle.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace REDudazuzOridare {

namespace {
constexpr const char* kCountMismatch = " vertex count not equal";
constexpr const char* kNoMorphMesh = "Not assigned morhp mesh in ";

// "{0}:{1}, {2}:{3}" with the two meshes' names and vertex counts.
std::string CountsLine(const engine::Mesh& mesh, const engine::Mesh& wrecked) {
  return mesh.name() + ":" + std::to_string(mesh.vertexCount()) + ", " + wrecked.name() + ":" +
         std::to_string(wrecked.vertexCount());
}
}  // namespace

namespace {
constexpr std::size_t kChunks = 16;  // pieces of the vertex range, each with its own bounds
constexpr std::size_t kParallelFromVertices = 4096;

// Eight lanes of floats, as in the dent: the blocks are built for AVX2 and for the baseline and the first
// call picks one. Twenty-four floats are eight vertices; a pattern of three repeats over the lanes.
typedef float Lanes __attribute__((vector_size(32)));
typedef std::int32_t Mask __attribute__((vector_size(32)));

// dst = yes where m is set (by reference: 32-byte vectors by value would change the baseline's ABI).
inline __attribute__((always_inline)) void TakeWhere(Lanes& dst, const Mask& m, const Lanes& yes) {
  // A lane comparison yields all ones or all zeros, so and-ing the raw bits picks whole floats
  // without a branch.
  const Mask picked = (reinterpret_cast<const Mask&>(yes) & m) | (reinterpret_cast<const Mask&>(dst) & ~m);
  std::memcpy(&dst, &picked, sizeof dst);
}

struct Extent {
  engine::Vector3 min, max;
};

// Morphs whole blocks of eight vertices (s + (w - s) x t, as the per-vertex step) and widens `e` to them,
// comparing as glm::min and glm::max do. Returns how many vertices it did.
inline __attribute__((always_inline)) std::size_t MorphBlocksBody(const float* intact, const float* wrecked,
                                                                  float* out, std::size_t count, float t,
                                                                  Extent& e) {
  // Only full blocks are done here: for 20 vertices it returns 16, and the caller must morph the
  // last 4 itself.
  const std::size_t blocks = count / 8;
  if (blocks == 0) return 0;
  // The running bounds start from e, so the caller must pass in an extent that already holds real
  // values.
  const engine::Vector3 lo = e.min, hi = e.max;
  Lanes loA = {lo.x, lo.y, lo.z, lo.x, lo.y, lo.z, lo.x, lo.y};
  Lanes loB = {lo.z, lo.x, lo.y, lo.z, lo.x, lo.y, lo.z, lo.x};
  Lanes loC = {lo.y, lo.z, lo.x, lo.y, lo.z, lo.x, lo.y, lo.z};
  Lanes hiA = {hi.x, hi.y, hi.z, hi.x, hi.y, hi.z, hi.x, hi.y};
  Lanes hiB = {hi.z, hi.x, hi.y, hi.z, hi.x, hi.y, hi.z, hi.x};
  Lanes hiC = {hi.y, hi.z, hi.x, hi.y, hi.z, hi.x, hi.y, hi.z};
  for (std::size_t blk = 0; blk < blocks; ++blk) {
    Lanes v[3];
    for (int k = 0; k < 3; ++k) {
      Lanes s, w;
      std::memcpy(&s, intact + blk * 24 + 8 * k, sizeof s);
      std::memcpy(&w, wrecked + blk * 24 + 8 * k, sizeof w);
      v[k] = s + (w - s) * t;
      std::memcpy(out + blk * 24 + 8 * k, &v[k], sizeof v[k]);
    }
    // Each lane is compared only with the bound of its own axis, because loA to hiC repeat x, y, z
    // in the same pattern as the vertex data.
    TakeWhere(loA, v[0] < loA, v[0]);
    TakeWhere(loB, v[1] < loB, v[1]);
    TakeWhere(loC, v[2] < loC, v[2]);
    TakeWhere(hiA, hiA < v[0], v[0]);
    TakeWhere(hiB, hiB < v[1], v[1]);
    TakeWhere(hiC, hiC < v[2], v[2]);
  }
  // Lane j of block part k holds component (8k + j) mod 3.
  const Lanes* los[3] = {&loA, &loB, &loC};
  const Lanes* his[3] = {&hiA, &hiB, &hiC};
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 8; ++j) {
      // For example, k = 1 and j = 0 give 8 % 3 = 2, the z axis, which matches the first lane of
      // loB and hiB.
      const int axis = (8 * k + j) % 3;
      e.min[axis] = glm::min(e.min[axis], (*los[k])[j]);
      e.max[axis] = glm::max(e.max[axis], (*his[k])[j]);
    }
  return blocks * 8;
}

// The body is force-inlined here so that it is built with this function's AVX2 target; call it
// only after the processor check in MorphBlocks.
__attribute__((target("avx2"))) std::size_t MorphBlocksAvx2(const float* intact, const float* wrecked,
                                                            float* out, std::size_t count, float t,
                                                            Extent& e) {
  return MorphBlocksBody(intact, wrecked, out, count, t, e);
}

std::size_t MorphBlocksBaseline(const float* intact, const float* wrecked, float* out, std::size_t count,
                                float t, Extent& e) {
  return MorphBlocksBody(intact, wrecked, out, count, t, e);
}

std::size_t MorphBlocks(const float* intact, const float* wrecked, float* out, std::size_t count, float t,
                        Extent& e) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 ? MorphBlocksAvx2(intact, wrecked, out, count, t, e)
              : MorphBlocksBaseline(intact, wrecked, out, count, t, e);
}

// The block code steps 24 floats per eight vertices, so it relies on Vector3 being three packed
// floats.
const float* Floats(const engine::Vector3* v) { return reinterpret_cast<const float*>(v); }
}  // namespace

void MorphMeshJob::Run() const {
  engine::jobs::ParallelFor(
      0, source_vertices.size(), [this](std::size_t i) { Execute(i); }, 4096);
}

engine::Bounds MorphMeshJob::Run(std::span<const engine::Vector3> intact) const {
  const std::size_t n = source_vertices.size();
  if (n == 0) return {};
  std::array<Extent, kChunks> extents;
  const float t = Share();
  const std::size_t per = (n + kChunks - 1) / kChunks;
  const std::size_t chunks = (n + per - 1) / per;
  engine::jobs::ParallelFor(
      0, chunks,
      [&](std::size_t c) {
        const std::size_t begin = c * per, end = std::min(n, begin + per);
        const engine::Vector3 first = Morphed(intact[begin], begin, t);
        Extent e{first, first};
        const std::size_t done =
            MorphBlocks(Floats(&intact[begin]), Floats(&destination_vertices[begin]),
                        reinterpret_cast<float*>(&source_vertices[begin]), end - begin, t, e);
        for (std::size_t i = begin + done; i < end; ++i) {
          const engine::Vector3 v = Morphed(intact[i], i, t);
          source_vertices[i] = v;
          e.min = glm::min(e.min, v);
          e.max = glm::max(e.max, v);
        }
        extents[c] = e;
      },
      // A car part of a few hundred vertices morphs in microseconds: handing its pieces to the pool costs
      // more than it saves, so small meshes run their pieces here, in the same order.
      n < kParallelFromVertices ? chunks : 1);
  engine::Vector3 lo = extents[0].min, hi = extents[0].max;
  for (std::size_t c = 1; c < chunks; ++c) {
    lo = glm::min(lo, extents[c].min);
    hi = glm::max(hi, extents[c].max);
  }
  return engine::Bounds::FromMinMax(lo, hi);
}

void MeshMorpher::Reflect(engine::TypeBuilder<MeshMorpher>& t) {
  t.Base<engine::Component>();
  t.Field("currentHP", &MeshMorpher::currentHP);
  t.Field("m_Vehicle", &MeshMorpher::m_Vehicle);
  t.Field("m_MorphMesh", &MeshMorpher::m_MorphMesh);
}

void MeshMorpher::Awake() {
  if (!m_Vehicle) m_Vehicle = gameObject().GetComponentInParent<Vehicle>();
  Vehicle* car = m_Vehicle.Get();
  if (!car) return;  // nothing above to listen to: the piece stays as it is
  car->OnVehicleCollision.Add(this, &MeshMorpher::OnVehicleCollision);
  engine::MeshFilter* filter = gameObject().GetComponent<engine::MeshFilter>();
  m_MeshFilter = filter;
  m_Mesh = filter ? filter->mesh() : nullptr;
  if (m_Mesh) {
    // The intact shape has to be captured before the first morph, as every later rebuild starts
    // from it.
    primalVerticles = m_Mesh->vertices();
    primalVerticlesNativeArray = primalVerticles;
  }
  // A mesh with kMaxColliderVertices or more leaves the collider as it was set up, and m_Collider
  // is not assigned.
  if (auto* collider = gameObject().GetComponent<engine::MeshCollider>();
      collider && m_Mesh && m_Mesh->vertexCount() < kMaxColliderVertices) {
    m_Collider = collider;
    collider->SetConvex(true);
    collider->SetSharedMesh(m_Mesh);
    collider->SetCookingOptions(kCookingOptions);
  }
  if (const engine::Mesh* wrecked = m_MorphMesh.Get()) {
    m_MorphVertices = wrecked->vertices();
    const int count = m_Mesh ? m_Mesh->vertexCount() : 0;
    // The morph pairs vertices by index, so the counts must be equal. On a mismatch the shape
    // stays intact, although hits still lower currentHP.
    canMorph_ = m_Mesh && wrecked->vertexCount() == count;
    if (m_Mesh && !canMorph_) {
      engine::Console::Error(gameObject().name() + kCountMismatch, GetHandle());
      engine::Console::Error(CountsLine(*m_Mesh, *wrecked), GetHandle());
    }
  }
}

void MeshMorpher::OnDestroy() {
  if (Vehicle* car = m_Vehicle.Get()) car->OnVehicleCollision.Remove(this, &MeshMorpher::OnVehicleCollision);
  m_MorphVertices = {};
  primalVerticlesNativeArray = {};
  m_ModelVertices = {};
}

// Contact point and normal are ignored: a hit wears the whole piece evenly, wherever it lands.
void MeshMorpher::OnVehicleCollision(engine::Vector3 /*point*/, engine::Vector3 /*normal*/, float force) {
  if (m_MorphMesh)
    DoDamage(force);
  else
    engine::Console::Error(kNoMorphMesh + gameObject().name(), GetHandle());
}

// Maps force to a fixed loss of health with strict limits: 20 costs 0.5, exactly 30 also 0.5, and
// 2.5 or less nothing. Two hits of 20 take a full 1 down to 0, where it is clamped.
void MeshMorpher::DoDamage(float force) {
  float step = 0;
  if (force > 30)
    step = 1;
  else if (force > 15)
    step = 0.5f;
  else if (force > 7.5f)
    step = 0.25f;
  else if (force > 2.5f)
    step = 0.05f;
  currentHP = std::max(0.0f, currentHP - step);
  RecalculateMesh();
}

void MeshMorpher::RecalculateMesh() {
  if (!canMorph_ || !m_Mesh) return;
  m_ModelVertices.resize(primalVerticles.size());
  m_MorphMeshJob = MorphMeshJob{};
  m_MorphMeshJob.source_vertices = m_ModelVertices;
  m_MorphMeshJob.destination_vertices = m_MorphVertices;
  m_MorphMeshJob.amount = currentHP;
  // One pass copies the intact shape in, morphs it and finds the bounds.
  const engine::Bounds bounds = m_MorphMeshJob.Run(primalVerticles);
  // The span is dropped before the swap because the memory it views is about to become the mesh's;
  // the buffer gets the mesh's old storage for the next rebuild.
  m_MorphMeshJob.source_vertices = {};
  m_Mesh->SwapVertices(m_ModelVertices);
  m_Mesh->SetBounds(bounds);
}

// Adds value to the health, capped at 1: from 0.25, a value of 0.5 gives 0.75 and a partly
// repaired shape, while 1 or more brings back the intact one.
void MeshMorpher::Restore(float value) {
  currentHP = std::min(1.0f, currentHP + value);
  RecalculateMesh();
  // Also covers a piece that cannot morph, for which RecalculateMesh returns before setting
  // bounds.
  if (m_Mesh) m_Mesh->RecalculateBounds();
}

}  // namespace REDudazuzOridare
