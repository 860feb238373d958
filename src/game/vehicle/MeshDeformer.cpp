#include "game/vehicle/MeshDeformer.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/MeshCollider.h"
#include "game/vehicle/Vehicle.h"

#include <algorithm>

namespace REDudazuzOridare {

namespace {
// Four lanes of floats (GCC and Clang vector extension): the per-vertex division dominates a dent, and the
// compiler does not vectorise it over three-float vertices by itself.
typedef float Lanes __attribute__((vector_size(16)));
}  // namespace

void DeformMeshJob::ExecuteRange(const engine::Vector3* from, std::size_t begin, std::size_t end) const {
  engine::Vector3* to = vertices.data();
  const float inv = 1.0f / radius;
  const float px = localPoint.x, py = localPoint.y, pz = localPoint.z;
  const float nx = localNormal.x, ny = localNormal.y, nz = localNormal.z;
  std::size_t i = begin;
  for (; i + 4 <= end; i += 4) {
    const engine::Vector3* v = from + i;
    const Lanes x = {v[0].x, v[1].x, v[2].x, v[3].x};
    const Lanes y = {v[0].y, v[1].y, v[2].y, v[3].y};
    const Lanes z = {v[0].z, v[1].z, v[2].z, v[3].z};
    const Lanes dx = (x - px) * inv, dy = (y - py) * inv, dz = (z - pz) * inv;
    const Lanes k = force / (dx * dx + dy * dy + dz * dz + 1.0f);
    const Lanes kt = k * deltaTime;
    const Lanes ox = x + nx * kt, oy = y + ny * kt, oz = z + nz * kt;
    for (int j = 0; j < 4; ++j) to[i + static_cast<std::size_t>(j)] = {ox[j], oy[j], oz[j]};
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
