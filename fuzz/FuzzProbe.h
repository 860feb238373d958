// A component with one field of every kind the reflection knows, shared by the fuzz targets of the scene
// and template readers so that the fuzzer reaches every field reader and every copy.
#pragma once

#include "engine/core/Assets.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

enum class Mode { Idle, Chase, Flee };

struct Part {
  float mass = 1;
  std::vector<std::int32_t> ids;
  static void Reflect(engine::TypeBuilder<Part>& t) {
    t.Field("mass", &Part::mass);
    t.Field("ids", &Part::ids);
  }
};

// A component with one field of every kind, so that the fuzzer reaches every reader.
class FuzzProbe : public engine::Component {
 public:
  bool flag = false;
  std::int32_t count = 0;
  float speed = 0;
  double ratio = 0;
  std::string label;
  engine::Vector2 v2{};
  engine::Vector3 v3{};
  engine::Quaternion rotation{1, 0, 0, 0};
  engine::Color color;
  engine::LayerMask mask;
  Mode mode = Mode::Idle;
  std::vector<Part> parts;
  std::vector<std::vector<float>> grid;
  engine::WeakRef<engine::GameObject> object;
  engine::WeakRef<FuzzProbe> peer;
  engine::WeakRef<engine::Transform> where;
  engine::TemplateRef spawn;
  static void Reflect(engine::TypeBuilder<FuzzProbe>& t) {
    t.Base<engine::Component>();
    t.Field("flag", &FuzzProbe::flag);
    t.Field("count", &FuzzProbe::count);
    t.Field("speed", &FuzzProbe::speed);
    t.Field("ratio", &FuzzProbe::ratio);
    t.Field("label", &FuzzProbe::label);
    t.Field("v2", &FuzzProbe::v2);
    t.Field("v3", &FuzzProbe::v3);
    t.Field("rotation", &FuzzProbe::rotation);
    t.Field("color", &FuzzProbe::color);
    t.Field("mask", &FuzzProbe::mask);
    t.Field("mode", &FuzzProbe::mode);
    t.Field("parts", &FuzzProbe::parts);
    t.Field("grid", &FuzzProbe::grid);
    t.Field("object", &FuzzProbe::object);
    t.Field("peer", &FuzzProbe::peer);
    t.Field("where", &FuzzProbe::where);
    t.Field("spawn", &FuzzProbe::spawn);
  }
};

}  // namespace

template <>
struct engine::EnumTraits<Mode> {
  static constexpr std::pair<Mode, const char*> entries[] = {
      {Mode::Idle, "Idle"}, {Mode::Chase, "Chase"}, {Mode::Flee, "Flee"}};
};
