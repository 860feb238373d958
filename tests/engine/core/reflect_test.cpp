// Field registration: reading each field type from JSON, the errors, defaults, copying and data assets.
#include "support/TestRuntime.h"

#include "engine/core/AnimationCurve.h"
#include "engine/core/Assets.h"
#include "engine/core/GameObject.h"
#include "engine/core/Instantiate.h"
#include "engine/core/Reflection.h"
#include "engine/core/SceneLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace refl {

// The enumerators count from 0, so the number 2 in JSON reads as Bot3, while 7 matches no entry
// and is refused.
enum class Bot { Bot1, Bot2, Bot3 };

struct Wheel {
  float radius = 0.3f;
  bool steer = false;
  // Names are registered in the order in which the unknown-field error is expected to list them:
  // "radius, steer". Reordering or renaming these calls changes that message and the JSON keys the
  // tests use.
  static void Reflect(engine::TypeBuilder<Wheel>& t) {
    t.Field("radius", &Wheel::radius);
    t.Field("steer", &Wheel::steer);
  }
};

struct Setup : engine::DataAsset {
  float mass = 1200;
  std::vector<float> gears{3.5f, 2.0f};
  // A reference to the same asset type lets one file chain to another. The asset test uses it both
  // for a valid chain, fast to slow, and for a file that points at itself.
  engine::AssetRef<Setup> next;
  static void Reflect(engine::TypeBuilder<Setup>& t) {
    t.Field("mass", &Setup::mass);
    t.Field("gears", &Setup::gears);
    t.Field("next", &Setup::next);
  }
};
// Has no fields, because it only serves as a valid registered asset whose type differs from the
// one being loaded.
struct OtherAsset : engine::DataAsset {
  static void Reflect(engine::TypeBuilder<OtherAsset>&) {}
};

class All : public engine::Component {
 public:
  bool flag = false;
  std::int32_t count = 0;
  float speed = 2.5f;
  double ratio = 0;
  std::string label = "none";
  engine::Vector2 offset{0, 0};
  engine::Vector3 dir{0, 0, 1};
  engine::Quaternion rot{1, 0, 0, 0};
  engine::Color tint;
  engine::LayerMask mask{1};
  Bot bot = Bot::Bot1;
  std::vector<Wheel> wheels;
  std::vector<bool> flags;
  engine::AnimationCurve curve;
  engine::AssetRef<Setup> setup;
  engine::WeakRef<engine::GameObject> target;
  static void Reflect(engine::TypeBuilder<All>& t) {
    // Brings in the fields of Component ahead of the ones below. The type test relies on this:
    // "enabled" must come first, and one base field plus the 16 registered here gives the 17 it
    // counts. A new field needs that number raised.
    t.Base<engine::Component>();
    t.Field("flag", &All::flag);
    t.Field("count", &All::count);
    t.Field("speed", &All::speed);
    t.Field("ratio", &All::ratio);
    t.Field("label", &All::label);
    t.Field("offset", &All::offset);
    t.Field("dir", &All::dir);
    t.Field("rot", &All::rot);
    t.Field("tint", &All::tint);
    t.Field("mask", &All::mask);
    t.Field("bot", &All::bot);
    t.Field("wheels", &All::wheels);
    t.Field("flags", &All::flags);
    t.Field("curve", &All::curve);
    t.Field("setup", &All::setup);
    t.Field("target", &All::target);
  }
};

}  // namespace refl

// Supplies the text for each enumerator, used when reading a name, when writing the value back and
// when listing the choices in an error. The entries stand in the order the message "one of: Bot1,
// Bot2, Bot3" expects.
template <>
struct engine::EnumTraits<refl::Bot> {
  static constexpr std::pair<refl::Bot, const char*> entries[] = {
      {refl::Bot::Bot1, "Bot1"}, {refl::Bot::Bot2, "Bot2"}, {refl::Bot::Bot3, "Bot3"}};
};

