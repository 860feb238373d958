/*
 * Registers the game's assets, records and components with the engine's type registry, and builds
 * the named text fields that report on a run. Each field is a name plus a function that reads the
 * live game when called, and gives empty text when what it needs is absent. The status fields
 * share one record of the player's progress, which is updated whenever a field that depends on it
 * is read. The summary fields reach the same record through a weak pointer, so the status fields
 * must be made first and still be alive. A hash of the physics bodies and cars condenses the end
 * state into one comparable word.
 */
#include "game/flow/GameRegistration.h"

#include "engine/core/Animation.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "game/audio/AudioRegistration.h"
#include "game/camera/CameraRegistration.h"
#include "engine/core/Time.h"
#include "engine/physics/Rigidbody.h"
#include "game/course/Area.h"
#include "game/course/AreaManager.h"
#include "game/course/LevelTriggers.h"
#include "game/flow/DamageNumber.h"
#include "game/flow/HUDManager.h"
#include "game/flow/LevelLoader.h"
#include "game/flow/SpawnManager.h"
#include "engine/render/RenderTypes.h"
#include "engine/ui/UI.h"
#include "game/course/BezierPath.h"
#include "game/course/CourseRoad.h"
#include "game/course/CourseSpline.h"
#include "game/course/SpecialSegments.h"
#include "game/course/VehicleSplineFollow2.h"
#include "game/flow/GameManager.h"
#include "game/flow/LevelConfigSO.h"
#include "game/flow/LevelManager.h"
#include "game/flow/IOSReviewController.h"
#include "game/flow/StoreNativeView.h"
#include "game/flow/TestsButtons.h"
#include "game/flow/NativeAnalytics.h"
#include "game/flow/ReferencesSO.h"
#include "game/vehicle/Vehicle.h"
#include "game/vehicle/VehicleSetup.h"
#include "game/vehicle/AddForce.h"
#include "game/vehicle/Destroyable.h"
#include "game/vehicle/MeshDeformer.h"
#include "game/vehicle/MeshDeformerSetup.h"
#include "game/vehicle/MeshMorpher.h"
#include "game/vehicle/RBActivator.h"
#include "game/vehicle/RagdollActivator.h"
#include "game/vehicle/RagdollCtrl.h"
#include "game/vehicle/RigidbodyCOM.h"
#include "game/vehicle/VehiclePart.h"
#include "game/vehicle/VehiclePartCollider.h"
#include "game/vehicle/VehiclePartWheel.h"
#include "game/vehicle/VehicleParticles.h"
#include "game/vehicle/VelocityRotation.h"
#include "platform/android/JavaClassRegistry.h"
#include "platform/standins/AnalyticsStandIn.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace game {

