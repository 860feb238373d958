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
// Four lanes of floats (GCC and Clang vector extension): the per-vertex division dominates a dent, and the
// compiler does not vectorise it over three-float vertices by itself.
typedef float Lanes __attribute__((vector_size(16)));
}  // namespace

void DeformMeshJob::ExecuteRange(const engine::Vector3* from, std::size_t begin, std::size_t end) const {
  static_assert(sizeof(engine::Vector3) == 3 * sizeof(float), "vertices are three packed floats");
  engine::Vector3* to = vertices.data();
  const float inv = 1.0f / radius;
  const float px = localPoint.x, py = localPoint.y, pz = localPoint.z;
  const float nx = localNormal.x, ny = localNormal.y, nz = localNormal.z;
  // Four vertices are twelve floats: three lanes a = x0 y0 z0 x1, b = y1 z1 x2 y2, c = z2 x3 y3 z3. The
  // constants repeat with the same period, so the differences and products work on the packed data.
  const Lanes pa = {px, py, pz, px}, pb = {py, pz, px, py}, pc = {pz, px, py, pz};
  const Lanes na = {nx, ny, nz, nx}, nb = {ny, nz, nx, ny}, nc = {nz, nx, ny, nz};
  std::size_t i = begin;
  for (; i + 4 <= end; i += 4) {
    Lanes a, b, c;
    std::memcpy(&a, &from[i], sizeof a);
    std::memcpy(&b, reinterpret_cast<const float*>(&from[i]) + 4, sizeof b);
    std::memcpy(&c, reinterpret_cast<const float*>(&from[i]) + 8, sizeof c);
    const Lanes da = (a - pa) * inv, db = (b - pb) * inv, dc = (c - pc) * inv;
    const Lanes sa = da * da, sb = db * db, sc = dc * dc;
    // Per vertex: the squares of its x, y and z, gathered into one lane each (same sums as Execute).
    const Lanes sx = __builtin_shufflevector(__builtin_shufflevector(sa, sb, 0, 3, 6, 6), sc, 0, 1, 2, 5);
    const Lanes sy = __builtin_shufflevector(__builtin_shufflevector(sa, sb, 1, 4, 7, 7), sc, 0, 1, 2, 6);
    const Lanes sz = __builtin_shufflevector(__builtin_shufflevector(sa, sb, 2, 5, 5, 5), sc, 0, 1, 4, 7);
    const Lanes k = force / (sx + sy + sz + 1.0f);
    const Lanes kt = k * deltaTime;
    const Lanes ka = __builtin_shufflevector(kt, kt, 0, 0, 0, 1);
    const Lanes kb = __builtin_shufflevector(kt, kt, 1, 1, 2, 2);
    const Lanes kc = __builtin_shufflevector(kt, kt, 2, 3, 3, 3);
    const Lanes oa = a + na * ka, ob = b + nb * kb, oc = c + nc * kc;
    std::memcpy(&to[i], &oa, sizeof oa);
    std::memcpy(reinterpret_cast<float*>(&to[i]) + 4, &ob, sizeof ob);
    std::memcpy(reinterpret_cast<float*>(&to[i]) + 8, &oc, sizeof oc);
  }
  for (; i < end; ++i) to[i] = Dented(from[i]);
}

void DeformMeshJob::Run() const { Run(vertices); }

void DeformMeshJob::Run(std::span<const engine::Vector3> from) const {
  const std::size_t n = vertices.size();
  const std::size_t batches = (n + kBatch - 1) / kBatch;
  engine::jobs::ParallelFor(
      0, batches, [this, &from, n](std::size_t b) { ExecuteRange(from.data(), b * kBatch, std::min(n, (b + 1) * kBatch)); },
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
  const std::vector<engine::Vector3>& current = m_Mesh->vertices();
  m_ModelVertices.resize(current.size());
  const engine::Transform& tr = transform();
  m_DeformMeshJob.vertices = m_ModelVertices;
  m_DeformMeshJob.localPoint = tr.InverseTransformPoint(point);
  m_DeformMeshJob.localNormal = tr.InverseTransformDirection(normal);
  m_DeformMeshJob.force = car->DeformMultiplier() * force;
  m_DeformMeshJob.radius = radius;
  m_DeformMeshJob.deltaTime = engine::Time::deltaTime();
  m_DeformMeshJob.Run(current);
  m_DeformMeshJob.vertices = {};
  // The mesh takes the dented buffer and hands its old one back as the next dent's working buffer.
  m_Mesh->SwapVertices(m_ModelVertices);
}

void MeshDeformer::Restore() {
  if (!m_Mesh) return;
  m_Mesh->SetVertices(baseVerticles);
  m_Mesh->RecalculateBounds();
  m_Mesh->RecalculateNormals();
}

}  // namespace REDudazuzOridare
