// Scene and template files: loading order, references, instances, refusal of bad files, round trips.
#include "support/TestRuntime.h"

#include "engine/core/Assets.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Transform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace engine;
using Json = nlohmann::json;
using test_support::TempDir;
using test_support::TestRuntime;

// Loads scene and template files from a temporary data folder and checks the live objects, the
// lifecycle calls and the error texts that result. The fixture registers the test types and writes
// the files, then hands the folder to a runtime; tests load through SceneManager and look objects
// up with GameObject::Find. Components derived from SceneLogged append their calls to this shared
// log. TakeLog returns the log and empties it, so a test has to call it before the step it wants
// to observe, or earlier calls turn up in its comparison.
std::vector<std::string> gLog;

class SceneLogged : public Component {
 public:
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void OnDestroy() override { Note("OnDestroy"); }

 private:
  // Entries carry the object's name and not the component type, so an object with two logged
  // components yields the same entry twice. The name is read at the time of the call: an instance
  // renamed by the scene logs as "BotCar", which shows that the new name is set before Awake.
  void Note(const char* what) { gLog.push_back(gameObject().name() + "." + what); }
};

class SceneProbe : public SceneLogged {
 public:
  int level = 0;
  static void Reflect(TypeBuilder<SceneProbe>& t) {
    // The declared base is Component although the C++ base is SceneLogged, which has no fields of
    // its own to register.
    t.Base<Component>();
    t.Field("level", &SceneProbe::level);
  }
};

struct SceneSetup : DataAsset {
  // The default differs from the 1.5 in setups/grippy.json, so reading 1.5 proves that the file
  // was used.
  float grip = 1;
  static void Reflect(TypeBuilder<SceneSetup>& t) { t.Field("grip", &SceneSetup::grip); }
};

// Has a field for each kind of value a file can name: a number, an object, a component, a
// transform, a list of components, an asset and a template. The loader has to pick the target by
// the field's type, because the JSON holds a plain string for each of the references.
class SceneVehicle : public SceneLogged {
 public:
  // The default 50, the template's 100, the player's 75 and the bot's 60 all differ, so a value
  // tells which source it came from.
  float hp = 50;
  WeakRef<GameObject> body;
  WeakRef<SceneVehicle> rival;
  WeakRef<Transform> spawn;
  std::vector<WeakRef<SceneProbe>> probes;
  AssetRef<SceneSetup> setup;
  TemplateRef spare;
  static void Reflect(TypeBuilder<SceneVehicle>& t) {
    t.Base<Component>();
    t.Field("hp", &SceneVehicle::hp);
    t.Field("body", &SceneVehicle::body);
    t.Field("rival", &SceneVehicle::rival);
    t.Field("spawn", &SceneVehicle::spawn);
    t.Field("probes", &SceneVehicle::probes);
    t.Field("setup", &SceneVehicle::setup);
    t.Field("spare", &SceneVehicle::spare);
  }
};

// The root names its own child twice by the id "body": once for an object field and once for a
// list of SceneProbe, where the id has to lead to the component on that object. Both references
// must be remapped to the new child in each instance.
constexpr const char* kCarTemplate = R"({"template": {
  "name": "Car", "tag": "Bot",
  "components": [{"type": "SceneVehicle", "hp": 100, "body": "body", "probes": ["body"]}],
  "children": [{"id": "body", "name": "Body", "components": [{"type": "SceneProbe", "level": 1}]}]
}})";

// The player's rival "bot" stands further down in the file, so ids can only be resolved once all
// objects are known. The bot refers back to "player" from its instance overrides. Root gives its
// layer by name and Spawn by number, and Hidden is both inactive and holds a disabled component.
constexpr const char* kGoodLevel = R"({"objects": [
  {"id": "root", "name": "Root", "layer": "Track", "children": [
    {"id": "player", "name": "Player", "tag": "Player",
     "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2]},
     "components": [
       {"type": "SceneVehicle", "id": "pv", "hp": 75, "rival": "bot", "spawn": "spawn", "setup": "setups/grippy",
        "spare": "templates/car", "probes": ["probeA", "hidden"]},
       {"type": "SceneProbe", "id": "probeA", "level": 2}
     ]},
    {"id": "hidden", "name": "Hidden", "active": false, "components": [{"type": "SceneProbe", "enabled": false}]},
    {"id": "spawn", "name": "Spawn", "layer": 9}
  ]},
  {"id": "bot", "instance": "templates/car", "name": "BotCar", "transform": {"position": [0, 0, 10]},
   "fields": {"SceneVehicle": {"rival": "player", "hp": 60}}}
]})";

