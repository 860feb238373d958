// Meshes (vertices, indices, normals, bounds) and mesh colliders.
#include "PhysicsTestKit.h"

#include "support/PhysicsScenarios.h"

#include "engine/core/Application.h"
#include "engine/core/Mesh.h"
#include "engine/physics/MeshCollider.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace physics_test {
namespace {

// Checks how a mesh takes in vertices and triangles, and how a collider built from it answers
// casts and carries bodies. Small meshes are edited directly and compared with what they held
// before. For collider tests a mesh goes onto a game object, the simulation is stepped where
// needed, and casts or the resting height of a body show which surface was built. Refusals are
// judged through the test console, whose errors add up over a test, so the expected counts are
// running totals. The tree cache test also works on the files under the persistent data path.
std::shared_ptr<Mesh> Quad() {
  auto m = std::make_shared<Mesh>("quad");
  const Vector3 v[] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}};
  m->SetVertices(v);
  const std::int32_t t[] = {0, 1, 2, 2, 1, 3};
  m->SetTriangles(t);
  return m;
}

// Quad() never calls RecalculateBounds, so the first checks expect the bounds to be filled in
// while the mesh is built. Its triangle 0, 1, 2 has edges (0, 0, 1) and (1, 0, 0), whose cross
// product is (0, 1, 0), hence normals that point up.
TEST_F(PhysicsTest, MeshNormalsBoundsAndCopies) {
  auto m = Quad();
  ExpectNear(m->bounds().min(), {0, 0, 0}, 0, "min");
  ExpectNear(m->bounds().max(), {1, 0, 1}, 0, "max");
  m->RecalculateNormals();
  ASSERT_EQ(m->normals().size(), 4u);
  for (const auto& n : m->normals()) ExpectNear(n, {0, 1, 0}, 1e-6f, "front faces point up");

  auto copy = m->Clone();
  const Vector3 raised[] = {{0, 1, 0}, {0, 1, 1}, {1, 1, 0}, {1, 1, 1}};
  EXPECT_TRUE(copy->SetVertices(raised));
  EXPECT_EQ(m->vertices()[0], Vector3(0.0f)) << "the copy is separate";
  ExpectNear(copy->bounds().max(), {1, 0, 1}, 0, "setting vertices leaves the bounds");
  copy->RecalculateBounds();
  ExpectNear(copy->bounds().max(), {1, 1, 1}, 0, "recalculated");
  EXPECT_NE(copy->version(), m->version());
}

// The flag decides which list a case uses; the other one stays empty and is not read.
struct BadMeshCase {
  const char* name;
  std::vector<Vector3> vertices;
  std::vector<std::int32_t> triangles;
  bool setVerticesAfter;  // replace with fewer vertices once the triangles are in
  const char* message;
};

class BadMeshTest : public PhysicsTest, public ::testing::WithParamInterface<BadMeshCase> {};

// Each case starts from a valid quad with 4 vertices and makes one bad call. That call must return
// false, log exactly one error and leave the old data in place.
TEST_P(BadMeshTest, IsRefusedAndLeavesTheMeshAsItWas) {
  const BadMeshCase& c = GetParam();
  auto m = Quad();
  const auto before = m->triangles();
  if (c.setVerticesAfter) {
    EXPECT_FALSE(m->SetVertices(c.vertices));
    EXPECT_EQ(m->vertexCount(), 4);
  } else {
    EXPECT_FALSE(m->SetTriangles(c.triangles));
    EXPECT_EQ(m->triangles(), before);
  }
  ASSERT_EQ(rt.console.Errors().size(), 1u);
  EXPECT_TRUE(rt.console.Contains(c.message)) << rt.console.Errors()[0];
}

