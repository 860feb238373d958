#include "game/flow/GameRegistration.h"

#include "engine/core/Reflection.h"
#include "game/audio/AudioRegistration.h"
#include "game/camera/CameraRegistration.h"
#include "game/course/BezierPath.h"
#include "game/course/CourseRoad.h"
#include "game/course/CourseSpline.h"
#include "game/course/SpecialSegments.h"
#include "game/course/VehicleSplineFollow2.h"
#include "game/flow/GameManager.h"
#include "game/flow/LevelConfigSO.h"
#include "game/flow/LevelManager.h"
#include "game/flow/NativeAnalytics.h"
#include "game/flow/ReferencesSO.h"
#include "game/vehicle/Vehicle.h"
#include "game/vehicle/VehicleSetup.h"
#include "platform/android/JavaClassRegistry.h"
#include "platform/standins/AnalyticsStandIn.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace game {

void RegisterGameTypes() {
  auto& registry = engine::TypeRegistry::Get();
  registry.RegisterAsset<LevelConfigSO>("LevelConfigSO");
  registry.RegisterAsset<ReferencesSO>("ReferencesSO");
  registry.RegisterAsset<REDudazuzOridare::VehicleSetup>("VehicleSetup");
  registry.RegisterRecord<CourseSpline::OffsetRange>("CourseSpline.OffsetRange");
  registry.RegisterRecord<CourseSpline::BlinkerRange>("CourseSpline.BlinkerRange");
  registry.RegisterRecord<SpecialSegments::DataGizmo>("SpecialSegments.DataGizmo");
  registry.RegisterRecord<REDudazuzOridare::Vehicle::Wheel>("Vehicle.Wheel");
  registry.RegisterComponent<BezierPath>("BezierPath");
  registry.RegisterComponent<CourseSpline>("CourseSpline");
  registry.RegisterComponent<CourseRoad>("CourseRoad");
  registry.RegisterComponent<SpecialSegments>("SpecialSegments");
  registry.RegisterComponent<VehicleSplineFollow2>("VehicleSplineFollow2");
  registry.RegisterComponent<REDudazuzOridare::Vehicle>("Vehicle");
  registry.RegisterComponent<GameManager>("GameManager");
  registry.RegisterComponent<LevelManager>("LevelManager");
  RegisterCameraTypes();
  RegisterAudioTypes();
  if (!platform::android::JavaClassRegistry::IsRegistered(NativeAnalytics::kPluginClass))
    platform::standins::AnalyticsStandIn::Register();
}

namespace {

std::string Fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Laps driven, from the player's distance along the course sampled at each progress line; a jump of more
// than half the course between two samples is taken as crossing the start line.
struct LapTracker {
  engine::Handle level;
  float lastDistance = 0;
  int laps = 0;
  bool started = false;

  int Update(const LevelManager& current, float distance, float length) {
    if (level != current.GetHandle()) {
      *this = {};
      level = current.GetHandle();
    }
    if (started && length > 0) {
      const float delta = distance - lastDistance;
      if (delta < -0.5f * length)
        ++laps;
      else if (delta > 0.5f * length)
        --laps;
    }
    started = true;
    lastDistance = distance;
    return laps;
  }
};

struct PlayerView {
  LevelManager* level = nullptr;
  REDudazuzOridare::Vehicle* car = nullptr;
  BezierPath* path = nullptr;
};

PlayerView View() {
  PlayerView v;
  v.level = LevelManager::Instance();
  if (!v.level) return v;
  v.car = v.level->playerVehicle.Get();
  v.path = v.level->playerPath.Get();
  return v;
}

struct TeleportCounter : std::enable_shared_from_this<TeleportCounter> {
  engine::Handle level;
  int count = 0;
  int Read(LevelManager& current) {
    if (level != current.GetHandle()) {
      level = current.GetHandle();
      count = 0;
      std::weak_ptr<TeleportCounter> self = weak_from_this();
      current.PlayerTeleported.Add([self] {
        if (auto counter = self.lock()) ++counter->count;
      });
    }
    return count;
  }
};

}  // namespace

std::vector<StatusField> GameStatusFields() {
  auto laps = std::make_shared<LapTracker>();
  auto teleports = std::make_shared<TeleportCounter>();
  std::vector<StatusField> fields;
  fields.emplace_back("lap", [laps]() -> std::string {
    PlayerView v = View();
    if (!v.car || !v.path) return {};
    const float d = v.path->GetClosestDistanceAlongPath(v.car->transform().position());
    return std::to_string(1 + laps->Update(*v.level, d, v.path->length()));
  });
  fields.emplace_back("dist", []() -> std::string {
    PlayerView v = View();
    if (!v.car || !v.path) return {};
    return Fixed(v.path->GetClosestDistanceAlongPath(v.car->transform().position()), 1);
  });
  fields.emplace_back("speed", []() -> std::string {
    PlayerView v = View();
    if (!v.car) return {};
    return Fixed(v.car->speed, 1);
  });
  fields.emplace_back("events", []() -> std::string {
    const auto count = NativeAnalytics::SentCount();
    if (count == 0) return "0";
    return std::to_string(count) + "(" + NativeAnalytics::LastEventName() + ")";
  });
  fields.emplace_back("teleports", [teleports]() -> std::string {
    PlayerView v = View();
    if (!v.level) return {};
    return std::to_string(teleports->Read(*v.level));
  });
  return fields;
}

}  // namespace game
