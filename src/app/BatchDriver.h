// A player of our own for batch play-testing: `play --driver SKILL --seed S`. It looks at the scene as a
// person at the wheel would (where the road goes and how wide it is, the cars and the rocks in front of
// it), decides where across the road it wants to be, and moves the on-screen joystick through the
// engine's input layer. SKILL in [0, 1] sets how late it reacts and how unsteady its hand is; the seed
// draws the unsteadiness, so a run is repeatable and `--record` keeps exactly what it played.
#pragma once

#include <cstdint>
#include <string>

namespace app {

struct DriverSettings {
  double skill = 0.5;  // 0: slow and shaky, 1: quick and steady
  std::uint64_t seed = 1;

  double ReactionSeconds() const { return 0.65 - 0.55 * skill; }  // 0.65 s at skill 0, 0.1 s at 1
  double NoiseSigma() const { return 0.45 * (1.0 - skill); }      // joystick units
  // Metres beside a bot's centre line the driver aims at to ram it: a novice meets it nearly head on,
  // a skilled player gives it a glancing blow on the side.
  double RamOffset() const { return 2.0 + 2.5 * skill; }
};

class BatchDriver {
 public:
  // Options of `play`: --driver SKILL and --seed S.
  static void RegisterPlayOptions();
  // Start-up hook of a run: adds the driver to the running engine when --driver was given.
  static void Begin();
  static void End();

  // "" when `text` is a skill in [0, 1], else the refusal.
  static std::string ParseSkill(const std::string& text, double& skill);
};

}  // namespace app