class SceneTest : public ::testing::Test {
 protected:
  SceneTest() {
    auto& r = TypeRegistry::Get();
    r.RegisterComponent<SceneVehicle>("SceneVehicle");
    r.RegisterComponent<SceneProbe>("SceneProbe");
    r.RegisterAsset<SceneSetup>("SceneSetup");
    // Names layer 8 only. The ignored pair mixes that name with the bare number 9, so both
    // spellings have to be understood.
    data.Write("ProjectSettings/layers.json", R"({"layers": {"8": "Track"}, "ignoreCollisions": [["Track", 9]]})");
    data.Write("templates/car.json", kCarTemplate);
    data.Write("setups/grippy.json", R"({"type": "SceneSetup", "fields": {"grip": 1.5}})");
    data.Write("levels/good.json", kGoodLevel);
    data.Write("levels/current.json", R"({"objects": [{"name": "Current", "components": [{"type": "SceneProbe"}]}]})");
    rt = std::make_unique<TestRuntime>(test_support::TestRuntimeOptions{.dataDir = data.path()});
    // The log is a global that outlives a single test; without this, calls logged earlier would
    // count as the next test's.
    gLog.clear();
  }
  std::vector<std::string> TakeLog() { return std::exchange(gLog, {}); }

  // Declared before rt and therefore destroyed after it, so the folder object outlives the runtime
  // that was given its path.
  TempDir data;
  std::unique_ptr<TestRuntime> rt;
};

TEST_F(SceneTest, LoadingAwakesEverythingInSceneOrderBeforeAnyStart) {
  const SceneLoadResult r = SceneManager::LoadSceneNow("good");
  ASSERT_TRUE(r.ok) << r.Describe();
  EXPECT_EQ(Scene::Active().name(), "good");
  // Each component gets Awake and OnEnable as a pair before the next component's turn, and objects
  // follow the file from parent to child. Player appears twice for its two components; Root and
  // Spawn have none that log.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Player.Awake", "Player.OnEnable", "Player.Awake", "Player.OnEnable",
                                                 "BotCar.Awake", "BotCar.OnEnable", "Body.Awake", "Body.OnEnable"}))
      << "the inactive object gets nothing";
  // Start waits for the first frame. Four components were enabled, so four Start calls follow, in
  // the order of the Awake calls.
  rt->Frames(1);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"Player.Start", "Player.Start", "BotCar.Start", "Body.Start"}));
  EXPECT_EQ(Layers::NameToLayer("Track"), 8) << "the project's layer table is loaded";
  EXPECT_FALSE(Layers::GetCollision(8, 9));
}

