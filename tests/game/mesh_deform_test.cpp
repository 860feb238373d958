// Dents and morphs of a car's meshes: the falloff of a dent in the mesh's own frame, the morph steps and
// restores, meshes that do not fit, and the parallel jobs against a plain loop.
#include "DamageTestScene.h"

#include "engine/physics/MeshCollider.h"
#include "game/vehicle/MeshDeformer.h"
#include "game/vehicle/MeshMorpher.h"

#include <random>

namespace game_test {
namespace {

using REDudazuzOridare::MeshDeformer;
using REDudazuzOridare::MeshMorpher;

// Hangs small meshes below a bare car, sends hits through the car's VehicleCollision and compares
// the resulting vertices with values worked out by hand. The deformer adds dents to its own copy
// of the mesh, while the morpher turns a hit into lost hit points and blends between two shapes.
// Piece builds the car and the mesh holder, and Morpher adds the wrecked shape on top of that. The
// last test needs no scene: it runs the two mesh jobs on plain vectors.
class MeshDeformation : public GameTest {
 protected:
  // A piece below a bare car, carrying `mesh`.
  engine::GameObject& Piece(const std::shared_ptr<engine::Mesh>& mesh, const Vector3& position = {0, 0, 0},
                            const engine::Quaternion& rotation = engine::kQuaternionIdentity) {
    // Each call makes a new car and overwrites car_, so a test that calls this in a loop has to
    // destroy the previous car itself.
    car_ = MakeBareCar({0, 0, 0}, 0, false);
    auto& o = engine::GameObject::Create(engine::GameObjectDef{.name = "Piece",
                                                               .parent = &car_.object->transform(),
                                                               .localPosition = position,
                                                               .localRotation = rotation});
    o.AddComponent<engine::MeshFilter>().SetSharedMesh(mesh);
    return o;
  }
  // A morpher as level data creates it: its wrecked mesh is set before it wakes.
  MeshMorpher& Morpher(const std::vector<Vector3>& intact, const std::vector<Vector3>& wrecked,
                       const std::string& name = "part") {
    engine::GameObject& piece = Piece(MeshOf(name, intact));
    // While the piece is inactive, adding the component does not wake it; activating it below
    // does, with the wrecked mesh already in place.
    piece.SetActive(false);
    auto& morpher = piece.AddComponent<MeshMorpher>();
    morpher.m_MorphMesh = {"", MeshOf(name + "_wrecked", wrecked)};
    piece.SetActive(true);
    return morpher;
  }
  BareCar car_;
};

TEST_F(MeshDeformation, ADentMovesTheContactPointByForceTimesFrameTimeAndHalfThatOneRadiusAway) {
  constexpr float r = 0.5f;
  auto shared = MeshOf("panel", {{0, 0, 0}, {r, 0, 0}, {3 * r, 0, 0}, {0, 0, 0.25f}});
  // The piece is rolled 90 degrees about z: the world's up is its local +x ... and sits 5 units to the side.
  engine::GameObject& piece = Piece(shared, {5, 0, 0}, engine::Euler(0, 0, 90));
  auto& deformer = piece.AddComponent<MeshDeformer>();
  car_.car->deformSetup = DeformSetup(r, 2, 1);
  // The dent is scaled by the frame time, so one frame has to run first to make it greater than
  // zero.
  rt().Frames(1);
  const float dt = engine::Time::deltaTime();
  ASSERT_GT(dt, 0);
  const Vector3 contact = piece.transform().TransformPoint({0, 0, 0});
  const Vector3 localNormal = piece.transform().InverseTransformDirection({0, 1, 0});
  car_.car->VehicleCollision(contact, {0, 1, 0}, 3);
  const auto& v = deformer.m_Mesh->vertices();
  const float atPoint = 2 * 3 * dt;
  // The share of a dent is 1 / ((distance / r)² + 1). At the contact point that is the full 2 * 3
  // * dt, at distance r it is a half, and at 3r it is 1 / (9 + 1), a tenth.
  EXPECT_NEAR(engine::Distance(v[0], localNormal * atPoint), 0, 1e-5f);
  EXPECT_NEAR(engine::Distance(v[1], Vector3(r, 0, 0) + localNormal * (atPoint / 2)), 0, 1e-5f);
  EXPECT_NEAR(engine::Distance(v[2], Vector3(3 * r, 0, 0) + localNormal * (atPoint / 10)), 0, 1e-5f);
  EXPECT_EQ(shared->vertices()[0], Vector3(0, 0, 0)) << "the shared mesh stays intact";

  car_.car->VehicleCollision(contact, {0, 1, 0}, 3);  // dents add up, from where the vertex now is
  // The first vertex now lies atPoint away from the unchanged contact point, so the second hit
  // moves it a little less. With a frame time of 0.02, atPoint is 0.12 and moved is 0.24, so the
  // second step is 0.12 / 1.0576, about 0.1135, and the sum about 0.2335.
  const float moved = atPoint / r;
  EXPECT_NEAR(engine::Dot(deformer.m_Mesh->vertices()[0], localNormal),
              atPoint + atPoint / (moved * moved + 1), 1e-5f);

  deformer.Restore();
  EXPECT_EQ(deformer.m_Mesh->vertices(), shared->vertices());
  EXPECT_EQ(deformer.m_Mesh->normals().size(), 4u) << "normals recalculated";
}

TEST_F(MeshDeformation, ABadDentRadiusIsRefusedAndTheMeshKept) {
  engine::GameObject& piece = Piece(MeshOf("panel", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}));
  auto& deformer = piece.AddComponent<MeshDeformer>();
  // With radius 0 the ratio of distance to radius has no value, so the hit must be dropped as a
  // whole, however large its force.
  car_.car->deformSetup = DeformSetup(0, 1, 1);
  const auto before = deformer.m_Mesh->vertices();
  car_.car->VehicleCollision({0, 0, 0}, {0, 1, 0}, 100);
  EXPECT_EQ(deformer.m_Mesh->vertices(), before);
  EXPECT_TRUE(rt().console.Contains("is not positive"));
}

TEST_F(MeshDeformation, AMorphStepsTowardsTheWreckedShapeByForce) {
  const std::vector<Vector3> intact{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  const std::vector<Vector3> wrecked{{0, -1, 0}, {1, 1, 0}, {0, 0, -3}};
  struct Case {
    float startHP, force, expectedHP;
  };
  // The rows pin the steps and their edges: above 30 all hit points go, 16 to 30 cost 0.5, 10 and
  // 15 cost 0.25, 5 costs 0.05 and 2.5 costs nothing. From 0.3 a force of 20 would give -0.2,
  // which is held at 0.
  const Case cases[] = {{1, 31, 0},    {1, 30.5f, 0}, {1, 30, 0.5f}, {1, 10, 0.75f},  {1, 15, 0.75f},
                        {1, 5, 0.95f}, {1, 2.5f, 1},  {0.3f, 20, 0}, {0.9f, 16, 0.4f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.startHP << " force " << c.force);
    MeshMorpher& morpher = Morpher(intact, wrecked, "door");
    morpher.currentHP = c.startHP;
    car_.car->VehicleCollision({0, 0, 0}, {0, 1, 0}, c.force);
    EXPECT_NEAR(morpher.currentHP, c.expectedHP, 1e-6f);
    // The blend follows the total damage: at 0.75 hit points t is 0.25, and the third vertex has z
    // = 1 + (-3 - 1) * 0.25 = 0. As currentHP was set without touching the mesh, this holds only
    // if a hit rebuilds from the intact shape instead of adding to the current one.
    const float t = 1 - morpher.currentHP;
    const auto& v = morpher.m_Mesh->vertices();
    for (std::size_t i = 0; i < intact.size(); ++i)
      EXPECT_EQ(v[i], intact[i] + (wrecked[i] - intact[i]) * t) << i;
    // Destroying the car takes its child piece along, so the next case starts with a single car
    // and morpher.
    engine::DestroyImmediate(*car_.object);
  }
}

TEST_F(MeshDeformation, RestoresRebuildFromTheIntactShape) {
  const std::vector<Vector3> intact{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  MeshMorpher& morpher = Morpher(intact, {{0, -1, 0}, {2, 0, 0}, {0, 0, 3}}, "hood");
  morpher.DoDamage(31);
  EXPECT_EQ(morpher.m_Mesh->vertices(), morpher.m_MorphMesh->vertices())
      << "fully wrecked is the wrecked shape";
  morpher.DoDamage(12);
  EXPECT_EQ(morpher.currentHP, 0) << "never below 0";
  morpher.TotalRestore();
  EXPECT_EQ(morpher.currentHP, 1);
  EXPECT_EQ(morpher.m_Mesh->vertices(), intact);
  // The wrecked shape reached (2, 0, 3), so these bounds show that a restore recalculates them
  // too.
  EXPECT_EQ(morpher.m_Mesh->bounds().max(), Vector3(1, 0, 1));
  morpher.currentHP = 0.9f;
  // 0.9 + 0.3 would be 1.2; the result is capped at 1.
  morpher.Restore(0.3f);
  EXPECT_EQ(morpher.currentHP, 1);
}

TEST_F(MeshDeformation, AWreckedShapeOfAnotherVertexCountIsReportedAndNeverApplied) {
  MeshMorpher& morpher =
      Morpher({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 1, 1}}, "bumper");
  // The errors are read before any hit, so the mismatch of 3 against 4 vertices has to be reported
  // when the morpher wakes.
  const auto errors = rt().console.Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Piece vertex count not equal");
  EXPECT_EQ(errors[1], morpher.m_Mesh->name() + ":3, bumper_wrecked:4");
  EXPECT_FALSE(morpher.CanMorph());
  const auto before = morpher.m_Mesh->vertices();
  car_.car->VehicleCollision({0, 0, 0}, {0, 1, 0}, 100);
  EXPECT_EQ(morpher.m_Mesh->vertices(), before);
}

TEST_F(MeshDeformation, AMorpherWithoutAWreckedShapeSaysSoOnEveryHit) {
  auto& piece = Piece(MeshOf("roof", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}));
  piece.AddComponent<MeshMorpher>();
  car_.car->VehicleCollision({0, 0, 0}, {0, 1, 0}, 50);
  car_.car->VehicleCollision({0, 0, 0}, {0, 1, 0}, 50);
  const auto errors = rt().console.Errors();
  // Two hits give exactly two errors: the message is repeated per hit, and waking without a
  // wrecked shape adds none.
  EXPECT_EQ(errors, (std::vector<std::string>(2, "Not assigned morhp mesh in Piece")));
}

TEST_F(MeshDeformation, SmallMorphedPiecesGiveTheirMeshToTheirConvexCollider) {
  // These counts lie on either side of the limit: 255 vertices make the collider convex and give
  // it the morpher's mesh, 256 leave it alone.
  for (int count : {255, 256}) {
    SCOPED_TRACE(count);
    std::vector<Vector3> vertices(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
      vertices[static_cast<std::size_t>(i)] = {float(i % 7), float(i / 7), float(i % 3)};
    auto& piece = Piece(MeshOf("part", vertices));
    auto& collider = piece.AddComponent<engine::MeshCollider>();
    collider.SetEnabled(false);
    auto& morpher = piece.AddComponent<MeshMorpher>();
    EXPECT_EQ(collider.convex(), count < 256);
    EXPECT_EQ(collider.sharedMesh() == morpher.m_Mesh, count < 256);
    engine::DestroyImmediate(*car_.object);
  }
}

TEST_F(MeshDeformation, APieceWithoutACarAboveItStaysInert) {
  auto& o = engine::GameObject::Create("Loose");
  o.AddComponent<engine::MeshFilter>().SetSharedMesh(MeshOf("m", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}));
  // With no car above, neither component takes a mesh, and the restores below must cope with that
  // null.
  auto& deformer = o.AddComponent<MeshDeformer>();
  auto& morpher = o.AddComponent<MeshMorpher>();
  EXPECT_EQ(deformer.m_Mesh, nullptr);
  EXPECT_EQ(morpher.m_Mesh, nullptr);
  deformer.Restore();
  morpher.TotalRestore();
  EXPECT_FALSE(rt().console.HasErrors());
}

TEST(MeshJobs, TheParallelStepsEqualAPlainLoopOverEveryVertex) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-2, 2);
  std::vector<Vector3> source(20011), wrecked(source.size());
  for (auto& v : source) v = {u(rng), u(rng), u(rng)};
  for (auto& v : wrecked) v = {u(rng), u(rng), u(rng)};

  std::vector<Vector3> parallel = source, serial = source;
  REDudazuzOridare::DeformMeshJob dent{parallel, {0.3f, -0.2f, 1}, {0, 0, -1}, 40, 0.45f, 0.02f};
  dent.Run();
  // Only the target changes; the other values of the dent stay, so both passes do the same sums.
  // Exact equality also shows that the order in which vertices are handled has no effect.
  dent.vertices = serial;
  for (std::size_t i = 0; i < serial.size(); ++i) dent.Execute(i);
  EXPECT_EQ(parallel, serial);

  // The dent changed both vectors, so both start again from the source.
  parallel = serial = source;
  REDudazuzOridare::MorphMeshJob morph;
  morph.source_vertices = parallel;
  morph.destination_vertices = wrecked;
  morph.amount = 0.3f;
  morph.Run();
  morph.source_vertices = serial;
  for (std::size_t i = 0; i < serial.size(); ++i) morph.Execute(i);
  EXPECT_EQ(parallel, serial);

  // The recalculation's form: filled from the intact shape, with the bounds of the result.
  std::vector<Vector3> filled(source.size());
  // Here the intact shape comes in as an argument and the output starts as zeros, so an equal
  // result proves that Run reads the argument and not the old contents of its target.
  morph.source_vertices = filled;
  const engine::Bounds bounds = morph.Run(source);
  EXPECT_EQ(filled, serial);
  Vector3 lo = serial[0], hi = serial[0];
  for (const Vector3& v : serial) lo = glm::min(lo, v), hi = glm::max(hi, v);
  EXPECT_EQ(bounds, engine::Bounds::FromMinMax(lo, hi));
}

}  // namespace
}  // namespace game_test
