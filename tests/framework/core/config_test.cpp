// Configuration nodes read by key, live updates from patches, loading and the stored patch.
#include "FrameworkTestSupport.h"

#include "engine/core/Application.h"
#include "engine/core/Settings.h"
#include "framework/core/Config.h"
#include "framework/core/ConfigTools.h"
#include "framework/core/Core.h"
#include "framework/core/CryptographyUtility.h"
#include "framework/core/Exceptions.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

// The numbers matter: a field described without a name table is read from the number, so "mode": 2
// becomes Safe.
enum class Mode { Off = 0, Fast = 1, Safe = 2 };
// Used for namedMode only. Text outside this table, such as "Turbo", is reported as an error.
constexpr std::pair<Mode, std::string_view> kModeNames[] = {
    {Mode::Off, "Off"}, {Mode::Fast, "Fast"}, {Mode::Safe, "Safe"}};

// The initial values stand in for whatever an element leaves out: {} in "rows" gives name "row"
// and weight 1.
struct Row {
  std::string name = "row";
  std::int32_t weight = 1;
  void Describe(Norvel::ConfigFields& f) {
    f.Field("name", name);
    f.Field("weight", weight);
  }
};

// A node with one field for each kind of value the tests read. The initial values are the defaults
// that tests expect for absent or rejected content, for example count 3, so changing one means
// changing those expectations too.
class TestNode final : public Norvel::ConfigNode {
 public:
  static constexpr std::string_view ConfigKey = "test";
  bool enabled = true;
  std::int32_t count = 3;
  std::uint32_t mask = 7;
  float ratio = 0.5f;
  std::string label = "default";
  Mode mode = Mode::Fast;
  Mode namedMode = Mode::Safe;
  std::vector<std::string> tags = {"a"};
  std::vector<Row> rows;
  Row main;
  // Not listed in Describe, so configuration content can't set it; it counts the calls to
  // OnContentExternallyUpdated.
  int updates = 0;

  void Describe(Norvel::ConfigFields& f) override {
    f.Field("enabled", enabled);
    f.Field("count", count);
    f.Field("mask", mask);
    f.Field("ratio", ratio);
    f.Field("label", label);
    f.Field("mode", mode);
    // The same enum as "mode", but with the name table passed along, so the content holds "Off"
    // rather than 0.
    f.Field("namedMode", namedMode, std::span<const std::pair<Mode, std::string_view>>(kModeNames));
    f.Field("tags", tags);
    f.Field("rows", rows);
    f.Field("main", main);
  }
  void OnContentExternallyUpdated() override { ++updates; }
};

class Config : public framework_test::FrameworkTest {};

TEST_F(Config, FieldsByKeyWithDefaultsWhenAbsent) {
  Norvel::Config config;
  // The mask 4000000000 is above the signed 32-bit maximum of 2147483647 and has to arrive
  // unchanged in the unsigned field. The ratio is written as the integer 2 and is accepted for a
  // float.
  config.LoadFromText(R"({"test": {"enabled": false, "count": -4, "mask": 4000000000, "ratio": 2,
      "label": "x", "mode": 2, "namedMode": "Off", "tags": ["p", "q"],
      "rows": [{"name": "r1", "weight": 5}, {}], "main": {"weight": 9}}})",
                      "test.json");
  auto n = config.GetConfigNode<TestNode>();
  EXPECT_FALSE(n->enabled);
  EXPECT_EQ(n->count, -4);
  EXPECT_EQ(n->mask, 4000000000u);
  EXPECT_FLOAT_EQ(n->ratio, 2.0f);
  EXPECT_EQ(n->label, "x");
  EXPECT_EQ(n->mode, Mode::Safe);
  EXPECT_EQ(n->namedMode, Mode::Off);
  EXPECT_EQ(n->tags, (std::vector<std::string>{"p", "q"}));
  ASSERT_EQ(n->rows.size(), 2u);
  EXPECT_EQ(n->rows[0].name, "r1");
  EXPECT_EQ(n->rows[0].weight, 5);
  // The second element is {}, so it still counts as a row but consists of defaults.
  EXPECT_EQ(n->rows[1].name, "row");
  EXPECT_EQ(n->main.weight, 9);
  EXPECT_EQ(n->main.name, "row");
  EXPECT_EQ(n->Key(), "test");
  EXPECT_TRUE(console().Errors().empty());

  // The key argument replaces ConfigKey. The text has no "other" section, which yields a usable
  // node with defaults and not a null pointer.
  auto absent = config.GetConfigNode<TestNode>("other");
  EXPECT_TRUE(absent->enabled);
  EXPECT_EQ(absent->label, "default");
}