TEST_F(SceneTest, ReferencesInstancesAndAssetsResolve) {
  ASSERT_TRUE(SceneManager::LoadSceneNow("good").ok);
  GameObject* player = GameObject::Find("Root/Player");
  GameObject* bot = GameObject::Find("BotCar");
  ASSERT_TRUE(player && bot);
  auto* pv = player->GetComponent<SceneVehicle>();
  auto* bv = bot->GetComponent<SceneVehicle>();
  ASSERT_TRUE(pv && bv);

  EXPECT_EQ(player->transform().parent()->gameObject().layer(), 8) << "layers by name, from the project's table";
  // A layer is not inherited: Root is on 8, but Player has no layer key and stays on 0.
  EXPECT_EQ(player->layer(), 0);
  EXPECT_EQ(player->tag(), "Player");
  EXPECT_NEAR(glm::distance(player->transform().localPosition(), Vector3(1, 2, 3)), 0, 1e-5);
  // Rotation is given in degrees: 90 about Y turns the forward axis from (0, 0, 1) to (1, 0, 0).
  // The tolerance allows for rounding in the quaternion.
  EXPECT_NEAR(glm::distance(player->transform().forward(), Vector3(1, 0, 0)), 0, 1e-5);
  EXPECT_EQ(player->transform().localScale(), Vector3(2, 2, 2));
  EXPECT_EQ(pv->hp, 75);

  EXPECT_EQ(pv->rival.Get(), bv) << "an object id for a component reference names that component";
  EXPECT_EQ(pv->spawn.Get(), &GameObject::Find("Spawn")->transform());
  ASSERT_EQ(pv->probes.size(), 2u);
  EXPECT_EQ(pv->probes[0].Get(), player->GetComponent<SceneProbe>());
  EXPECT_EQ(pv->probes[0]->level, 2);
  // The list element is the object id "hidden", which resolves to the SceneProbe on it.
  EXPECT_NE(pv->probes[1].Get(), nullptr) << "references may point at inactive objects";
  EXPECT_FALSE(pv->probes[1]->enabled());
  ASSERT_TRUE(pv->setup);
  EXPECT_EQ(pv->setup->grip, 1.5f);
  ASSERT_TRUE(pv->spare);
  EXPECT_EQ(pv->spare.Get()->name(), "Car");

  // The instance: the template's values, overridden where the scene says so, references remapped.
  EXPECT_EQ(bot->tag(), "Bot");
  // The scene's override replaces the template's 100 for this field only; the tag, which the scene
  // leaves alone, is still the template's.
  EXPECT_EQ(bv->hp, 60);
  // Ids inside the instance's fields are looked up among the scene's ids, here "player", and again
  // lead to the component of the wanted type.
  EXPECT_EQ(bv->rival.Get(), pv);
  GameObject* body = &bot->transform().GetChild(0).gameObject();
  EXPECT_EQ(body->name(), "Body");
  EXPECT_EQ(bv->body.Get(), body);
  ASSERT_EQ(bv->probes.size(), 1u);
  EXPECT_EQ(bv->probes[0].Get(), body->GetComponent<SceneProbe>());
  EXPECT_EQ(bot->transform().position(), Vector3(0, 0, 10));

  // The template's prototype is outside every scene: not found, not awoken, and a second instance is
  // a separate copy.
  EXPECT_EQ(GameObject::Find("Car"), nullptr);
  GameObject& again = Instantiate(*pv->spare.Get());
  EXPECT_NE(&again, bot);
  // The copy's reference has to lead to its own child. Pointing at the prototype's child would
  // pass a plain null check and still be wrong.
  EXPECT_EQ(again.GetComponent<SceneVehicle>()->body.Get(), &again.transform().GetChild(0).gameObject());
  // The scene's hp of 60 was applied to its instance and not to the shared prototype, so a fresh
  // copy starts from 100.
  EXPECT_EQ(again.GetComponent<SceneVehicle>()->hp, 100);
}

