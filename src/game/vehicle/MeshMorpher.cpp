#include "game/vehicle/MeshMorpher.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/jobs/Jobs.h"
#include "engine/physics/MeshCollider.h"
#include "game/vehicle/Vehicle.h"

#include <algorithm>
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

void MorphMeshJob::Run() const {
  engine::jobs::ParallelFor(0, source_vertices.size(), [this](std::size_t i) { Execute(i); });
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
  m_ModelVertices = primalVerticles;
  m_MorphMeshJob = MorphMeshJob{};
  m_MorphMeshJob.source_vertices = m_ModelVertices;
  m_MorphMeshJob.destination_vertices = m_MorphVertices;
  m_MorphMeshJob.amount = currentHP;
  m_MorphMeshJob.Run();
  m_MorphMeshJob.source_vertices = {};
  m_Mesh->SetVertices(std::move(m_ModelVertices));
  m_ModelVertices = {};
  m_Mesh->RecalculateBounds();
}

void MeshMorpher::Restore(float value) {
  currentHP = std::min(1.0f, currentHP + value);
  RecalculateMesh();
  if (m_Mesh) m_Mesh->RecalculateBounds();
}

}  // namespace REDudazuzOridare
