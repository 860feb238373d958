#include "app/BatchDriver.h"

#include "app/PlayExtensions.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/input/InputEvent.h"
#include "game/course/BezierPath.h"
#include "game/course/VehicleSplineFollow2.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string_view>

namespace app {

namespace {

using engine::Vector3;

constexpr std::string_view kPlayerTag = "Player";
constexpr std::string_view kBotTag = "Bot";
constexpr std::string_view kRockPrefix = "Rock";
constexpr float kBotViewAhead = 60;     // m along the road a bot is taken into account
constexpr float kRockViewAhead = 35;    // m along the road a rock is taken into account
constexpr float kRockClearance = 3.5f;  // m sideways kept from a rock
constexpr float kCruiseShare = 0.45f;   // share of the corridor to the right held with nothing in view
constexpr float kMovingSpeed = 1.0f;    // m/s: slower than this a car is taken for a wreck
constexpr double kNoiseHold = 0.4;      // s between new draws of the hand's unsteadiness
constexpr float kStickStep = 0.01f;     // the stick moves in steps of this, so a recording stays short

struct Pending {
  bool active = false;
  DriverSettings settings;
};
Pending& Configured() {
  static Pending p;
  return p;
}

// What the driver has seen of one object since it came into view.
struct Seen {
  Vector3 position{0, 0, 0};
  double at = 0;
  float speed = 0;  // m/s, from its movement between two looks
};

class DriverSystem final : public engine::System {
 public:
  explicit DriverSystem(const DriverSettings& s) : settings_(s), random_(s.seed) {}

  void EndFrame() override {
    const double now = engine::Time::realtimeSinceStartup();
    if (const std::optional<float> wanted = Decide(now)) decisions_.push_back({now, *wanted});
    // The hand acts on what was decided a reaction time ago.
    std::optional<float> due;
    while (!decisions_.empty() && decisions_.front().first + settings_.ReactionSeconds() <= now + 1e-9) {
      due = decisions_.front().second;
      decisions_.pop_front();
    }
    if (!due) return;
    const float stick = std::clamp(std::round(*due / kStickStep) * kStickStep, -1.0f, 1.0f);
    if (fed_ && std::fabs(stick - lastStick_) < kStickStep / 2) return;
    engine::InputEvent e;
    e.kind = engine::InputEvent::Kind::Joystick;
    e.value = {stick, 0};
    engine::Input::Feed(e);  // taken in at the next frame's start, like a touch on the screen
    lastStick_ = stick;
    fed_ = true;
  }

 private:
  // Where the stick should go now, from what is in view; empty while there is no car to drive.
  std::optional<float> Decide(double now) {
    engine::GameObject* player = engine::GameObject::FindWithTag(kPlayerTag);
    if (!player || !player->activeInHierarchy()) return std::nullopt;
    const auto* follower = player->GetComponent<game::VehicleSplineFollow2>();
    const game::BezierPath* road = follower ? follower->path.Get() : nullptr;
    if (!road || road->length() <= 0) return std::nullopt;
    const float corridor = std::max(1.0f, follower->maxSplineOffset);  // half-width the stick spans
    const float length = road->length();

    const Vector3 me = player->transform().position();
    const float myDistance = road->GetClosestDistanceAlongPath(me);
    auto lateral = [&](const Vector3& p, float along) {
      const Vector3 dir = road->GetDirectionAtDistance(along);
      const Vector3 right = engine::Normalized(engine::Cross(engine::kVectorUp, dir));
      return engine::Dot(p - road->GetPointAtDistance(along), right);
    };
    auto ahead = [&](float along) {
      float d = std::fmod(along - myDistance, length);
      if (d < 0) d += length;
      return d > length / 2 ? d - length : d;
    };
    const float myLateral = lateral(me, myDistance);

    float target = kCruiseShare * corridor;
    // The nearest moving bot ahead is rammed on the side facing the player's car.
    float nearestBot = kBotViewAhead;
    for (engine::GameObject* bot : engine::GameObject::FindGameObjectsWithTag(kBotTag)) {
      if (!bot->activeInHierarchy()) continue;
      const Vector3 p = bot->transform().position();
      const float speed = Look(bot->name(), p, now);
      const float along = road->GetClosestDistanceAlongPath(p);
      const float d = ahead(along);
      if (d <= 0 || d >= nearestBot || speed < kMovingSpeed) continue;
      nearestBot = d;
      const float botLateral = lateral(p, along);
      const float ram = static_cast<float>(settings_.RamOffset());
      target = botLateral + (myLateral >= botLateral ? ram : -ram);
    }
    // A rock on the chosen line, nearer than the bot, is passed on the side with more room.
    float nearestRock = std::min(kRockViewAhead, nearestBot);
    std::optional<float> dodge;
    ForEachRock([&](const engine::GameObject& rock) {
      const Vector3 p = rock.transform().position();
      const float along = road->GetClosestDistanceAlongPath(p);
      const float d = ahead(along);
      if (d <= 0 || d >= nearestRock) return;
      const float rockLateral = lateral(p, along);
      if (std::fabs(rockLateral - target) >= kRockClearance) return;
      nearestRock = d;
      const float right = rockLateral + kRockClearance, left = rockLateral - kRockClearance;
      dodge = (corridor - right >= left + corridor) ? right : left;
    });
    if (dodge) target = *dodge;

    if (now >= nextNoiseAt_) {
      noise_ = static_cast<float>(Gaussian() * settings_.NoiseSigma());
      nextNoiseAt_ = now + kNoiseHold;
    }
    return std::clamp(target / corridor, -1.0f, 1.0f) + noise_;
  }

