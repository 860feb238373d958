#include "game/vehicle/MeshDeformer.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/MeshCollider.h"
#include "game/vehicle/Vehicle.h"

#include <algorithm>
#include <cstring>

namespace REDudazuzOridare {

namespace {

// Eight lanes of floats (GCC and Clang vector extension). The per-vertex division dominates a dent, and
// the compiler does not vectorise it over three-float vertices by itself. The blocks are built twice: for
// AVX2, and for the baseline, where each operation becomes two of four lanes; the first call picks one
// (a plain check rather than an ifunc, whose resolver runs before the sanitizers' runtimes are up).
typedef float Lanes __attribute__((vector_size(32)));

struct DentValues {
  float px, py, pz, nx, ny, nz, inv, force, deltaTime;
};

// Dents whole blocks of eight vertices (twenty-four floats: a = x0 y0 z0 x1 y1 z1 x2 y2, b = z2 x3 y3 z3
// x4 y4 z4 x5, c = y5 z5 x6 y6 z6 x7 y7 z7) with the operations of the per-vertex step in its order, so
// the result is bit for bit the same. Returns how many vertices it did.
inline __attribute__((always_inline)) std::size_t DentBlocksBody(const float* from, float* to,
                                                                 std::size_t count, const DentValues& d) {
  // The constants repeat with the vertices' period of three floats.
  const Lanes pa = {d.px, d.py, d.pz, d.px, d.py, d.pz, d.px, d.py};
  const Lanes pb = {d.pz, d.px, d.py, d.pz, d.px, d.py, d.pz, d.px};
  const Lanes pc = {d.py, d.pz, d.px, d.py, d.pz, d.px, d.py, d.pz};
  const Lanes na = {d.nx, d.ny, d.nz, d.nx, d.ny, d.nz, d.nx, d.ny};
  const Lanes nb = {d.nz, d.nx, d.ny, d.nz, d.nx, d.ny, d.nz, d.nx};
  const Lanes nc = {d.ny, d.nz, d.nx, d.ny, d.nz, d.nx, d.ny, d.nz};
  const std::size_t blocks = count / 8;
  for (std::size_t blk = 0; blk < blocks; ++blk) {
    const float* in = from + blk * 24;
    float* out = to + blk * 24;
    Lanes a, b, c;
    std::memcpy(&a, in, sizeof a);
    std::memcpy(&b, in + 8, sizeof b);
    std::memcpy(&c, in + 16, sizeof c);
    const Lanes da = (a - pa) * d.inv, db = (b - pb) * d.inv, dc = (c - pc) * d.inv;
    const Lanes sa = da * da, sb = db * db, sc = dc * dc;
    // Each vertex's squared x, y and z, gathered into one lane per vertex.
    const Lanes sx = __builtin_shufflevector(__builtin_shufflevector(sa, sb, 0, 3, 6, 9, 12, 15, 15, 15), sc,
                                             0, 1, 2, 3, 4, 5, 10, 13);
    const Lanes sy = __builtin_shufflevector(__builtin_shufflevector(sa, sb, 1, 4, 7, 10, 13, 13, 13, 13), sc,
                                             0, 1, 2, 3, 4, 8, 11, 14);
    const Lanes sz = __builtin_shufflevector(__builtin_shufflevector(sa, sb, 2, 5, 8, 11, 14, 14, 14, 14), sc,
                                             0, 1, 2, 3, 4, 9, 12, 15);
    const Lanes k = d.force / (sx + sy + sz + 1.0f);
    const Lanes kt = k * d.deltaTime;
    const Lanes ka = __builtin_shufflevector(kt, kt, 0, 0, 0, 1, 1, 1, 2, 2);
    const Lanes kb = __builtin_shufflevector(kt, kt, 2, 3, 3, 3, 4, 4, 4, 5);
    const Lanes kc = __builtin_shufflevector(kt, kt, 5, 5, 6, 6, 6, 7, 7, 7);
    const Lanes oa = a + na * ka, ob = b + nb * kb, oc = c + nc * kc;
    std::memcpy(out, &oa, sizeof oa);
    std::memcpy(out + 8, &ob, sizeof ob);
    std::memcpy(out + 16, &oc, sizeof oc);
  }
  return blocks * 8;
}

__attribute__((target("avx2"))) std::size_t DentBlocksAvx2(const float* from, float* to, std::size_t count,
                                                           const DentValues& d) {
  return DentBlocksBody(from, to, count, d);
}

std::size_t DentBlocksBaseline(const float* from, float* to, std::size_t count, const DentValues& d) {
  return DentBlocksBody(from, to, count, d);
}

std::size_t DentBlocks(const float* from, float* to, std::size_t count, const DentValues& d) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 ? DentBlocksAvx2(from, to, count, d) : DentBlocksBaseline(from, to, count, d);
}

}  // namespace