TEST_F(Config, WrongTypesAreReportedWithFileAndKeyAndKeepDefaults) {
  // The value is raw JSON put into the text unchanged, so strings carry their own quotes. The key
  // is the path expected in the report, with [i] for array elements.
  struct Case {
    const char* member;
    const char* value;
    const char* key;
  };
  // Covers range as well as type: 3000000000 is a whole number but exceeds the signed 32-bit
  // maximum, and -1 does not fit the unsigned mask. For nested content the path leads to the
  // innermost wrong value, as in test/rows[0]/weight.
  const Case cases[] = {
      {"enabled", "\"yes\"", "test/enabled"},
      {"count", "1.5", "test/count"},
      {"count", "3000000000", "test/count"},
      {"mask", "-1", "test/mask"},
      {"ratio", "\"fast\"", "test/ratio"},
      {"label", "12", "test/label"},
      {"namedMode", "\"Turbo\"", "test/namedMode"},
      {"tags", "{}", "test/tags"},
      {"tags", "[1]", "test/tags[0]"},
      {"rows", "[{\"weight\": \"heavy\"}]", "test/rows[0]/weight"},
      {"main", "[]", "test/main"},
  };
  for (const auto& c : cases) {
    // Without this, errors of earlier cases would add to the count checked below.
    console().Clear();
    Norvel::Config config;
    // For the second case this builds {"test": {"count": 1.5}}.
    config.LoadFromText(std::string(R"({"test": {")") + c.member + "\": " + c.value + "}}",
                        "Core/config.json");
    auto n = config.GetConfigNode<TestNode>();
    // Stops the test when there is no error, since the next line reads element 0.
    ASSERT_EQ(console().Errors().size(), 1u) << c.member << " " << c.value;
    const std::string error = console().Errors()[0];
    // A search with rfind from position 0 can match only at the start, so this is a prefix check
    // on file name and key path.
    EXPECT_EQ(error.rfind(std::string("Core/config.json: key '") + c.key + "'", 0), 0u) << error;
    EXPECT_TRUE(n->enabled && n->count == 3 && n->mask == 7 && n->label == "default" && n->main.weight == 1)
        << c.member;
  }
  console().Clear();
  Norvel::Config config;
  config.LoadFromText(R"({"test": {"enabled": "yes"}})", "Core/config.json");
  config.GetConfigNode<TestNode>();
  // The loop checks prefixes only; the full wording, including the quoted value and the advice, is
  // pinned here once.
  EXPECT_EQ(console().Errors(),
            std::vector<std::string>{
                "Core/config.json: key 'test/enabled': expected true or false, got \"yes\". The "
                "default value is used; fix the value in the file."});
}

TEST_F(Config, TextThatIsNotAConfigurationLeavesDefaults) {
  // An object that is cut off, a valid array where an object is required, empty text, and 400
  // opening brackets, which nest deeply and never close.
  const std::string texts[] = {"{\"test\": {\"enabled\": false", "[1, 2]", "", std::string(400, '[')};
  for (const std::string& text : texts) {
    console().Clear();
    Norvel::Config config;
    EXPECT_FALSE(config.LoadFromText(text, "broken.json"));
    EXPECT_EQ(console().Errors().size(), 1u) << text;
    EXPECT_EQ(console().Errors()[0].rfind("broken.json: ", 0), 0u) << console().Errors()[0];
    // A failed load leaves the Config usable: nodes can still be requested, and the false from the
    // first text does not leak in.
    EXPECT_TRUE(config.GetConfigNode<TestNode>()->enabled);
  }
}