// The string is the name a type goes by in the registry. It is written separately from the C++
// name, so renaming a class does not change it. Namespaces are left out, and a nested record is
// written as owner, dot, member.
void RegisterGameTypes() {
  engine::RegisterRenderTypes();  // the cars' and props' templates draw with meshes, colours and sparks
  engine::RegisterUITypes();  // the HUD of a level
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
  registry.RegisterRecord<engine::PoseKey>("PoseKey");
  registry.RegisterComponent<engine::Animation>("Animation");
  registry.RegisterComponent<Area>("Area");
  registry.RegisterComponent<AreaManager>("AreaManager");
  registry.RegisterComponent<TriggerDriveVehicle>("TriggerDriveVehicle");
  registry.RegisterComponent<TriggerStartAction>("TriggerStartAction");
  registry.RegisterComponent<TriggerGameOver>("TriggerGameOver");
  registry.RegisterComponent<Meta>("Meta");
  registry.RegisterComponent<Panel>("Panel");
  registry.RegisterComponent<ImageSlider>("ImageSlider");
  registry.RegisterComponent<HUDManager>("HUDManager");
  registry.RegisterComponent<Fader>("Fader");
  registry.RegisterComponent<LevelLoader>("LevelLoader");
  registry.RegisterComponent<NextLevelButton>("NextLevelButton");
  registry.RegisterComponent<DamageNumber>("DamageNumber");
  registry.RegisterComponent<SpawnManager>("SpawnManager");
  registry.RegisterComponent<TestsButtons>("TestsButtons");
  registry.RegisterComponent<Temp_UIHelper>("Temp_UIHelper");
  registry.RegisterComponent<Temp_tests>("Temp_tests");
  registry.RegisterComponent<StoreNativeView>("StoreNativeView");
  registry.RegisterComponent<IOSReviewController>("IOSReviewController");
  registry.RegisterAsset<REDudazuzOridare::MeshDeformerSetup>("MeshDeformerSetup");
  registry.RegisterComponent<REDudazuzOridare::MeshDeformer>("MeshDeformer");
  registry.RegisterComponent<REDudazuzOridare::MeshMorpher>("MeshMorpher");
  registry.RegisterComponent<REDudazuzOridare::VehiclePart>("VehiclePart");
  registry.RegisterComponent<REDudazuzOridare::VehiclePartWheel>("VehiclePartWheel");
  registry.RegisterComponent<REDudazuzOridare::VehiclePartCollider>("VehiclePartCollider");
  registry.RegisterComponent<REDudazuzOridare::VehicleParticles>("VehicleParticles");
  registry.RegisterComponent<REDudazuzOridare::VelocityRotation>("VelocityRotation");
  registry.RegisterComponent<REDudazuzOridare::RagdollCtrl>("RagdollCtrl");
  registry.RegisterComponent<REDudazuzOridare::RagdollActivator>("RagdollActivator");
  registry.RegisterComponent<REDudazuzOridare::RBActivator>("RBActivator");
  registry.RegisterComponent<REDudazuzOridare::Destroyable>("Destroyable");
  registry.RegisterComponent<REDudazuzOridare::AddForce>("AddForce");
  registry.RegisterComponent<REDudazuzOridare::RigidbodyCOM>("RigidbodyCOM");
  registry.RegisterComponent<REDudazuzOridare::DisableObj>("DisableObj");
  RegisterCameraTypes();
  RegisterAudioTypes();
  if (!platform::android::JavaClassRegistry::IsRegistered(NativeAnalytics::kPluginClass))
    platform::standins::AnalyticsStandIn::Register();
}

namespace {

// The precision comes from the argument, so Fixed(35.468, 2) gives "35.47". Text beyond 63
// characters is cut, never written past the buffer.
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
// Lap 1 is timed from the run's start. Reading twice at one game time samples once. A restart begins a
// new attempt: its car starts again from the set-up point, so the figures start again from nothing (the
// way back to the start is not driven, and lap 1 is timed from the restart).
struct LapProgress {
  // Level and attempt together identify the run these figures belong to; a change in either one
  // clears them all.
  engine::Handle level;
  int attempt = 1;
  double lastTime = 0;
  double driven = 0;  // along the course, forward positive
  float lastDistance = 0;
  bool started = false;
  double lapStart = 0;
  std::vector<double> lapTimes;
  // Kept here rather than in the field that uses it, so that a restart clears it together with the
  // lap times.
  std::size_t shown = 0;  // lap times already on a progress line

