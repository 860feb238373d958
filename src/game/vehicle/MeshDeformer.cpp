#include "game/vehicle/MeshDeformer.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/MeshCollider.h"
#include "game/vehicle/Vehicle.h"

namespace REDudazuzOridare {

void DeformMeshJob::Run() const {
  engine::jobs::ParallelFor(0, vertices.size(), [this](std::size_t i) { Execute(i); });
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
  m_ModelVertices = m_Mesh->vertices();
  const engine::Transform& tr = transform();
  m_DeformMeshJob.vertices = m_ModelVertices;
  m_DeformMeshJob.localPoint = tr.InverseTransformPoint(point);
  m_DeformMeshJob.localNormal = tr.InverseTransformDirection(normal);
  m_DeformMeshJob.force = car->DeformMultiplier() * force;
  m_DeformMeshJob.radius = radius;
  m_DeformMeshJob.deltaTime = engine::Time::deltaTime();
  m_DeformMeshJob.Run();
  m_DeformMeshJob.vertices = {};
  // The buffer goes to the mesh; nothing of it is kept here.
  m_Mesh->SetVertices(std::move(m_ModelVertices));
  m_ModelVertices = {};
}

void MeshDeformer::Restore() {
  if (!m_Mesh) return;
  m_Mesh->SetVertices(baseVerticles);
  m_Mesh->RecalculateBounds();
  m_Mesh->RecalculateNormals();
}

}  // namespace REDudazuzOridare