TEST_F(Config, NodesAreCachedWhileHeldAndFollowPatches) {
  Norvel::Config config;
  config.LoadFromText(R"({"test": {"count": 1, "label": "base"}, "else": {"x": 1}})", "base.json");
  // Holding this pointer keeps the node in the cache; the steps below rely on patches changing
  // this very object.
  auto node = config.GetConfigNode<TestNode>();
  EXPECT_EQ(config.GetConfigNode<TestNode>(), node);
  int raised = 0;
  node->UpdatedExternally.Add([&] { ++raised; });

  // Another key changes: this node is left alone.
  config.ApplyPatch(R"({"else": {"x": 2}})", "p1");
  EXPECT_EQ(raised, 0);

  nlohmann::json counter;
  // A null in a patch removes the key, so label falls back past "base" to the member's default.
  // The counter patch receives what is needed to undo this.
  ASSERT_TRUE(
      config.ApplyPatch(R"({"test": {"count": 2, "label": null, "rows": [{"name": "n"}]}})", "p2", &counter));
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(node->updates, 1);
  EXPECT_EQ(node->count, 2);
  EXPECT_EQ(node->label, "default");  // removed by the patch: back to the default
  ASSERT_EQ(node->rows.size(), 1u);

  // The same content again raises nothing.
  config.ApplyPatch(R"({"test": {"count": 2}})", "p3");
  EXPECT_EQ(raised, 1);

  // The counter patch restores the previous content.
  config.ApplyPatchJson(counter, "undo");
  // Undoing counts as an outside change too, so the event fires a second time.
  EXPECT_EQ(raised, 2);
  EXPECT_EQ(node->count, 1);
  EXPECT_EQ(node->label, "base");
  // The base text had no "rows", so the undo has to remove the key that the patch added.
  EXPECT_TRUE(node->rows.empty());

  // A wrong type from a patch names the patch.
  console().Clear();
  config.ApplyPatch(R"({"test": {"count": "many"}})", "remote patch 7");
  ASSERT_EQ(console().Errors().size(), 1u);
  EXPECT_EQ(console().Errors()[0].rfind("remote patch 7: key 'test/count'", 0), 0u);
  // The value falls back to the member default 3, not to the 1 that the node held before the
  // patch.
  EXPECT_EQ(node->count, 3);

  // Released: the next request reads a new node.
  std::weak_ptr<TestNode> held = node;
  // Marks the old object. If the cache returned it again, the count below would be 99; a new node
  // reads the content, where "many" is still rejected, and gets 3.
  node->count = 99;
  node.reset();
  // The Config holds no owning reference, so releasing the last outside pointer destroys the node.
  EXPECT_TRUE(held.expired());
  EXPECT_EQ(config.GetConfigNode<TestNode>()->count, 3);
  // A patch, like a base text, must have an object at its root.
  EXPECT_FALSE(config.ApplyPatch("[1]", "bad patch"));
}

// Records each version passed to UpgradeVersion, so tests can tell whether and from where an
// upgrade ran.
class UpgradingNode final : public Norvel::VersionedConfigNode {
 public:
  static constexpr std::string_view ConfigKey = "upgrading";
  std::string url = "https://example.invalid/new";
  std::vector<std::int32_t> upgradedFrom;
  std::int32_t CurrentVersion() const override { return 2; }
  void UpgradeVersion(std::int32_t from) override {
    upgradedFrom.push_back(from);
    // The suffix lands on the url already read from the content: "old" becomes "old?upgraded".
    // That shows fields are filled before the upgrade runs.
    if (from < 2) url += "?upgraded";
  }
  void Describe(Norvel::ConfigFields& f) override { f.Field("url", url); }
};

TEST_F(Config, VersionedNodesUpgradeOldContentOnly) {
  Norvel::Config config;
  config.LoadFromText(
      R"({"upgrading": {"version": 1, "url": "old"}, "current": {"version": 2, "url": "now"}})", "v.json");
  auto old = config.GetConfigNode<UpgradingNode>();
  EXPECT_EQ(old->upgradedFrom, std::vector<std::int32_t>{1});
  EXPECT_EQ(old->url, "old?upgraded");
  // The node carries the current version after upgrading, no longer the 1 from the content.
  EXPECT_EQ(old->version, 2);
  EXPECT_TRUE(config.GetConfigNode<UpgradingNode>("current")->upgradedFrom.empty());
  // Absent content has no version to upgrade from; the defaults count as current.
  EXPECT_TRUE(config.GetConfigNode<UpgradingNode>("absent")->upgradedFrom.empty());
}