  // Brings the figures up to the given moment. Calls must come often enough that the car covers
  // less than half the course between two of them, because a longer step is taken for a shorter
  // one in the other direction.
  void Sample(const LevelManager& current, float distance, float length, double time) {
    if (level != current.GetHandle() || attempt != current.attempt) {
      *this = {};
      // The reset has just wiped the identity too. Without storing it again, the next call would
      // clear the figures once more.
      level = current.GetHandle();
      attempt = current.attempt;
      // A first attempt is timed from game time 0, a later one from the moment it began.
      lapStart = current.attempt > 1 ? current.attemptStartedAt : 0;
    }
    // Several fields sample for the same line, and only the first may move the figures. The test
    // of started lets a very first sample at time 0 through, since lastTime also begins at 0.
    if (started && time == lastTime) return;
    // A course without length has no laps, and fmod by zero would turn the distance driven into
    // NaN for good.
    if (length <= 0) return;
    // The step since the last sample, taken the short way round the loop.
    auto wrapped = [length](double d) {
      // On a course of 1000, going from 990 to 10 gives -980, which is below -500 and so becomes
      // +20: a small step forward over the seam.
      d = std::fmod(d, length);
      if (d > 0.5 * length) d -= length;
      if (d < -0.5 * length) d += length;
      return d;
    };
    // The first sample is measured from the set-up point, so ground covered before the first read
    // still counts. That step is at most half a course and therefore cannot complete a lap.
    const double step = wrapped(started ? distance - lastDistance : distance - current.distInit);
    const double before = driven;
    driven += step;
    // The next line lies at one more course length than the laps already completed. Backing over a
    // line and crossing it again therefore neither removes a lap nor counts it twice. The test for
    // a positive step also keeps the division below valid.
    while (step > 0 && driven >= static_cast<double>(lapTimes.size() + 1) * length) {
      const double line = static_cast<double>(lapTimes.size() + 1) * length;
      // With length 1000, before 990, step 20 and samples at 10.0 s and 10.5 s, the line at 1000
      // is halfway through the step, so the crossing is at 10.25 s.
      const double crossed = lastTime + (time - lastTime) * (line - before) / step;
      lapTimes.push_back(crossed - lapStart);
      // The next lap starts at the interpolated crossing, not at the sample time, so no time is
      // lost between laps.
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
  // Being weak, this does not prolong the run: the status field functions own the record, and it
  // expires with the last of them.
  static std::weak_ptr<LapProgress> progress;
  return progress;
}

// An object's name as one word of the progress line (spaces become '_').
std::string Token(std::string name) {
  // '=' and ',' are replaced as well, because the hp field uses commas between its entries: "Car
  // A,2" becomes "Car_A_2".
  for (char& c : name)
    if (c == ' ' || c == '=' || c == ',') c = '_';
  return name;
}

// The pointers are looked up afresh for each read and are not meant to be kept. Any of them can be
// null, but a car or a path is present only together with a level, so callers that have checked
// either one may use the level unchecked.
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

// Counts the player's teleports by listening to the level's event. It must be owned by a
// shared_ptr, as otherwise weak_from_this() is empty and nothing is counted.
struct TeleportCounter : std::enable_shared_from_this<TeleportCounter> {
  engine::Handle level;
  int count = 0;
  int Read(LevelManager& current) {
    // The first read in a level subscribes and gives 0, so only teleports after that read are
    // counted. The handle check keeps later reads from subscribing again, which would count each
    // teleport several times.
    if (level != current.GetHandle()) {
      level = current.GetHandle();
      count = 0;
      // The level's event holds only a weak pointer, so it neither keeps the counter alive nor
      // touches it after it is gone.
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
  // The distance is that of the nearest point on the course, so a car beside the road is still
  // placed along it.
  const float d = v.path->GetClosestDistanceAlongPath(v.car->transform().position());
  progress.Sample(*v.level, d, v.path->length(), engine::Time::time());
  return true;
}
}  // namespace

// Each call begins a new run with fresh progress and teleport counts, and makes that progress the
// one the summary reads. The returned functions share ownership of these records, so the caller
// has to keep the fields for as long as the figures are wanted.
std::vector<StatusField> GameStatusFields() {
  NativeAnalytics::ResetCounters();  // the fields count the events of the run they belong to
  auto progress = std::make_shared<LapProgress>();
  CurrentProgress() = progress;
  auto teleports = std::make_shared<TeleportCounter>();
  // Gives null without a player's car or path, which the fields turn into empty text.
  auto sample = [progress]() -> LapProgress* { return SamplePlayer(*progress) ? progress.get() : nullptr; };
  std::vector<StatusField> fields;
  // The lap line counts laps where the level has one; otherwise whole course lengths driven do.
  fields.emplace_back("lap", [sample]() -> std::string {
    const LapProgress* p = sample();
    if (!p) return {};
    if (engine::GameObject::FindObjectOfType<Meta>()) return std::to_string(View().level->loopCount);
    return std::to_string(p->Lap());
  });
  // The time of a lap that ended since the last line.
  fields.emplace_back("lap_time", [sample, progress]() -> std::string {
    // Sampling comes first, so that a lap finished since the last line is already in the list.
    // Reading this field marks all laps as shown: a second read gives nothing until another lap
    // ends, and if two ended in between, only the later time appears.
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
    // The order of the operands sets the sign: with up (0,1,0) and forward (0,0,1) the cross
    // product is (1,0,0), and swapping them would make left positive.
    const engine::Vector3 right =
        engine::Normalized(engine::Cross(engine::kVectorUp, v.path->GetDirectionAtDistance(d)));
    // Rounding to tenths happens before the sign is chosen. An offset of -0.04 becomes zero here
    // and shows as "+0.0m"; rounded only when printed, it would keep its minus sign.
    double offset = std::round(engine::Dot(position - centre, right) * 10) / 10;
    if (offset == 0) offset = 0;  // no "-0.0m"
    std::string text = offset >= 0 ? "+" : "";
    text += Metres(offset);
    return text;
  });
  fields.emplace_back("speed", []() -> std::string {
    PlayerView v = View();
    if (!v.car) return {};
    return Fixed(v.car->speed, 1) + "km/h";
  });
  // The count at creation is subtracted, so only events sent since the fields were made are shown,
  // as in "3(name of the last event)".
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
  fields.emplace_back("hp", []() -> std::string {
    if (!View().car) return {};
    std::string out;
    // Lists every car found, not just the player's, as "Car_A:85,Car_B:40". The health is rounded
    // to a whole number, so a car with 0.4 left shows 0.
    for (const auto* car : engine::GameObject::FindObjectsOfType<REDudazuzOridare::Vehicle>()) {
      if (!out.empty()) out += ',';
      out += Token(car->gameObject().name());
      out += ':';
      out += Fixed(car->hp, 0);
    }
    return out;
  });
  fields.emplace_back("area", []() -> std::string {
    AreaManager* manager = AreaManager::Instance();
    if (!manager || !View().car) return {};
    const Area* area = manager->playerArea.Get();
    // "-" means the player is in no area at present, while empty text above means there is no area
    // manager or no player's car.
    return area ? Token(area->gameObject().name()) : "-";
  });
  fields.emplace_back("traps", []() -> std::string {
    AreaManager* manager = AreaManager::Instance();
    if (!manager || !View().car) return {};
    return std::to_string(manager->trapsTriggered);
  });
  return fields;
}

namespace {

struct Fnv {
  std::uint64_t h = 1469598103934665603ull;
  void Bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    // Each byte is mixed in before the multiplication, so the result depends on the order of the
    // bytes as well as their values. The unsigned product wraps around at 64 bits, as the language
    // defines.
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  void Float(float v) {
    if (v == 0) v = 0;  // -0 and 0 are the same state
    std::uint32_t bits;
    // Copying the bits hashes the exact value, so floats that differ only in the last place give
    // different results, and it avoids reading a float through an integer pointer.
    std::memcpy(&bits, &v, sizeof bits);
    Bytes(&bits, sizeof bits);
  }
  void Vector(const engine::Vector3& v) {
    Float(v.x);
    Float(v.y);
    Float(v.z);
  }
};

}  // namespace

// Two states match only if the values are bit for bit equal and the objects are found in the same
// order. Adding a value or changing the order of the reads changes the hash, so hashes are
// comparable only between builds that read the same things in the same order.
std::string GameStateHash() {
  Fnv f;
  for (const auto* body : engine::GameObject::FindObjectsOfType<engine::Rigidbody>()) {
    const engine::Transform& t = body->transform();
    f.Vector(t.position());
    const engine::Quaternion q = t.rotation();
    f.Float(q.w);
    f.Float(q.x);
    f.Float(q.y);
    f.Float(q.z);
    f.Vector(body->velocity());
    f.Vector(body->angularVelocity());
  }
  for (const auto* car : engine::GameObject::FindObjectsOfType<REDudazuzOridare::Vehicle>()) {
    f.Float(car->hp);
    // The flag is turned into one byte of 0 or 1, so the hash does not depend on how a bool is
    // stored.
    const unsigned char destroyed = car->isDestroyed ? 1 : 0;
    f.Bytes(&destroyed, 1);
  }
  char buf[24];
  // Padding with zeros keeps the text at 16 digits, which fit the buffer with the terminator. The
  // cast makes the argument match the format where uint64_t is a different type.
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(f.h));
  return buf;
}

std::vector<StatusField> GameSummaryFields() {
  // Wraps a formatter into a field function that takes one last sample and then shows the
  // progress. The result of the sampling is ignored on purpose of the order here: if the car is
  // already gone, the figures of the last good sample are still shown.
  auto read = [](auto show) {
    return [show]() -> std::string {
      const auto progress = CurrentProgress().lock();
      if (!progress) return {};
      SamplePlayer(*progress);  // a run cut short ends between two progress lines
      // Without a single successful sample the field stays empty instead of claiming a distance of
      // zero.
      if (!progress->started) return {};
      return show(*progress);
    };
  };
  std::vector<StatusField> fields;
  fields.emplace_back("attempts", []() -> std::string {
    LevelManager* level = LevelManager::Instance();
    return level ? std::to_string(level->attempt) : std::string();
  });
  // This is the net distance of the current attempt: driving backwards is subtracted.
  fields.emplace_back("distance", read([](const LapProgress& p) { return Metres(p.driven); }));
  fields.emplace_back("laps", read([](const LapProgress& p) { return std::to_string(p.lapTimes.size()); }));
  fields.emplace_back("best_lap", read([](const LapProgress& p) -> std::string {
                        // On an empty list min_element returns the end, which must not be
                        // dereferenced.
                        if (p.lapTimes.empty()) return {};
                        return Seconds(*std::min_element(p.lapTimes.begin(), p.lapTimes.end()));
                      }));
  fields.emplace_back("result", []() -> std::string {
    LevelManager* level = LevelManager::Instance();
    return level && level->lastResult ? std::string(EndReasonName(*level->lastResult)) : std::string();
  });
  fields.emplace_back("result_at", []() -> std::string {
    LevelManager* level = LevelManager::Instance();
    return level && level->lastResult ? Fixed(level->lastResultTime, 2) : std::string();
  });
  // How the attempts before the last one ended, in order: "DestroyedByCar@35.47,..."
  fields.emplace_back("earlier", []() -> std::string {
    LevelManager* level = LevelManager::Instance();
    if (!level) return {};
    std::string out;
    for (const auto& r : level->earlierResults) {
      if (!out.empty()) out += ',';
      out += EndReasonName(r.reason);
      out += '@';
      out += Fixed(r.at, 2);
    }
    return out;
  });
  fields.emplace_back("sent", []() -> std::string {
    std::string out;
    for (const auto& [name, count] : NativeAnalytics::SentByName()) {
      if (!out.empty()) out += ',';
      out += name;
      // An event sent once appears as its bare name, and one sent three times as the name followed
      // by "x3".
      if (count > 1) {
        out += 'x';
        out += std::to_string(count);
      }
    }
    return out;
  });
  // The hash is taken when the field is read, not when the list is built.
  fields.emplace_back("state", [] { return GameStateHash(); });
  return fields;
}

std::string PlayerInputDescription() {
  const GameManager* gm = GameManager::Instance();
  // Without a manager the input mode is unknown, so the text is empty. The mode is read on each
  // call, so the text has to be fetched again after a switch.
  if (!gm) return {};
  return gm->useGUIInput ? "joystick; Q switches to the keyboard"
                         : "keyboard (A/D or the arrows steer); Q switches to the joystick";
}

}  // namespace game
