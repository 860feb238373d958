/*
 * Contact arrives through EnterAction and runs straight into DoAction, which plays the sound,
 * starts the timed hide and, for a tagged collider, repairs the car. Restore reverses the hide and
 * hands the rest to RBActivator.
 */
#include "game/vehicle/Destroyable.h"

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "game/flow/LevelManager.h"
#include "game/flow/LevelSeams.h"
#include "game/vehicle/Vehicle.h"

namespace REDudazuzOridare {

void Destroyable::Reflect(engine::TypeBuilder<Destroyable>& t) {
  t.Base<RBActivator>();
  t.Field("sound", &Destroyable::sound);
  t.Field("soundVolume", &Destroyable::soundVolume);
  t.Field("destroyEffect", &Destroyable::destroyEffect);
  t.Field("HPRestore", &Destroyable::HPRestore);
  t.Field("disableAfterHit", &Destroyable::disableAfterHit);
  t.Field("disableTime", &Destroyable::disableTime);
}

void Destroyable::EnterAction(engine::Collider& other) { DoAction(other); }

void Destroyable::DoAction(engine::Collider& other) {
  if (sound != game::Sound::None)
    if (game::GameAudio* audio = game::GameAudio::Instance()) audio->Play(sound, soundVolume, false);
  // Starting the routine does not hold up this call, so the repair below happens at the hit and
  // not after disableTime.
  if (disableAfterHit) StartRoutine(DisableAfter(disableTime));
  if (destroyEffect == DestroyEffect::Restore && other.gameObject().CompareTag(player)) HealPlayer();
}

engine::Task<void> Destroyable::DisableAfter(float seconds) {
  co_await engine::WaitForSeconds{seconds};
  gameObject().SetActive(false);
}

void Destroyable::HealPlayer() {
  game::LevelManager* level = game::LevelManager::Instance();
  // Without a level manager or a live player car the repair is skipped quietly.
  if (Vehicle* car = level ? level->playerVehicle.Get() : nullptr) car->RestoreAllParts();
}

void Destroyable::Restore() {
  isEnabled = true;
  StopAllRoutines();  // a pending hide must not undo this restore
  RBActivator::Restore();
}

}  // namespace REDudazuzOridare
