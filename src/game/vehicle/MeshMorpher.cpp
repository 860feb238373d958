#include "game/vehicle/MeshMorpher.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/jobs/Jobs.h"
#include "engine/physics/MeshCollider.h"
#include "game/vehicle/Vehicle.h"

#include <algorithm>
#include <array>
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
}

void MorphMeshJob::Run() const {
  engine::jobs::ParallelFor(
      0, source_vertices.size(), [this](std::size_t i) { Execute(i); }, 4096);
}

engine::Bounds MorphMeshJob::Run(std::span<const engine::Vector3> intact) const {
  const std::size_t n = source_vertices.size();
  if (n == 0) return {};
  struct Extent {
    engine::Vector3 min, max;
  };
  std::array<Extent, kChunks> extents;
  const float t = Share();
  const std::size_t per = (n + kChunks - 1) / kChunks;
  const std::size_t chunks = (n + per - 1) / per;
  engine::jobs::ParallelFor(
      0, chunks,
      [&](std::size_t c) {
        const std::size_t begin = c * per, end = std::min(n, begin + per);
        engine::Vector3 lo = Morphed(intact[begin], begin, t), hi = lo;
        for (std::size_t i = begin; i < end; ++i) {
          const engine::Vector3 v = Morphed(intact[i], i, t);
          source_vertices[i] = v;
          lo = glm::min(lo, v);
          hi = glm::max(hi, v);
        }
        extents[c] = {lo, hi};
      },
      1);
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
    primalVerticles = m_Mesh->vertices();
    primalVerticlesNativeArray = primalVerticles;
  }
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

void MeshMorpher::OnVehicleCollision(engine::Vector3 /*point*/, engine::Vector3 /*normal*/, float force) {
  if (m_MorphMesh)
    DoDamage(force);
  else
    engine::Console::Error(kNoMorphMesh + gameObject().name(), GetHandle());
}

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
  m_MorphMeshJob.source_vertices = {};
  m_Mesh->SwapVertices(m_ModelVertices);
  m_Mesh->SetBounds(bounds);
}

void MeshMorpher::Restore(float value) {
  currentHP = std::min(1.0f, currentHP + value);
  RecalculateMesh();
  if (m_Mesh) m_Mesh->RecalculateBounds();
}

}  // namespace REDudazuzOridare
