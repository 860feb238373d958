// Physics components and meshes come from level files like every other component.
#include "PhysicsTestKit.h"

#include "support/TempDir.h"

#include "engine/core/Scene.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/MeshCollider.h"

namespace physics_test {
namespace {

// Writes level and mesh files into a temporary folder, points a test runtime at it and loads the
// levels by name. The physics types and the physics system are registered after the runtime exists
// and before the load, since the loader has to know the component types named in the files. One
// level must arrive with its field values intact and then simulate; the other has a wrong field
// and must leave nothing behind.
test_support::TestRuntimeOptions OwnData(const test_support::TempDir& dir) {
  auto o = FiftyFps();
  o.dataDir = dir.path();
  return o;
}

class SceneFileTest : public ::testing::Test {
 protected:
  SceneFileTest() {
    // Wound so that the front faces point up, the side on which the ball lands. The level refers
    // to this mesh by its path without the extension.
    data.Write("meshes/floor.json", R"({"type": "Mesh", "fields": {
      "vertices": [[-5, 0, -5], [-5, 0, 5], [5, 0, -5], [5, 0, 5]], "triangles": [0, 1, 2, 2, 1, 3]}})");
    data.Write("levels/drop.json", R"({"objects": [
      {"name": "Floor", "components": [{"type": "MeshCollider", "sharedMesh": "meshes/floor"}]},
      {"name": "Ball", "transform": {"position": [0, 3, 0]}, "components": [
        {"type": "Rigidbody", "mass": 2, "drag": 0.5, "interpolation": "Interpolate"},
        {"type": "SphereCollider", "radius": 0.25}]},
      {"name": "Gate", "transform": {"position": [3, 0, 0]}, "components": [
        {"type": "Rigidbody", "isKinematic": true, "constraints": "FreezeAll"},
        {"type": "BoxCollider", "isTrigger": true, "center": [0, 1, 0], "size": [1, 2, 1]},
        {"type": "CapsuleCollider", "radius": 0.2, "height": 3, "direction": 2}]}]})");
    // The radius is text where a number is needed, the one thing wrong with this level.
    data.Write("levels/bad.json", R"({"objects": [
      {"name": "Ball", "components": [{"type": "SphereCollider", "radius": "large"}]}]})");
  }
  // Declared in the fixture, so the folder outlives the runtime that each test creates in its own
  // body.
  test_support::TempDir data{"physics-scene"};
};

TEST_F(SceneFileTest, LevelsCarryBodiesCollidersAndMeshes) {
  test_support::TestRuntime rt(OwnData(data));
  RegisterPhysicsTypes();
  RegisterPhysics(rt.runtime());
  const SceneLoadResult result = SceneManager::LoadSceneNow("drop");
  ASSERT_TRUE(result.ok) << result.Describe();

  GameObject* ball = GameObject::Find("Ball");
  GameObject* gate = GameObject::Find("Gate");
  // Checked before use, as the lines below dereference both pointers.
  ASSERT_TRUE(ball && gate);
  auto* rb = ball->GetComponent<Rigidbody>();
  EXPECT_FLOAT_EQ(rb->mass(), 2);
  EXPECT_FLOAT_EQ(rb->drag(), 0.5f);
  EXPECT_EQ(rb->interpolation(), RigidbodyInterpolation::Interpolate);
  auto* gateBody = gate->GetComponent<Rigidbody>();
  EXPECT_TRUE(gateBody->isKinematic());
  EXPECT_EQ(gateBody->constraints(), RigidbodyConstraints::FreezeAll);
  auto* capsule = gate->GetComponent<CapsuleCollider>();
  // The file gives the direction as the number 2, which must come out as the z axis.
  EXPECT_EQ(capsule->direction(), CapsuleCollider::kZ);
  EXPECT_TRUE(gate->GetComponent<BoxCollider>()->isTrigger());
  auto* floor = GameObject::Find("Floor")->GetComponent<MeshCollider>();
  ASSERT_TRUE(floor->sharedMesh());
  EXPECT_EQ(floor->sharedMesh()->triangleCount(), 2);

  // Loading may already have stepped, so steps are counted from here. A frame should bring one
  // step, and 99 of 100 leaves room for one that is not yet due.
  const auto before = PhysicsSystem::Current()->stepCount();
  rt.Frames(100);
  EXPECT_GE(PhysicsSystem::Current()->stepCount() - before, 99);
  // The ball's radius is 0.25, so that is its centre's height at rest.
  EXPECT_NEAR(ball->transform().position().y, 0.25f, 0.02f) << "rests on the mesh floor";
  EXPECT_FALSE(rt.console.HasErrors());
}

TEST_F(SceneFileTest, AFieldOfTheWrongTypeRefusesTheLevel) {
  test_support::TestRuntime rt(OwnData(data));
  RegisterPhysicsTypes();
  RegisterPhysics(rt.runtime());
  const SceneLoadResult result = SceneManager::LoadSceneNow("bad");
  ASSERT_FALSE(result.ok);
  EXPECT_NE(result.Describe().find("SphereCollider.radius"), std::string::npos) << result.Describe();
  // The ball itself is missing, not just its collider: the level is refused as a whole.
  EXPECT_EQ(GameObject::Find("Ball"), nullptr);
}

}  // namespace
}  // namespace physics_test
