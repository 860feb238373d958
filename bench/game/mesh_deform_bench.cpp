// A car's dents and morphs on a 50k-vertex mesh, beside a plain copy of the same vertex buffer: the
// bytes-per-second figures compare directly (each counts one pass over the buffer).
#include "support/TestRuntime.h"

#include "engine/core/GameObject.h"
#include "engine/core/Mesh.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "game/flow/GameRegistration.h"
#include "game/vehicle/MeshDeformer.h"
#include "game/vehicle/MeshMorpher.h"
#include "game/vehicle/Vehicle.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using engine::Vector3;

// Fixes both the grid's size and the byte count kBytes. With vertices 0.02 apart, the sheet runs
// from 0 to 223 * 0.02 = 4.46 in x and z, so the dents at (2.2, 0, 2.2) land on vertex (110, 110),
// near the middle.
constexpr int kSide = 224;  // 224 x 224 = 50176 vertices

// Lift changes only the heights: any two grids have the same vertex count, order and triangles, so
// vertex k of one corresponds to vertex k of the other. A lift of 0 gives a flat sheet.
std::shared_ptr<engine::Mesh> Grid(float lift) {
  std::vector<Vector3> v;
  v.reserve(kSide * kSide);
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) {
      const float x = i * 0.02f, z = j * 0.02f;
      v.push_back({x, lift * std::sin(x * 3) * std::cos(z * 2), z});
    }
  std::vector<std::int32_t> t;
  t.reserve((kSide - 1) * (kSide - 1) * 6);
  // Stops one short of the side in both directions, because each cell also uses the vertices at i
  // + 1 and j + 1.
  for (int j = 0; j + 1 < kSide; ++j)
    for (int i = 0; i + 1 < kSide; ++i) {
      // For the first cell a = 0, b = 1, c = 225 and d = 224, giving triangles (0, 225, 1) and (0,
      // 224, 225). They share the diagonal a-c and wind the same way.
      const int a = j * kSide + i, b = a + 1, c = a + kSide + 1, d = a + kSide;
      t.insert(t.end(), {a, c, b, a, d, c});
    }
  auto mesh = std::make_shared<engine::Mesh>("grid");
  mesh->SetVertices(std::move(v));
  mesh->SetTriangles(t);
  return mesh;
}

// Widened to 64 bits before multiplying, so the product is not formed in int.
constexpr std::int64_t kBytes = std::int64_t(kSide) * kSide * sizeof(Vector3);

// A car with one mesh piece below it carrying component T.
struct Scene {
  test_support::TestRuntime rt;
  engine::GameObject* piece = nullptr;
  REDudazuzOridare::Vehicle* car = nullptr;

  explicit Scene(bool morph) {
    engine::RegisterCoreTypes();
    engine::RegisterPhysicsTypes();
    game::RegisterGameTypes();
    engine::RegisterPhysics(rt.runtime());
    auto& root = engine::GameObject::Create("Car");
    root.AddComponent<engine::Rigidbody>();
    car = &root.AddComponent<REDudazuzOridare::Vehicle>();
    // Created inactive so that the mesh and the deformer or morpher are in place before
    // SetActive(true) below. One frame then runs before any timing starts.
    piece = &engine::GameObject::Create(
        engine::GameObjectDef{.name = "Shell", .active = false, .parent = &root.transform()});
    piece->AddComponent<engine::MeshFilter>().SetSharedMesh(Grid(0));
    if (morph)
      piece->AddComponent<REDudazuzOridare::MeshMorpher>().m_MorphMesh = {"", Grid(0.3f)};
    else
      piece->AddComponent<REDudazuzOridare::MeshDeformer>();
    piece->SetActive(true);
    rt.Frames(1);
  }
};

void BM_CopyVertexBuffer(benchmark::State& state) {
  std::vector<Vector3> source = Grid(0.1f)->vertices(), target(source.size());
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size() * sizeof(Vector3));
    // Nothing reads the target, so without this and the clobber the compiler could drop the copy.
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_CopyVertexBuffer)->Unit(benchmark::kMicrosecond);

void BM_DentMesh(benchmark::State& state) {
  Scene scene(false);
  auto* deformer = scene.piece->GetComponent<REDudazuzOridare::MeshDeformer>();
  for (auto _ : state) {
    // The same hit is repeated on one mesh, with no reset between iterations.
    deformer->OnVehicleCollision({2.2f, 0, 2.2f}, {0, -1, 0}, 0.01f);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_DentMesh)->Unit(benchmark::kMicrosecond);

void BM_DentJobOnly(benchmark::State& state) {
  std::vector<Vector3> vertices = Grid(0)->vertices();
  // Same point, direction and 0.01 as in BM_DentMesh, but run on a bare vertex array without a
  // scene or component.
  REDudazuzOridare::DeformMeshJob job{vertices, {2.2f, 0, 2.2f}, {0, -1, 0}, 0.01f, 0.2f, 0.02f};
  for (auto _ : state) {
    job.Run();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_DentJobOnly)->Unit(benchmark::kMicrosecond);

void BM_MorphRecalculation(benchmark::State& state) {
  Scene scene(true);
  auto* morpher = scene.piece->GetComponent<REDudazuzOridare::MeshMorpher>();
  // Set once before the loop, so each recalculation works from the same value.
  morpher->currentHP = 0.5f;
  for (auto _ : state) {
    morpher->RecalculateMesh();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_MorphRecalculation)->Unit(benchmark::kMicrosecond);

// The dent's per-vertex step on the calling thread alone: what one worker does with its share.
void BM_DentStepOneThread(benchmark::State& state) {
  std::vector<Vector3> vertices = Grid(0)->vertices(), out(vertices.size());
  REDudazuzOridare::DeformMeshJob job{out, {2.2f, 0, 2.2f}, {0, -1, 0}, 0.01f, 0.2f, 0.02f};
  for (auto _ : state) {
    // Reads from vertices while the job is built on out, and one call covers the full range of
    // 50176 vertices.
    job.ExecuteRange(vertices.data(), 0, vertices.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_DentStepOneThread)->Unit(benchmark::kMicrosecond);

}  // namespace