// Runs on its own temporary data folder, so tests can rewrite or delete the base configuration.
class ConfigFiles : public framework_test::FrameworkTest {
 protected:
  void SetUp() override {
    data = std::make_unique<test_support::TempDir>("sandbash-config");
    // Must come before Start, which loads the configuration from this folder. The base fixture's
    // SetUp is not called, as it would start a runtime on the default folder.
    WriteBase(R"({"test": {"count": 10}})");
    Start(data->path());
  }
  void TearDown() override {
    FrameworkTest::TearDown();
    Norvel::ConfigTools::ResetForTests();
    // The folder goes last, after the runtime that was started on it.
    data.reset();
  }
  void WriteBase(std::string_view text) { data->Write("StreamingAssets/Core/config.json", text); }
  fs::path Persistent(std::string_view name) { return engine::Application::persistentDataPath() / name; }
  // Keeps no reference after returning, so unless a test holds the node itself, each call reads
  // the current content anew.
  std::int32_t Count() { return Norvel::Core::Config().GetConfigNode<TestNode>()->count; }

  std::unique_ptr<test_support::TempDir> data;
};

TEST_F(ConfigFiles, StreamingAssetsFirstThenTheResource) {
  // The two sources hold different counts, 10 and 20, so the result tells which one was loaded.
  data->Write("Resources/Core/config.json", R"({"test": {"count": 20}})");
  Norvel::ConfigTools::LoadConfig(true);
  EXPECT_EQ(Count(), 10);
  // The hash covers the exact base text, so even a change of spacing gives another value.
  EXPECT_EQ(Norvel::ConfigTools::CurrentConfigHash(),
            Norvel::Utility::CryptographyUtility::MD5(R"({"test": {"count": 10}})"));

  Norvel::ConfigTools::SetUseStreamingAssets(false);
  Norvel::ConfigTools::LoadConfig(true);
  EXPECT_EQ(Count(), 20);
  // Switched back on so that the next load falls back because the file is missing, not because of
  // the switch.
  Norvel::ConfigTools::SetUseStreamingAssets(true);

  fs::remove(data->path() / "StreamingAssets/Core/config.json");
  Norvel::ConfigTools::LoadConfig(true);
  EXPECT_EQ(Count(), 20);

  fs::remove(data->path() / "Resources/Core/config.json");
  console().Clear();
  Norvel::ConfigTools::LoadConfig(true);
  // With neither source left, the load still completes and nodes give their default.
  EXPECT_EQ(Count(), 3);
  EXPECT_TRUE(console().Contains("Local config not found"));
}

TEST_F(ConfigFiles, StoredPatchAppliesOnlyWhileTheBaseIsUnchanged) {
  // The second argument decides whether the patch is stored for later starts. The patchId goes to
  // the settings and is kept out of the configuration content, as checked below.
  ASSERT_TRUE(Norvel::ConfigTools::ApplyPatch(R"({"patchId": "p-42", "test": {"count": 11}})", true));
  EXPECT_EQ(Count(), 11);
  EXPECT_TRUE(fs::exists(Persistent("lastPatch.json")));
  EXPECT_TRUE(fs::exists(Persistent("lastCounterPatch.json")));
  EXPECT_EQ(engine::Settings::GetString("Core_LastPatchId"), "p-42");
  EXPECT_FALSE(Norvel::Core::Config().HasKey("patchId"));

  Relaunch();
  // The base file still says 10; the 11 comes from the stored patch being applied again.
  EXPECT_EQ(Count(), 11);

  // A new base text: the stored patch was made for the old one and is dropped.
  WriteBase(R"({"test": {"count": 12}})");
  Relaunch();
  EXPECT_EQ(Count(), 12);
  // Dropping the patch clears both files and both settings, so no half of the pair can be picked
  // up later.
  EXPECT_FALSE(fs::exists(Persistent("lastPatch.json")));
  EXPECT_FALSE(fs::exists(Persistent("lastCounterPatch.json")));
  EXPECT_FALSE(engine::Settings::HasKey("Core_PatchedConfigHash"));
  EXPECT_FALSE(engine::Settings::HasKey("Core_LastPatchId"));

  // A patch for this run only is gone at the next start.
  ASSERT_TRUE(Norvel::ConfigTools::ApplyPatch(R"({"test": {"count": 13}})", false));
  EXPECT_EQ(Count(), 13);
  Relaunch();
  EXPECT_EQ(Count(), 12);
}