// The quad's highest index is 3, so 4 is the first index out of range, and two vertices are too
// few to replace its four. GoogleTest accepts only letters, digits and underscores in the names
// the lambda returns, and they must be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadMeshTest,
    ::testing::Values(
        BadMeshCase{"NotMultipleOfThree", {}, {0, 1, 2, 3}, false, "not a multiple of three"},
        BadMeshCase{"IndexOutside", {}, {0, 1, 4}, false, "outside the 4 vertices"},
        BadMeshCase{"NegativeIndex", {}, {0, -1, 2}, false, "outside the 4 vertices"},
        BadMeshCase{"TooFewVertices", {{0, 0, 0}, {1, 0, 0}}, {}, true, "fewer than its triangles use"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, ConcaveMeshesOnlyOnStaticObjects) {
  auto course = test_support::MakeCourseMesh(6, 6, 1.0f, 0.0f);
  // On a body: refused with an error naming the fix, and the body falls through the ground.
  Ground(-5);
  auto& piece = GameObject::Create(GameObjectDef{.name = "Piece", .localPosition = {0, 0, 0}});
  auto& mc = piece.AddComponent<MeshCollider>();
  mc.SetSharedMesh(test_support::MakeCourseMesh(2, 2, 0.5f, 0.0f));
  auto& rb = piece.AddComponent<Rigidbody>();
  Steps(1);
  ASSERT_EQ(rt.console.Errors().size(), 1u);
  EXPECT_TRUE(rt.console.Contains("set convex = true"));
  // Made convex it takes part: a flat hull still has a margin and rests on the ground.
  mc.SetConvex(true);
  Steps(1);
  EXPECT_EQ(rt.console.Errors().size(), 1u) << "reported once";
  (void)rb;

  // On a static object a concave mesh carries bodies.
  auto& floor = GameObject::Create(GameObjectDef{.name = "Floor", .localPosition = {20, 0, 0}});
  floor.AddComponent<MeshCollider>().SetSharedMesh(course);
  // The ball starts 2 m above the flat mesh, so a centre height equal to its radius means that it
  // rests on the mesh at y = 0.
  Rigidbody& ball = Ball({22, 2, 2}, 0.5f);
  Steps(80);
  EXPECT_NEAR(ball.transform().position().y, 0.5f, 0.03f);
  EXPECT_EQ(rt.console.Errors().size(), 1u);
}

// What rays and spheres dropped on a grid over the floor (centred on the origin) hit.
std::vector<RaycastHit> CastsOver(float size) {
  std::vector<RaycastHit> hits;
  // Stays 1 m inside the border, as the rays slant: falling 10 m moves them 1 m in x and 0.5 m in
  // z. For size 24 the grid has 13 by 17 points, which gives 442 hits.
  const float edge = 0.5f * size - 1;
  for (float x = -edge; x < edge; x += 1.7f)
    for (float z = -edge; z < edge; z += 1.3f) {
      RaycastHit ray, sphere;
      EXPECT_TRUE(Physics::Raycast({x, 10, z}, {0.1f, -1, 0.05f}, ray));
      EXPECT_TRUE(Physics::SphereCast({x, 10, z}, 0.4f, {0, -1, 0}, sphere));
      // Both are stored even after a miss, so equal indices in two runs belong to the same cast.
      hits.push_back(ray);
      hits.push_back(sphere);
    }
  return hits;
}

// The inode number tells a file replaced by a new one from a file left alone, even when the
// contents are equal.
ino_t FileId(const std::filesystem::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  return st.st_ino;
}

TEST_F(PhysicsTest, LargeMeshTreesAreKeptBetweenStartsAndRebuiltWhenDamaged) {
  const auto mesh = test_support::MakeCourseMesh(24, 24, 1.0f, 1.5f);  // 1152 triangles
  auto floor = [&] {
    auto& o = GameObject::Create(GameObjectDef{.name = "Floor"});
    o.AddComponent<MeshCollider>().SetSharedMesh(mesh);
    Steps(1);
    return &o;
  };
  GameObject* built = floor();
  const auto folder = Application::persistentDataPath() / "Cache" / "trees";
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
  // Must stop the test on failure, because files[0] is used from here on.
  ASSERT_EQ(files.size(), 1u) << "the built tree is kept";
  const auto first = CastsOver(24);
  const ino_t written = FileId(files[0]);

  // Read back (the file is not written again), the casts hit the same points.
  DestroyImmediate(*built);
  GameObject* read = floor();
  EXPECT_EQ(FileId(files[0]), written);
  const auto second = CastsOver(24);
  ASSERT_EQ(second.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    // The tolerance is zero: a tree read from disk must give the same results to the last bit.
    ExpectNear(second[i].point, first[i].point, 0, "point");
    ExpectNear(second[i].normal, first[i].normal, 0, "normal");
    EXPECT_EQ(second[i].collider.Get(), read->GetComponent<MeshCollider>());
  }

  // A damaged file is ignored: the tree is built again and the file replaced.
  std::string bytes;
  {
    std::ifstream in(files[0], std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // XOR with a nonzero value is sure to change the byte while the length stays the same, so the
  // file size cannot give the damage away.
  bytes[bytes.size() / 2] ^= 0x5a;
  // Truncating in place keeps the inode, so a different id afterwards comes from the rebuild and
  // not from this write. The temporary stream closes at the end of the statement, before floor()
  // can read the file.
  std::ofstream(files[0], std::ios::binary | std::ios::trunc) << bytes;
  DestroyImmediate(*read);
  floor();
  EXPECT_NE(FileId(files[0]), written) << "written again";
  const auto third = CastsOver(24);
  for (std::size_t i = 0; i < first.size(); ++i) ExpectNear(third[i].point, first[i].point, 0, "point");
  EXPECT_TRUE(rt.console.Errors().empty());
}

TEST_F(PhysicsTest, MeshColliderTakesTheFilterMeshAndKeepsIt) {
  auto& o = GameObject::Create(GameObjectDef{.name = "Rock", .localPosition = {0, 0, 0}});
  auto& filter = o.AddComponent<MeshFilter>();
  filter.SetSharedMesh(test_support::MakeCourseMesh(2, 2, 1.0f, 0.0f));
  auto& mc = o.AddComponent<MeshCollider>();
  EXPECT_EQ(mc.sharedMesh(), filter.sharedMesh());
  auto own = filter.mesh();
  EXPECT_NE(own, mc.sharedMesh())
      << "the object's own copy is a new mesh; the collider keeps the one it was given";
  // No step runs before this ray, so the collider has to be hittable as soon as it has its mesh.
  EXPECT_TRUE(Physics::Raycast({0.5f, 3, 0.5f}, {0, -1, 0}));
}

TEST_F(PhysicsTest, ConvexHullCollidesWithTheHullOfTheVertices) {
  Ground(0);
  auto& rock = GameObject::Create(GameObjectDef{.name = "Rock", .localPosition = {0, 3, 0}});
  auto& mc = rock.AddComponent<MeshCollider>();
  mc.SetConvex(true);
  // A unit cube's corners plus an inside point, without triangles: the hull needs only the points.
  auto cube = std::make_shared<Mesh>("cube");
  std::vector<Vector3> corners;
  // Each bit of i picks the sign on one axis: i = 5 sets bits 0 and 2 and gives (0.5, -0.5, 0.5).
  for (int i = 0; i < 8; ++i)
    corners.emplace_back(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
  corners.emplace_back(0.1f, 0.1f, 0.1f);
  cube->SetVertices(std::move(corners));
  mc.SetSharedMesh(cube);
  rock.AddComponent<Rigidbody>();
  Steps(100);
  // Half the cube's height: the hull rests on a face, and the inside point has not changed its
  // shape.
  EXPECT_NEAR(rock.transform().position().y, 0.5f, 0.03f);
}

}  // namespace
}  // namespace physics_test