void DeformMeshJob::ExecuteRange(const engine::Vector3* from, std::size_t begin, std::size_t end) const {
  static_assert(sizeof(engine::Vector3) == 3 * sizeof(float), "vertices are three packed floats");
  if (begin >= end) return;
  const DentValues d{localPoint.x,  localPoint.y,  localPoint.z, localNormal.x, localNormal.y,
                     localNormal.z, 1.0f / radius, force,        deltaTime};
  const std::size_t done = DentBlocks(reinterpret_cast<const float*>(from + begin),
                                      reinterpret_cast<float*>(vertices.data() + begin), end - begin, d);
  for (std::size_t i = begin + done; i < end; ++i) vertices[i] = Dented(from[i]);
}

void DeformMeshJob::Run() const { Run(vertices); }

void DeformMeshJob::Run(std::span<const engine::Vector3> from) const {
  const std::size_t n = vertices.size();
  const std::size_t batches = (n + kBatch - 1) / kBatch;
  engine::jobs::ParallelFor(
      0, batches,
      [this, &from, n](std::size_t b) {
        ExecuteRange(from.data(), b * kBatch, std::min(n, (b + 1) * kBatch));
      },
      1);
}

void MeshDeformer::Reflect(engine::TypeBuilder<MeshDeformer>& t) {
  t.Base<engine::Component>();
  t.Field("m_Vehicle", &MeshDeformer::m_Vehicle);
}

void MeshDeformer::Awake() {
  if (!m_Vehicle) m_Vehicle = gameObject().GetComponentInParent<Vehicle>();
  Vehicle* car = m_Vehicle.Get();
  if (!car) return;  // nothing above to listen to: the piece stays as it is
  car->OnVehicleCollision.Add(this, &MeshDeformer::OnVehicleCollision);
  engine::MeshFilter* filter = gameObject().GetComponent<engine::MeshFilter>();
  m_MeshFilter = filter;
  m_Mesh = filter ? filter->mesh() : nullptr;
  if (m_Mesh) baseVerticles = m_Mesh->vertices();
  if (auto* collider = gameObject().GetComponent<engine::MeshCollider>()) {
    m_Collider = collider;
    collider->SetConvex(true);
    collider->SetSharedMesh(m_Mesh);
    collider->SetCookingOptions(kCookingOptions);
  }
}

void MeshDeformer::OnDestroy() {
  if (Vehicle* car = m_Vehicle.Get()) car->OnVehicleCollision.Remove(this, &MeshDeformer::OnVehicleCollision);
  m_ModelVertices = {};
}

void MeshDeformer::OnVehicleCollision(engine::Vector3 point, engine::Vector3 normal, float force) {
  Vehicle* car = m_Vehicle.Get();
  if (!m_Mesh || !car) return;
  const float radius = car->DentRadius();
  if (!(radius > 0)) {
    engine::Console::Error("AR: MeshDeformer on '" + gameObject().name() + "': dent radius " +
                               std::to_string(radius) +
                               " is not positive; give the car's MeshDeformerSetup a radius above 0",
                           GetHandle());
    return;
  }
  // The working buffer takes the mesh's vertices (trading places, nothing copied), is dented in place and
  // goes back; the mesh's old storage stays here for the next dent.
  m_ModelVertices.resize(m_Mesh->vertices().size());
  m_Mesh->SwapVertices(m_ModelVertices);
  const engine::Transform& tr = transform();
  m_DeformMeshJob.vertices = m_ModelVertices;
  m_DeformMeshJob.localPoint = tr.InverseTransformPoint(point);
  m_DeformMeshJob.localNormal = tr.InverseTransformDirection(normal);
  m_DeformMeshJob.force = car->DeformMultiplier() * force;
  m_DeformMeshJob.radius = radius;
  m_DeformMeshJob.deltaTime = engine::Time::deltaTime();
  m_DeformMeshJob.Run();
  m_DeformMeshJob.vertices = {};
  m_Mesh->SwapVertices(m_ModelVertices);
}

void MeshDeformer::Restore() {
  if (!m_Mesh) return;
  m_Mesh->SetVertices(baseVerticles);
  m_Mesh->RecalculateBounds();
  m_Mesh->RecalculateNormals();
}

}  // namespace REDudazuzOridare