  template <class Fn>
  void ForEachRock(Fn&& fn) const {
    engine::Scene::Active().ForEachComponent([&](engine::Component& c) {
      auto* t = dynamic_cast<engine::Transform*>(&c);
      if (!t || !c.gameObject().activeInHierarchy()) return;
      const std::string& name = c.gameObject().name();
      if (name.compare(0, kRockPrefix.size(), kRockPrefix) == 0) fn(c.gameObject());
    });
  }

  // Notes where an object is and returns how fast it has been seen moving.
  float Look(const std::string& name, const Vector3& p, double now) {
    Seen& s = seen_[name];
    if (s.at > 0 && now > s.at) s.speed = engine::Distance(p, s.position) / static_cast<float>(now - s.at);
    s.position = p;
    s.at = now;
    return s.speed;
  }

  // A standard normal draw from the run's own generator (Box-Muller: the same on every library).
  double Gaussian() {
    const double u1 = (static_cast<double>(random_() >> 11) + 1.0) / 9007199254740993.0;
    const double u2 = static_cast<double>(random_() >> 11) / 9007199254740992.0;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * 3.14159265358979323846 * u2);
  }

  DriverSettings settings_;
  std::mt19937_64 random_;
  std::deque<std::pair<double, float>> decisions_;
  std::map<std::string, Seen> seen_;
  double nextNoiseAt_ = 0;
  float noise_ = 0;
  float lastStick_ = 0;
  bool fed_ = false;
};

}  // namespace

std::string BatchDriver::ParseSkill(const std::string& text, double& skill) {
  double v = 0;
  const auto [stop, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc{} || stop != text.data() + text.size() || !(v >= 0 && v <= 1))
    return "the skill must be a number from 0 to 1, not '" + text + "'";
  skill = v;
  return {};
}

void BatchDriver::RegisterPlayOptions() {
  Configured() = {};
  PlayExtensions::AddOption(
      {.name = "--driver",
       .help = "SKILL in [0, 1]: a built-in player steers by what it sees (reaction time and steadiness "
               "grow with the skill)",
       .apply = [](const std::string& value) {
         Pending& p = Configured();
         if (std::string why = ParseSkill(value, p.settings.skill); !why.empty()) return why;
         p.active = true;
         return std::string();
       }});
  PlayExtensions::AddOption({.name = "--seed",
                             .help = "seed of the built-in player's unsteadiness (a whole number, default 1)",
                             .apply = [](const std::string& value) {
                               std::uint64_t seed = 0;
                               const auto [stop, ec] =
                                   std::from_chars(value.data(), value.data() + value.size(), seed);
                               if (value.empty() || ec != std::errc{} || stop != value.data() + value.size())
                                 return "must be a whole number 0 or more, not '" + value + "'";
                               Configured().settings.seed = seed;
                               return std::string();
                             }});
}

void BatchDriver::Begin() {
  Pending& p = Configured();
  if (!p.active || !engine::Runtime::Exists()) return;
  engine::Runtime::Current().AddSystem(std::make_unique<DriverSystem>(p.settings));
}

void BatchDriver::End() { Configured() = {}; }

}  // namespace app
