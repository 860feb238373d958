// A prop that scatters like any RBActivator and also plays a sound, hides itself a while after the hit and,
// set to Restore, repairs the player's car when the player drives through it.
#pragma once

#include "engine/core/Reflection.h"
#include "engine/core/Task.h"
#include "game/flow/GameTypes.h"
#include "game/vehicle/RBActivator.h"

#include <cstdint>
#include <utility>

namespace REDudazuzOridare {

enum class DestroyEffect : std::int32_t { None = 0, Restore = 1 };

class Destroyable : public RBActivator {
 public:
  game::Sound sound = game::Sound::None;  // None plays nothing
  float soundVolume = 1;
  DestroyEffect destroyEffect = DestroyEffect::None;
  float HPRestore = 0;  // not read: a repair is always complete
  bool disableAfterHit = true;
  float disableTime = 2;  // seconds of game time from the hit to hiding the prop

  static void Reflect(engine::TypeBuilder<Destroyable>& t);

  void EnterAction(engine::Collider& other) override;
  void Restore() override;
  void DoAction(engine::Collider& other);
  void HealPlayer();

 private:
  engine::Task<void> DisableAfter(float seconds);
};

}  // namespace REDudazuzOridare

template <>
struct engine::EnumTraits<REDudazuzOridare::DestroyEffect> {
  static constexpr std::pair<REDudazuzOridare::DestroyEffect, const char*> entries[] = {
      {REDudazuzOridare::DestroyEffect::None, "None"}, {REDudazuzOridare::DestroyEffect::Restore, "Restore"}};
};