// Each case overwrites the same levels/bad.json and tries to load it while "current" is active.
// The load must fail with the expected text, and the active scene, its object and the lifecycle
// log must be as they were.
TEST_F(SceneTest, BadFilesAreRefusedWholeAndTheCurrentSceneStays) {
  // The fault sits in the template, so the message has to name the template's path and its object
  // 'B' rather than the scene that uses it.
  data.Write("templates/broken.json", R"({"template": {"name": "B", "components": [{"type": "SceneProbe", "level": "x"}]}})");
  data.Write("templates/self.json", R"({"template": {"instance": "templates/self"}})");
  std::string deep = R"({"name": "X"})";
  // Wraps the innermost object 70 times, which gives 71 nested objects and passes the limit of 64.
  for (int i = 0; i < 70; ++i) deep = R"({"name": "X", "children": [)" + deep + "]}";

  // One object under a root, so that messages show an object path.
  auto level = [](const std::string& object) { return R"({"objects": [{"name": "Root", "children": [)" + object + "]}]}"; };
  struct Case {
    const char* what;
    std::string text;
    std::string message;  // part of the described error
  };
  const std::vector<Case> cases = {
      {"bad JSON", "{\"objects\": [\n  {\"name\": \"A\",, }]}", "levels/bad.json: invalid JSON at line 2, column 16"},
      {"number too large for any type", "114E7646371",
       "levels/bad.json: line 1, column 1: the number 114E7646371 is too large for any number type"},
      {"a field's number too large for any type",
       level(R"({"name": "Car", "components": [{"type": "SceneVehicle", "hp": -1e400}]})"),
       "levels/bad.json: object 'Root/Car', field 'SceneVehicle.hp': line 1, column 106: the number -1e400 is "
       "too large"},
      {"wrong type", level(R"({"name": "Car", "components": [{"type": "SceneVehicle", "hp": "fast"}]})"),
       "levels/bad.json: object 'Root/Car', field 'SceneVehicle.hp': expected a number, got \"fast\""},
      {"unknown type", level(R"({"name": "Car", "components": [{"type": "Nope"}]})"),
       "object 'Root/Car', field 'components[0]': unknown component type 'Nope'"},
      {"unknown field", level(R"({"name": "Car", "components": [{"type": "SceneVehicle", "hpp": 1}]})"),
       "field 'SceneVehicle.hpp': unknown field 'hpp' of SceneVehicle (its fields: enabled, hp, body"},
      {"unknown object key", level(R"({"name": "Car", "colour": 1})"), "field 'colour': unknown key 'colour' of an object"},
      {"dangling reference", level(R"({"name": "Car", "components": [{"type": "SceneVehicle", "rival": "ghost"}]})"),
       "field 'SceneVehicle.rival': no object or component has the id 'ghost' in this file"},
      {"wrong-type reference",
       level(R"({"name": "Car", "components": [{"type": "SceneVehicle", "rival": "p"}, {"type": "SceneProbe", "id": "p"}]})"),
       "field 'SceneVehicle.rival': 'p' is a SceneProbe, expected a SceneVehicle"},
      {"object without the component",
       level(R"({"id": "plain", "name": "Plain"}, {"name": "Car", "components": [{"type": "SceneVehicle", "rival": "plain"}]})"),
       "the object 'plain' has no SceneVehicle component"},
      {"component for an object reference",
       level(R"({"name": "Car", "components": [{"type": "SceneVehicle", "id": "v", "body": "v"}]})"),
       "'v' is a SceneVehicle, expected an object"},
      {"duplicate id", level(R"({"id": "a", "name": "A"}, {"id": "a", "name": "B"})"), "object 'Root/B', field 'id': the id 'a' is used twice"},
      {"unknown layer", level(R"({"name": "Car", "layer": "Trak"})"), "field 'layer': unknown layer \"Trak\""},
      {"layer out of range", level(R"({"name": "Car", "layer": 32})"), "layer 32 does not exist"},
      {"transform as a component", level(R"({"name": "Car", "components": [{"type": "Transform"}]})"),
       "given by the object's \"transform\" key"},
      {"bad transform", level(R"({"name": "Car", "transform": {"position": [1, 2]}})"),
       "field 'transform.position': expected [x, y, z]"},
      {"missing template", level(R"({"instance": "templates/none"})"), "field 'instance': template 'templates/none' could not be loaded: no such file"},
      {"broken template", level(R"({"instance": "templates/broken"})"),
       "templates/broken.json: object 'B', field 'SceneProbe.level': expected a whole number, got \"x\""},
      {"template including itself", level(R"({"instance": "templates/self"})"), "contains an instance of itself"},
      {"instance field of a missing component", level(R"({"instance": "templates/car", "fields": {"SceneProbe": {"level": 1}}})"),
       "has no SceneProbe on its root object"},
      {"missing asset", level(R"({"name": "Car", "components": [{"type": "SceneVehicle", "setup": "setups/none"}]})"),
       "field 'SceneVehicle.setup': asset 'setups/none' could not be loaded"},
      {"objects not a list", R"({"objects": 5})", "field 'objects': expected a list of objects, got 5"},
      {"not a scene", R"([1, 2])", "expected a scene"},
      {"too deep", R"({"objects": [)" + deep + "]}", "nested deeper than 64 levels"},
  };
  ASSERT_TRUE(SceneManager::LoadSceneNow("current").ok);
  GameObject* current = GameObject::Find("Current");
  ASSERT_NE(current, nullptr);
  // Lets Current's Start run, so that its Awake, OnEnable and Start all leave the log in the next
  // step and each case begins with an empty one.
  rt->Frames(1);
  TakeLog();
  for (const Case& c : cases) {
    data.Write("levels/bad.json", c.text);
    const SceneLoadResult r = SceneManager::LoadSceneNow("bad");
    // The checks in this loop do not abort, so one failing case does not hide the ones after it;
    // the case's name is added to tell them apart.
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_NE(r.Describe().find(c.message), std::string::npos) << c.what << ":\n" << r.Describe();
    // Comparing addresses shows that the object itself survived, and not that a new one with the
    // same name took its place.
    EXPECT_EQ(GameObject::Find("Current"), current) << c.what;
    EXPECT_EQ(Scene::Active().name(), "current") << c.what;
    EXPECT_EQ(TakeLog(), std::vector<std::string>{}) << c.what << ": nothing of a refused file is awoken or destroyed";
  }

  // Every error of a file is listed, not only the first.
  data.Write("levels/bad.json", level(R"({"name": "Car", "layer": "Trak", "components": [{"type": "Nope"}, {"type": "SceneVehicle", "hp": true}]})"));
  // The three are the layer "Trak", the type "Nope" and hp given as true. The last one shows that
  // reading goes on to the next component after an unknown type.
  EXPECT_EQ(SceneManager::LoadSceneNow("bad").errors.size(), 3u);
  EXPECT_FALSE(SceneManager::LoadSceneNow("missing").ok);
  EXPECT_NE(SceneManager::LoadSceneNow("missing").Describe().find("levels/missing.json: no such scene file"), std::string::npos);
  // A deferred load of a bad file keeps the scene too, and says why.
  SceneManager::LoadScene("bad");
  // LoadScene returns no result to look at here; the load happens within the frame and its errors
  // go to the console. The file still holds the text with three errors from above, hence the
  // message about 'Nope'.
  rt->Frames(1);
  EXPECT_EQ(GameObject::Find("Current"), current);
  EXPECT_TRUE(rt->console.Contains("unknown component type 'Nope'"));
}