namespace {

using namespace engine;
using Json = nlohmann::json;
using test_support::TempDir;
using test_support::TestRuntime;

// Runs again for each test of the fixture and in the asset test, so it depends on repeated
// registration under the same name handing back the existing TypeInfo. The returned reference
// belongs to the registry, and the fixture keeps it without copying.
const TypeInfo& AllType() {
  auto& r = TypeRegistry::Get();
  r.RegisterRecord<refl::Wheel>("ReflWheel");
  r.RegisterAsset<refl::Setup>("ReflSetup");
  r.RegisterAsset<refl::OtherAsset>("ReflOther");
  return r.RegisterComponent<refl::All>("ReflAll");
}

class ReflectTest : public ::testing::Test {
 protected:
  ReflectTest() : info(AllType()) {}
  // Reads one field of a fresh instance from JSON text; returns the errors.
  std::vector<LoadError> Read(refl::All& into, const std::string& field, const std::string& json) {
    LoadContext ctx("t.json");
    const FieldInfo* f = info.FindField(field);
    // An ASSERT macro can't be used here, as it returns void from a function that returns a
    // vector. The expectation records the failure, and the early return then avoids calling
    // through a null pointer.
    EXPECT_NE(f, nullptr) << field;
    if (!f) return {};
    // Puts the field name at the start of the path in any error raised while it is alive. Reading
    // "wheels" can then report "wheels[1].radius", with the rest of the path added further down.
    reflection::FieldScope scope(ctx, field);
    // The pointer becomes a Component* before its type is erased, and Write and the copying test
    // do the same. A void* made straight from the All* would be a different address if the
    // Component part did not sit at offset zero, so all these calls must keep the same conversion.
    f->read(static_cast<void*>(static_cast<Component*>(&into)), Json::parse(json), ctx);
    return ctx.errors;
  }
  // The name must be a registered one, because the result of FindField is used without a null
  // check.
  Json Write(const refl::All& from, const std::string& field) {
    return info.FindField(field)->write(static_cast<const void*>(static_cast<const Component*>(&from)));
  }
  // Must stay declared before info. Members are initialised in declaration order, so the runtime
  // exists by the time AllType() runs, even though the constructor's initialiser list names only
  // info.
  TestRuntime rt;
  const TypeInfo& info;
};

TEST_F(ReflectTest, EveryFieldTypeReadsWhatFilesMayWrite) {
  struct Case {
    const char* field;
    const char* input;
    const char* written;  // the value as written back
  };
  // The pairs show where the written form differs from the input. A whole number given as 3.0 is
  // accepted for an int, and an enum given by number is written back by name. The two layer names
  // give 17, which is 1 + 16, so bits 0 and 4. A colour without alpha gets 1, and in the
  // eight-digit form the last pair is the alpha. Rotations go in and come out as three angles in
  // degrees.
  const Case cases[] = {
      {"flag", "true", "true"},
      {"count", "-3", "-3"},
      {"count", "3.0", "3"},
      {"speed", "2", "2.0"},
      {"ratio", "0.125", "0.125"},
      {"label", "\"abc\"", "\"abc\""},
      {"offset", "[1, 2]", "[1.0, 2.0]"},
      {"dir", "[1, 2, 3]", "[1.0, 2.0, 3.0]"},
      {"rot", "[0, 90, 0]", "[0.0, 90.0, 0.0]"},
      {"rot", "[30, 0, 0]", "[30.0, 0.0, 0.0]"},
      {"tint", "[0.5, 0.25, 1]", "[0.5, 0.25, 1.0, 1.0]"},
      {"tint", "\"#FF0000\"", "[1.0, 0.0, 0.0, 1.0]"},
      {"tint", "\"#00FF0000\"", "[0.0, 1.0, 0.0, 0.0]"},
      {"mask", "[\"Default\", \"Water\"]", "17"},
      {"mask", "4294967295", "4294967295"},
      {"bot", "\"Bot2\"", "\"Bot2\""},
      {"bot", "2", "\"Bot3\""},
      {"wheels", "[{\"radius\": 0.5}, {}]", "[{\"radius\": 0.5, \"steer\": false}, {\"radius\": 0.3, \"steer\": false}]"},
      {"flags", "[true, false, true]", "[true, false, true]"},
      {"curve", "[[0, 0], [1, 2]]", nullptr},  // B's own form; compared below
      {"setup", "null", "null"},
  };
  for (const Case& c : cases) {
    refl::All a;
    const auto errors = Read(a, c.field, c.input);
    EXPECT_TRUE(errors.empty()) << c.field << " " << c.input << ": " << (errors.empty() ? "" : errors[0].Describe());
    const Json written = Write(a, c.field);
    if (c.written) {
      const Json expected = Json::parse(c.written);
      // The decimals in the expected text choose this branch: "1.0" parses as a float, while "1"
      // would parse as an integer and fall through to the exact comparison. The tolerance is
      // needed because the angles pass through a quaternion, so 90 may come back slightly off.
      if (expected.is_array() && expected.size() > 0 && expected[0].is_number_float()) {
        ASSERT_EQ(written.size(), expected.size()) << c.field << " " << c.input;
        for (std::size_t i = 0; i < expected.size(); ++i)
          EXPECT_NEAR(written[i].get<double>(), expected[i].get<double>(), 1e-4) << c.field << " " << c.input;
      } else if (c.field == std::string("wheels")) {
        // The radius 0.3 is stored as a float, which is about 0.30000001 as a double, so comparing
        // the whole JSON value for equality would fail on the default radius.
        for (std::size_t i = 0; i < expected.size(); ++i) {
          EXPECT_NEAR(written[i]["radius"].get<double>(), expected[i]["radius"].get<double>(), 1e-6);
          EXPECT_EQ(written[i]["steer"], expected[i]["steer"]);
        }
      } else {
        EXPECT_EQ(written, expected) << c.field << " " << c.input;
      }
    }
  }
  // The loop only checked that this curve reads without errors, so its content is tested here
  // through behaviour: two keys, and the value 2 at time 1.
  refl::All a;
  Read(a, "curve", "[[0, 0], [1, 2]]");
  EXPECT_FLOAT_EQ(a.curve.Evaluate(1), 2);
  EXPECT_EQ(a.curve.length(), 2);
}

TEST_F(ReflectTest, WrongValuesAreRefusedWithTheirPlaceAndTheFieldKeepsItsValue) {
  struct Case {
    const char* field;
    const char* input;
    const char* message;  // part of the message
    const char* path;     // the field path of the error
  };
  // Each input contains exactly one fault, since the loop demands exactly one error. The range
  // cases lie past the limits of the type: 3000000000 is above the int maximum of 2147483647, and
  // 1e300 is far above the largest float, about 3.4e38. For a fault inside a list, the path names
  // the element and, for a record, its field too.
  const Case cases[] = {
      {"speed", "\"fast\"", "expected a number, got \"fast\"", "speed"},
      {"speed", "1e300", "out of range for a float", "speed"},
      {"count", "\"fast\"", "expected a whole number, got \"fast\"", "count"},
      {"count", "2.5", "expected a whole number, got 2.5", "count"},
      {"count", "3000000000", "out of range for an int", "count"},
      {"flag", "1", "expected true or false, got 1", "flag"},
      {"label", "5", "expected a text, got 5", "label"},
      {"dir", "[1, 2]", "expected [x, y, z], got a list", "dir"},
      {"dir", "{\"x\": 1}", "expected [x, y, z], got an object", "dir"},
      {"dir", "[1, \"a\", 3]", "element 1 is \"a\"", "dir"},
      {"rot", "[0, 0, 0, 1]", "Euler angles", "rot"},
      {"tint", "\"#GG0000\"", "expected a colour", "tint"},
      {"tint", "[1, 2]", "expected a colour", "tint"},
      {"mask", "[\"Default\", \"Nope\"]", "unknown layer \"Nope\"", "mask[1]"},
      {"mask", "-1", "expected a layer mask", "mask"},
      {"bot", "\"Bot9\"", "unknown value \"Bot9\" (one of: Bot1, Bot2, Bot3)", "bot"},
      {"bot", "7", "no member has the number 7", "bot"},
      {"wheels", "[{}, {\"radius\": \"x\"}]", "expected a number, got \"x\"", "wheels[1].radius"},
      {"wheels", "[{\"radiu\": 1}]", "unknown field 'radiu' of ReflWheel (its fields: radius, steer)", "wheels[0].radiu"},
      {"wheels", "{\"radius\": 1}", "expected a list, got an object", "wheels"},
      {"flags", "[true, 0]", "expected true or false, got 0", "flags[1]"},
      {"curve", "\"x\"", "", "curve"},
      {"setup", "7", "expected an asset path", "setup"},
      {"setup", "\"setups/none\"", "asset 'setups/none' could not be loaded", "setup"},
      {"target", "5", "expected the id of GameObject", "target"},
  };
  for (const Case& c : cases) {
    refl::All a;
    // Taken from the untouched instance before reading, so the comparison at the end of the loop
    // can tell whether a refused value was partly stored, as with the good first element of [1,
    // "a", 3].
    const Json before = Write(a, c.field);
    const auto errors = Read(a, c.field, c.input);
    ASSERT_EQ(errors.size(), 1u) << c.field << " " << c.input;
    EXPECT_NE(errors[0].message.find(c.message), std::string::npos)
        << c.field << " " << c.input << ": " << errors[0].message;
    EXPECT_EQ(errors[0].where.field, c.path) << c.input;
    EXPECT_EQ(errors[0].where.file, "t.json");
    // The two list fields are exempt, so this test does not fix what a list holds after one of its
    // elements has been refused.
    if (std::string(c.field) != "wheels" && std::string(c.field) != "flags") {
      EXPECT_EQ(Write(a, c.field), before) << "a refused value leaves the field as it was: " << c.field;
    }
  }
}

TEST_F(ReflectTest, TypeInformationComesFromTheRegistration) {
  // Defaults are the default-constructed instance's values; base fields come first.
  std::vector<std::string> names;
  for (const FieldInfo* f : info.AllFields()) names.push_back(f->name);
  EXPECT_EQ(names.front(), "enabled");
  EXPECT_EQ(names.size(), 17u);
  EXPECT_EQ(info.FindField("enabled")->defaultValue, Json(true));
  EXPECT_EQ(info.FindField("speed")->defaultValue, Json(2.5f));
  EXPECT_EQ(info.FindField("label")->defaultValue, Json("none"));
  EXPECT_EQ(info.FindField("bot")->defaultValue, Json("Bot1"));
  EXPECT_EQ(info.FindField("mask")->defaultValue, Json(1));

  struct Case {
    const char* field;
    const char* typeName;
  };
  // Composite names are built from the registered name, "ReflWheel", and not from the C++ name
  // Wheel.
  for (const Case& c : {Case{"wheels", "list<ReflWheel>"}, Case{"setup", "asset<ReflSetup>"},
                        Case{"target", "ref<GameObject>"}, Case{"count", "int"}, Case{"rot", "Quaternion"}})
    EXPECT_EQ(info.FindField(c.field)->typeName, c.typeName);

  auto& registry = TypeRegistry::Get();
  // Comparing addresses checks that lookup by name, by C++ type and by alias all lead to the one
  // TypeInfo, not to equal copies.
  EXPECT_EQ(registry.Find("ReflAll"), &info);
  EXPECT_EQ(registry.Find<refl::All>(), &info);
  // The relation runs one way, from derived to base: All is a Component, but the unrelated
  // Transform is not an All.
  EXPECT_TRUE(info.IsA(*registry.Find("Component")));
  EXPECT_FALSE(registry.Find("Transform")->IsA(info));
  registry.Alias("ReflAllFormer", "ReflAll");
  EXPECT_EQ(registry.Find("ReflAllFormer"), &info);
  // Registering again changes nothing; another type under a taken name is a programming error.
  EXPECT_EQ(&registry.RegisterComponent<refl::All>("ReflAll"), &info);
  EXPECT_THROW(registry.RegisterRecord<refl::Wheel>("ReflAll"), std::logic_error);
}

TEST_F(ReflectTest, CopyingIsDeep) {
  refl::All a;
  a.wheels = {refl::Wheel{1.5f, true}};
  a.label = "copied";
  a.curve = AnimationCurve::Linear(0, 0, 1, 3);
  refl::All b;
  CopyContext ctx;
  // AllFields includes the inherited ones, so the copy covers the Component part as well as the
  // fields of All.
  for (const FieldInfo* f : info.AllFields())
    f->copy(static_cast<const void*>(static_cast<const Component*>(&a)), static_cast<void*>(static_cast<Component*>(&b)),
            ctx);
  // Changing the source after the copy is what proves depth. If b shared the list's storage, it
  // would now show 9 instead of 1.5.
  a.wheels[0].radius = 9;
  EXPECT_FLOAT_EQ(b.wheels.at(0).radius, 1.5f);
  EXPECT_TRUE(b.wheels[0].steer);
  EXPECT_EQ(b.label, "copied");
  EXPECT_EQ(b.curve, a.curve);
}

TEST(ReflectAssets, DataAssetsLoadOnceAndRefuseBadFiles) {
  // Declared before the runtime, so it is destroyed after it and the data folder outlasts the
  // runtime that reads from it.
  TempDir data;
  // The reference is written with its extension here and without it in loop.json. Both forms are
  // accepted, and path() later reports the form without it.
  data.Write("setups/fast.json", R"({"type": "ReflSetup", "fields": {"mass": 900, "next": "setups/slow.json"}})");
  data.Write("setups/slow.json", R"({"type": "ReflSetup", "fields": {"gears": [4, 3, 2]}})");
  data.Write("setups/loop.json", R"({"type": "ReflSetup", "fields": {"next": "setups/loop"}})");
  data.Write("setups/other.json", R"({"type": "ReflOther"})");
  data.Write("setups/badfield.json", R"({"type": "ReflSetup", "fields": {"mas": 1}})");
  data.Write("setups/badtype.json", R"({"type": "Nope", "fields": {}})");
  // The fault is the closing brace where a value should follow "mass": on the second line the
  // leading space is column 1, and that brace is column 21, the position the expected message
  // names.
  data.Write("setups/broken.json", "{\"type\": \"ReflSetup\",\n \"fields\": {\"mass\": }}");
  data.Write("setups/ref.json", R"({"type": "ReflSetup", "fields": {"next": null, "mass": 1}, "extra": 1})");
  TestRuntime rt({.dataDir = data.path()});
  AllType();

  std::string error;
  auto fast = AssetDatabase::Load<refl::Setup>("setups/fast", error);
  ASSERT_TRUE(fast) << error;
  EXPECT_EQ(fast->mass, 900);
  EXPECT_EQ(fast->gears, (std::vector<float>{3.5f, 2.0f})) << "fields not in the file keep their defaults";
  ASSERT_TRUE(fast->next);
  EXPECT_EQ(fast->next->gears, (std::vector<float>{4, 3, 2}));
  EXPECT_EQ(fast->next.path(), "setups/slow");
  // Loading by the name with the extension must give the same object that fast already points to,
  // so both spellings share one cache entry.
  EXPECT_EQ(AssetDatabase::Load<refl::Setup>("setups/slow.json").Get(), fast->next.Get()) << "cached";

  struct Case {
    const char* path;
    const char* message;
  };
  // Apart from the missing file and the two paths outside the data folder, each entry names a file
  // written above with one thing wrong in it. The badfield message must carry the file, the
  // registered type name and the field, so that the mistake can be found from the text alone.
  const Case cases[] = {
      {"setups/missing", "no such file"},
      {"setups/loop", "refers back to itself"},
      {"setups/other", "it is a ReflOther, not a ReflSetup"},
      {"setups/badfield", "setups/badfield.json: field 'ReflSetup.mas': unknown field 'mas'"},
      {"setups/badtype", "'Nope' is not a registered data asset type"},
      {"setups/broken", "setups/broken.json: invalid JSON at line 2, column 21"},
      {"setups/ref", "unknown key 'extra'"},
      {"../outside", "not a path inside the data folder"},
      {"/etc/passwd", "not a path inside the data folder"},
  };
  for (const Case& c : cases) {
    auto ref = AssetDatabase::Load<refl::Setup>(c.path, error);
    EXPECT_FALSE(ref) << c.path;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.path << ": " << error;
  }
}

}  // namespace
