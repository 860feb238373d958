#include "game/flow/GameRegistration.h"

#include "engine/core/Reflection.h"
#include "game/audio/AudioRegistration.h"
#include "game/camera/CameraRegistration.h"
#include "engine/core/Time.h"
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

#include <algorithm>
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

std::string Metres(double v) { return Fixed(v, 1) + "m"; }
std::string Seconds(double v) { return Fixed(v, 2) + "s"; }

// The player's progress round the course, sampled at each read of the fields: metres driven along the
// course since the level was set up, and the laps completed with their times. A lap is a whole course
// length driven forward from the set-up point; a crossing between two samples is timed by interpolation.
// Lap 1 is timed from the run's start. Reading twice at one game time samples once.
struct LapProgress {
  engine::Handle level;
  double lastTime = 0;
  double driven = 0;  // along the course, forward positive
  float lastDistance = 0;
  bool started = false;
  double lapStart = 0;
  std::vector<double> lapTimes;
  std::size_t shown = 0;  // lap times already on a progress line

  void Sample(const LevelManager& current, float distance, float length, double time) {
    if (level != current.GetHandle()) {
      *this = {};
      level = current.GetHandle();
    }
    if (started && time == lastTime) return;
    if (length <= 0) return;
    // The step since the last sample, taken the short way round the loop.
    auto wrapped = [length](double d) {
      d = std::fmod(d, length);
      if (d > 0.5 * length) d -= length;
      if (d < -0.5 * length) d += length;
      return d;
    };
    const double step = wrapped(started ? distance - lastDistance : distance - current.distInit);
    const double before = driven;
    driven += step;
    while (step > 0 && driven >= static_cast<double>(lapTimes.size() + 1) * length) {
      const double line = static_cast<double>(lapTimes.size() + 1) * length;
      const double crossed = lastTime + (time - lastTime) * (line - before) / step;
      lapTimes.push_back(crossed - lapStart);
      lapStart = crossed;
    }
    started = true;
    lastDistance = distance;
    lastTime = time;
  }
  int Lap() const { return 1 + static_cast<int>(lapTimes.size()); }
};

// The progress of the run whose fields GameStatusFields() made last; the summary reads it.
std::weak_ptr<LapProgress>& CurrentProgress() {
  static std::weak_ptr<LapProgress> progress;
  return progress;
}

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

namespace {
// Samples the player's car now; false while the level has none.
bool SamplePlayer(LapProgress& progress) {
  PlayerView v = View();
  if (!v.car || !v.path) return false;
  const float d = v.path->GetClosestDistanceAlongPath(v.car->transform().position());
  progress.Sample(*v.level, d, v.path->length(), engine::Time::time());
  return true;
}
}  // namespace

std::vector<StatusField> GameStatusFields() {
  auto progress = std::make_shared<LapProgress>();
  CurrentProgress() = progress;
  auto teleports = std::make_shared<TeleportCounter>();
  auto sample = [progress]() -> LapProgress* { return SamplePlayer(*progress) ? progress.get() : nullptr; };
  std::vector<StatusField> fields;
  fields.emplace_back("lap", [sample]() -> std::string {
    const LapProgress* p = sample();
    return p ? std::to_string(p->Lap()) : std::string();
  });
  // The time of a lap that ended since the last line.
  fields.emplace_back("lap_time", [sample, progress]() -> std::string {
    if (!sample() || progress->shown == progress->lapTimes.size()) return {};
    progress->shown = progress->lapTimes.size();
    return Seconds(progress->lapTimes.back());
  });
  fields.emplace_back("dist", []() -> std::string {
    PlayerView v = View();
    if (!v.car || !v.path) return {};
    return Metres(v.path->GetClosestDistanceAlongPath(v.car->transform().position()));
  });
  // Sideways from the course's centre line, positive to the right of the course's direction.
  fields.emplace_back("offset", []() -> std::string {
    PlayerView v = View();
    if (!v.car || !v.path) return {};
    const engine::Vector3 position = v.car->transform().position();
    const float d = v.path->GetClosestDistanceAlongPath(position);
    const engine::Vector3 centre = v.path->GetPointAtDistance(d);
    const engine::Vector3 right =
        engine::Normalized(engine::Cross(engine::kVectorUp, v.path->GetDirectionAtDistance(d)));
    double offset = std::round(engine::Dot(position - centre, right) * 10) / 10;
    if (offset == 0) offset = 0;  // no "-0.0m"
    return (offset >= 0 ? "+" : "") + Metres(offset);
  });
  fields.emplace_back("speed", []() -> std::string {
    PlayerView v = View();
    if (!v.car) return {};
    return Fixed(v.car->speed, 1) + "km/h";
  });
  fields.emplace_back("events", [sentBefore = NativeAnalytics::SentCount()]() -> std::string {
    const auto count = NativeAnalytics::SentCount() - sentBefore;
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

std::vector<StatusField> GameSummaryFields() {
  auto read = [](auto show) {
    return [show]() -> std::string {
      const auto progress = CurrentProgress().lock();
      if (!progress) return {};
      SamplePlayer(*progress);  // a run cut short ends between two progress lines
      if (!progress->started) return {};
      return show(*progress);
    };
  };
  std::vector<StatusField> fields;
  fields.emplace_back("distance", read([](const LapProgress& p) { return Metres(p.driven); }));
  fields.emplace_back("laps", read([](const LapProgress& p) { return std::to_string(p.lapTimes.size()); }));
  fields.emplace_back("best_lap", read([](const LapProgress& p) -> std::string {
                        if (p.lapTimes.empty()) return {};
                        return Seconds(*std::min_element(p.lapTimes.begin(), p.lapTimes.end()));
                      }));
  return fields;
}

std::string PlayerInputDescription() {
  const GameManager* gm = GameManager::Instance();
  if (!gm) return {};
  return gm->useGUIInput ? "joystick; Q switches to the keyboard"
                         : "keyboard (A/D or the arrows steer); Q switches to the joystick";
}

}  // namespace game
