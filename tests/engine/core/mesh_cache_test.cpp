// Meshes kept in their compact form between starts: used while they match their JSON, ignored (and
// written again) when the JSON changed or the cache file is damaged.
#include "support/TempDir.h"
#include "support/TestRuntime.h"

#include "engine/core/Assets.h"
#include "engine/core/Mesh.h"
#include "engine/core/Reflection.h"
#include "engine/core/Runtime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using namespace engine;

constexpr const char* kTriangle = R"({"type": "Mesh", "fields": {"name": "tri",
  "vertices": [[0, 0, 0], [1, 0, 0], [0, 0, 1]], "normals": [[0, 1, 0], [0, 1, 0], [0, 1, 0]],
  "triangles": [0, 2, 1]}})";
constexpr const char* kQuad = R"({"type": "Mesh", "fields": {"name": "quad",
  "vertices": [[0, 0, 0], [2, 0, 0], [0, 0, 2], [2, 0, 2]], "uv": [[0, 0], [1, 0], [0, 1], [1, 1]],
  "triangles": [0, 2, 1, 1, 2, 3]}})";

class MeshCacheTest : public ::testing::Test {
 protected:
  MeshCacheTest() { TypeRegistry::Get().RegisterAsset<Mesh>("Mesh"); }

  // Loads the mesh in a fresh runtime (the in-memory asset cache starts empty) sharing the folders.
  struct Loaded {
    std::shared_ptr<Mesh> mesh;
    std::string error;
  };
  Loaded Load() {
    test_support::ConsoleCapture console;
    Runtime rt(RuntimeDef{.dataDir = data.path(), .persistentDir = persistent.path()});
    Loaded out;
    out.mesh = AssetDatabase::Load<Mesh>("meshes/piece", out.error).shared();
    EXPECT_FALSE(console.HasErrors()) << console.Errors().front();
    return out;
  }
  std::filesystem::path CacheFile() const { return persistent / "Cache" / "meshes" / "meshes" / "piece.mesh"; }
  std::string Cache() const { return persistent.Read(CacheFile().lexically_relative(persistent.path())); }
  void SetCache(const std::string& bytes) const {
    persistent.Write(CacheFile().lexically_relative(persistent.path()), bytes);
  }

  test_support::TempDir data{"meshcache-data"};
  test_support::TempDir persistent{"meshcache-home"};
};

TEST_F(MeshCacheTest, TheCompactFormIsUsedWhileItMatchesItsJson) {
  data.Write("meshes/piece.json", kTriangle);
  const Loaded first = Load();
  ASSERT_TRUE(first.mesh) << first.error;
  const std::string written = Cache();
  ASSERT_FALSE(written.empty()) << "the first load keeps the compact form";

  // A cache stamped for this JSON is what the next start reads: swap in another mesh under the same stamp.
  std::uint64_t stamp = 0;
  std::memcpy(&stamp, written.data() + 12, sizeof stamp);  // after the magic and the byte-order mark
  Mesh other("other");
  other.SetVertices(std::vector<Vector3>{{5, 5, 5}, {6, 5, 5}, {5, 6, 5}});
  other.SetTriangles(std::vector<std::int32_t>{0, 1, 2});
  SetCache(other.ToCompact(stamp));
  const Loaded cached = Load();
  ASSERT_TRUE(cached.mesh);
  EXPECT_EQ(cached.mesh->name(), "other");
  EXPECT_EQ(cached.mesh->path(), "meshes/piece");

  // The real cache gives back exactly what the JSON gave.
  SetCache(written);
  const Loaded again = Load();
  ASSERT_TRUE(again.mesh);
  EXPECT_EQ(again.mesh->name(), first.mesh->name());
  EXPECT_EQ(again.mesh->vertices(), first.mesh->vertices());
  EXPECT_EQ(again.mesh->normals(), first.mesh->normals());
  EXPECT_EQ(again.mesh->uv(), first.mesh->uv());
  EXPECT_EQ(again.mesh->triangles(), first.mesh->triangles());
}

TEST_F(MeshCacheTest, AStaleOrDamagedCacheIsIgnoredAndWrittenAgain) {
  data.Write("meshes/piece.json", kTriangle);
  ASSERT_TRUE(Load().mesh);
  const std::string good = Cache();
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> damage;
  };
  const Case cases[] = {
      {"cut short", [](const std::string& s) { return s.substr(0, s.size() / 2); }},
      {"empty", [](const std::string&) { return std::string(); }},
      {"a flipped byte", [](std::string s) { s[s.size() / 2] ^= 0x10; return s; }},
      {"another format", [](std::string s) { s[6] = '9'; return s; }},
      {"garbage", [](const std::string& s) { return std::string(s.size(), 'x'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetCache(c.damage(good));
    const Loaded loaded = Load();
    ASSERT_TRUE(loaded.mesh) << loaded.error;
    EXPECT_EQ(loaded.mesh->name(), "tri");
    EXPECT_EQ(loaded.mesh->vertexCount(), 3);
    EXPECT_EQ(Cache(), good) << "written again from the JSON";
  }
  // The JSON changed: the old compact form is not used, the new one replaces it.
  data.Write("meshes/piece.json", kQuad);
  const Loaded changed = Load();
  ASSERT_TRUE(changed.mesh);
  EXPECT_EQ(changed.mesh->name(), "quad");
  EXPECT_EQ(changed.mesh->uv().size(), 4u);
  EXPECT_NE(Cache(), good);
  EXPECT_EQ(Load().mesh->triangles(), changed.mesh->triangles());
}

TEST_F(MeshCacheTest, BadJsonIsRefusedAsBeforeAndLeavesNoCache) {
  data.Write("meshes/piece.json", R"({"type": "Mesh", "fields": {"vertices": "none"}})");
  test_support::ConsoleCapture console;
  {
    Runtime rt(RuntimeDef{.dataDir = data.path(), .persistentDir = persistent.path()});
    std::string error;
    EXPECT_FALSE(AssetDatabase::Load<Mesh>("meshes/piece", error));
    EXPECT_NE(error.find("Mesh.vertices"), std::string::npos) << error;
  }
  EXPECT_FALSE(std::filesystem::exists(CacheFile()));
}

}  // namespace