TEST_F(ConfigFiles, TemporariesOfKilledPatchWritersAreRemovedAtTheNextStart) {
  ASSERT_TRUE(Norvel::ConfigTools::ApplyPatch(R"({"test": {"count": 11}})", true));
  // A child that ends at once gives the pid of a writer that no longer runs.
  const pid_t dead = ::fork();
  // Unlike exit, _exit skips the exit handlers and stream flushing that the child inherited from
  // the test process.
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  // By now the child has been waited for; before that, its pid would still exist as a zombie. The
  // name consists of the target file, the writer's pid and a number, for example
  // lastPatch.json.tmp-4321-3.
  const std::string gone = "lastPatch.json.tmp-" + std::to_string(dead) + "-3";
  const std::string goneCounter = "lastCounterPatch.json.tmp-" + std::to_string(dead) + "-4";
  // Carries the pid of this running process, so it stands for a write still in progress and must
  // survive the cleanup.
  const std::string live = "lastPatch.json.tmp-" + std::to_string(::getpid()) + "-5";
  // Each stream is a temporary that closes at the end of the statement, so the files are complete
  // before the relaunch.
  for (const auto& name : {gone, goneCounter, live}) std::ofstream(Persistent(name)) << "{\"test\": ";
  Relaunch();
  EXPECT_EQ(Count(), 11) << "the stored patch itself is kept";
  EXPECT_FALSE(fs::exists(Persistent(gone)));
  EXPECT_FALSE(fs::exists(Persistent(goneCounter)));
  EXPECT_TRUE(fs::exists(Persistent(live)));
}

TEST_F(ConfigFiles, RevertingTheStoredPatch) {
  // Held throughout, so the checks below show the same object following both the patch and its
  // removal.
  auto node = Norvel::Core::Config().GetConfigNode<TestNode>();
  ASSERT_TRUE(Norvel::ConfigTools::ApplyPatch(R"({"test": {"count": 14, "label": "patched"}})", true));
  EXPECT_EQ(node->count, 14);
  EXPECT_TRUE(Norvel::ConfigTools::RevertStoredPatch());
  EXPECT_EQ(node->count, 10);
  // The base text has no label, so reverting leads to the member default.
  EXPECT_EQ(node->label, "default");
  EXPECT_FALSE(fs::exists(Persistent("lastPatch.json")));
}

TEST_F(ConfigFiles, BrokenStoredPatchIsReportedAndIgnored) {
  ASSERT_TRUE(Norvel::ConfigTools::ApplyPatch(R"({"test": {"count": 15}})", true));
  // Overwrites the stored patch with cut-off JSON while the base stays unchanged, so the patch is
  // still considered at the next start and fails in parsing.
  std::ofstream(Persistent("lastPatch.json")) << "{\"test\": ";
  console().Clear();
  Relaunch();
  EXPECT_EQ(Count(), 10);
  ASSERT_EQ(console().Errors().size(), 1u);
  EXPECT_NE(console().Errors()[0].find("lastPatch.json: not valid JSON"), std::string::npos)
      << console().Errors()[0];
}

TEST_F(ConfigFiles, BrokenBaseFileRunsOnDefaults) {
  // The comma before the closing brace makes this invalid JSON.
  WriteBase("{\"test\": {\"count\": 1,}}");
  console().Clear();
  Relaunch();
  // The default 3, not 1: nothing is taken from the readable part of a broken file.
  EXPECT_EQ(Count(), 3);
  ASSERT_FALSE(console().Errors().empty());
  EXPECT_NE(console().Errors()[0].find("StreamingAssets/Core/config.json: not valid JSON"),
            std::string::npos);
}

TEST_F(ConfigFiles, ExceptionPolicyFollowsTheDiagnosticsNode) {
  EXPECT_FALSE(Norvel::Exceptions::ThrowExceptions());
  // The policy follows a patch at once, without a relaunch.
  Norvel::ConfigTools::ApplyPatch(R"({"diagnostics": {"throwExceptions": true}})", false);
  EXPECT_TRUE(Norvel::Exceptions::ThrowExceptions());
  EXPECT_THROW(Norvel::Exceptions::Raise(Norvel::InvalidOperationException("no")),
               Norvel::InvalidOperationException);
  Norvel::ConfigTools::ApplyPatch(R"({"diagnostics": {"throwExceptions": false}})", false);
  EXPECT_FALSE(Norvel::Exceptions::ThrowExceptions());
  console().Clear();
  // With throwing off, Raise logs the message and returns, so callers continue after it. The
  // argument name is placed into the message.
  Norvel::Exceptions::Raise(Norvel::ArgumentNullException("callback"));
  EXPECT_EQ(console().Errors(), std::vector<std::string>{"Value cannot be null. (Parameter 'callback')"});
}

}  // namespace
