/*
 * Watches a play run and writes one JSON report at its end. RegisterPlayOptions must come first,
 * since the option it adds stores the file name that Begin looks for. Begin then prepares an empty
 * report and adds a ProbeSystem, whose EndFrame appends to it frame by frame, and End writes it
 * out. They share the one State held by S(), while the progress of the watch (time origin,
 * distance driven, checks already reported) lives in the ProbeSystem.
 */
#include "app/BatchProbe.h"

#include "app/PlayExtensions.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Rigidbody.h"
#include "game/course/BezierPath.h"
#include "game/course/VehicleSplineFollow2.h"
#include "game/vehicle/Vehicle.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <set>

namespace app {

namespace {

using engine::Vector3;
using Json = nlohmann::json;

constexpr double kCourseStep = 2;  // metres between the points of the course's polyline

struct State {
  std::string file;  // asked for by --probe; empty: no probe
  Json result;       // filled by the watcher, written at the end
  bool running = false;
};
State& S() {
  static State s;
  return s;
}

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Rounded to a whole number of `unit` (0.01, 1e-4), written as the nearest decimal: 15.95,
// not 15.950000000000001.
double Round(double v, double unit) {
  // A NaN or infinity passes through unchanged, and the JSON library writes it as null.
  const double per = std::round(1 / unit);
  return std::round(v * per) / per;
}

class ProbeSystem final : public engine::System {
 public:
  void EndFrame() override {
    const double clock = engine::Time::realtimeSinceStartup();
    // Times count from the first frame watched, which gets t = 0.
    if (!origin_) origin_ = clock;
    const double t = clock - *origin_;
    const game::BezierPath* road = Road();
    if (road && !courseWritten_) WriteCourse(*road);
    const float length = road ? road->length() : 0;

    for (REDudazuzOridare::Vehicle* car :
         engine::GameObject::FindObjectsOfType<REDudazuzOridare::Vehicle>()) {
      const std::string& name = car->gameObject().name();
      const Vector3 p = car->transform().position();
      const engine::Rigidbody* body = car->GetBody();
      const Vector3 v = body ? body->velocity() : engine::kVectorZero;
      if (!Finite(p)) Broken("not_finite", t, name + " position");
      if (!Finite(v)) Broken("not_finite", t, name + " velocity");
      if (!std::isfinite(car->hp)) Broken("not_finite", t, name + " hit points");
      if (road && Finite(p)) {
        const Vector3 onRoad = road->GetClosestPointOnPath(p);
        if (p.y < onRoad.y - BatchProbe::kUnderRoadMargin) Broken("under_road", t, name + " under the road");
      }
      // A car seen for the first time starts as not destroyed. The wreck is recorded on the frame
      // where the flag goes up, and again if the flag is cleared and set anew.
      bool& wasDestroyed = destroyed_[name];
      if (car->isDestroyed && !wasDestroyed) {
        Json w{{"car", name}, {"t", Round(t, 0.01)}, {"x", Round(p.x, 0.01)}, {"z", Round(p.z, 0.01)}};
        if (road && Finite(p)) w["along"] = Round(road->GetClosestDistanceAlongPath(p), 0.01);
        S().result["wrecks"].push_back(std::move(w));
      }
      wasDestroyed = car->isDestroyed;

      if (car->IsPlayer && road && length > 0 && Finite(p) && !playerDone_) {
        const float along = road->GetClosestDistanceAlongPath(p);
        if (lastAlong_) {
          // The distance along the path jumps where the course closes, so the step is taken the
          // short way round: on a 500 m course, 498 to 3 gives -495, then 5, and 3 to 498 gives
          // 495, then -5. This holds while the car moves less than half the course per frame.
          double d = std::fmod(static_cast<double>(along) - *lastAlong_, length);
          if (d < 0) d += length;
          if (d > length / 2.0) d -= length;
          driven_ += d;
        }
        lastAlong_ = along;
        // driven_ starts equal to nextSample_, which gives the sample at 0. A frame that passes
        // several steps writes each with the same hit points, and driving back over a step writes
        // nothing because nextSample_ only grows.
        while (driven_ >= nextSample_) {
          S().result["hp"].push_back(Json::array({nextSample_, Round(car->hp, 0.01)}));
          nextSample_ += BatchProbe::kHpStep;
        }
        if (car->isDestroyed) {
          // The curve ends with 0 at the place of the wreck, and playerDone_ stops further samples
          // even if the flag is cleared later.
          S().result["hp"].push_back(Json::array({Round(driven_, 0.01), 0}));
          playerDone_ = true;
        }
      }
    }
  }

 private:
  // The course the player drives: its follower's path.
  static const game::BezierPath* Road() {
    engine::GameObject* player = engine::GameObject::FindWithTag("Player");
    const auto* follower = player ? player->GetComponent<game::VehicleSplineFollow2>() : nullptr;
    return follower ? follower->path.Get() : nullptr;
  }

  void WriteCourse(const game::BezierPath& road) {
    courseWritten_ = true;
    const double length = road.length();
    Json& course = S().result["course"];
    course = Json::array();
    // A course of 521.3 m gets 261 points, the last at 520 m; the end itself is not added.
    for (double d = 0; d < length; d += kCourseStep) {
      const Vector3 p = road.GetPointAtDistance(static_cast<float>(d));
      course.push_back(Json::array({Round(p.x, 0.01), Round(p.z, 0.01)}));
    }
    S().result["course_length"] = Round(length, 0.01);
  }

  // Each check is reported once per car and kind, at its first breach.
  void Broken(const std::string& check, double t, const std::string& what) {
    if (!reported_.insert(check + "|" + what).second) return;
    S().result["checks"].push_back({{"check", check}, {"t", Round(t, 0.01)}, {"what", what}});
  }

  std::optional<double> origin_;
  bool courseWritten_ = false;
  std::map<std::string, bool> destroyed_;
  std::set<std::string> reported_;
  std::optional<double> lastAlong_;
  double driven_ = 0;
  double nextSample_ = 0;
  bool playerDone_ = false;
};

}  // namespace

void BatchProbe::RegisterPlayOptions() {
  // Drops what an earlier run in the same process left.
  S() = {};
  PlayExtensions::AddOption(
      {.name = "--probe",
       .help = "write the course, the wrecks, the player's hit points over distance and broken run checks "
               "to FILE (JSON) when the run ends",
       .apply = [](const std::string& file) {
         if (file.empty()) return std::string("needs a file name");
         // Append mode tests that the file can be written without emptying it, though it creates a
         // missing one. The old content goes when End truncates it.
         std::ofstream probe(file, std::ios::binary | std::ios::app);
         if (!probe) return "cannot write '" + file + "' (check the folder exists)";
         S().file = file;
         return std::string();
       }});
}

void BatchProbe::Begin() {
  State& s = S();
  if (s.file.empty() || !engine::Runtime::Exists()) return;
  s.result = Json{{"course", Json::array()},
                  {"course_length", 0},
                  {"wrecks", Json::array()},
                  {"hp", Json::array()},
                  {"checks", Json::array()}};
  s.running = true;
  engine::Runtime::Current().AddSystem(std::make_unique<ProbeSystem>());
}

void BatchProbe::End() {
  State& s = S();
  if (!s.running) return;
  std::ofstream out(s.file, std::ios::binary | std::ios::trunc);
  out << s.result.dump() << "\n";
  if (!out) engine::Console::Error("play: the probe could not write " + s.file);
  // Also clears the file name, so a second End, or a Begin without a new --probe, does nothing.
  s = {};
}

}  // namespace app