TEST_F(SceneTest, WrittenScenesReadBackTheSame) {
  ASSERT_TRUE(SceneManager::LoadSceneNow("good").ok);
  // Taken before the second load, which replaces the active scene. The text form written below
  // goes through the file, and the scene read from it must give the same JSON.
  const Json first = SceneLoader::Write(Scene::Active());
  data.Write("levels/again.json", SceneLoader::WriteText(Scene::Active()));
  const SceneLoadResult r = SceneManager::LoadSceneNow("again");
  ASSERT_TRUE(r.ok) << r.Describe();
  EXPECT_EQ(SceneLoader::Write(Scene::Active()), first);

  // Spot checks on the re-read scene: references, inactive flags and instance values survived.
  auto* pv = GameObject::Find("Root/Player")->GetComponent<SceneVehicle>();
  auto* bot = GameObject::Find("BotCar");
  ASSERT_TRUE(pv && bot);
  EXPECT_EQ(pv->rival.Get(), bot->GetComponent<SceneVehicle>());
  EXPECT_EQ(pv->spawn.Get(), &GameObject::Find("Spawn")->transform());
  EXPECT_EQ(bot->GetComponent<SceneVehicle>()->body.Get(), &bot->transform().GetChild(0).gameObject());
  EXPECT_EQ(pv->setup.path(), "setups/grippy");
  EXPECT_EQ(pv->probes.size(), 2u);
  // The hidden object is reached through the player's reference. Its inactive flag and its
  // component's disabled flag are separate values, and both have to come back.
  EXPECT_FALSE(pv->probes[1]->gameObject().activeSelf());
  EXPECT_FALSE(pv->probes[1]->enabled());
}

TEST_F(SceneTest, ValidatingReadsWithoutTouchingTheScene) {
  ASSERT_TRUE(SceneManager::LoadSceneNow("current").ok);
  TakeLog();
  // Player is absent below although the file is valid: validation reports on the file without
  // putting its objects into the scene.
  EXPECT_TRUE(SceneManager::Validate("good").ok);
  data.Write("levels/bad.json", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})");
  EXPECT_FALSE(SceneManager::Validate("bad").ok);
  EXPECT_NE(GameObject::Find("Current"), nullptr);
  EXPECT_EQ(GameObject::Find("Player"), nullptr);
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(SceneTest, UnloadingDestroysTheOldSceneBeforeTheNewOneAwakes) {
  ASSERT_TRUE(SceneManager::LoadSceneNow("current").ok);
  TakeLog();
  ASSERT_TRUE(SceneManager::LoadSceneNow("good").ok);
  const auto log = TakeLog();
  // Guards the two index accesses below.
  ASSERT_GE(log.size(), 2u);
  // No frame has run since Current was loaded, so it was awoken but not started; it gets its
  // OnDestroy all the same.
  EXPECT_EQ(log[0], "Current.OnDestroy");
  EXPECT_EQ(log[1], "Player.Awake");
  EXPECT_EQ(GameObject::Find("Current"), nullptr);
}

}  // namespace
