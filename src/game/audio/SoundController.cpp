/*
 * Builds child audio sources for the clips a car has been given and drives them from the car's
 * state. Start finds the vehicle and creates the sources; after that Update sets the continuous
 * sounds each frame, while OnCollision plays single hits. Sources are reached through weak
 * references, so a sound without a clip, or whose source is gone, is skipped. Finish ends the
 * per-frame work, stops the sources and plays the engine-stop clip.
 */
#include "game/audio/SoundController.h"

#include "engine/audio/AudioListener.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Collision.h"
#include "game/vehicle/Vehicle.h"

#include <cmath>

namespace game {

using REDudazuzOridare::Vehicle;

// Only settings are registered here; the sources, the vehicle and the other running state are
// filled in by code.
void SoundController::Reflect(engine::TypeBuilder<SoundController>& t) {
  t.Base<engine::Component>();
  t.Field("soundBank", &SoundController::soundBank);
  t.Field("timeScaleFactor", &SoundController::timeScaleFactor);
  t.Field("engineThrottle", &SoundController::engineThrottle);
  t.Field("engineThrottleVolume", &SoundController::engineThrottleVolume);
  t.Field("engineThrottlePitchFactor", &SoundController::engineThrottlePitchFactor);
  t.Field("engineNoThrottle", &SoundController::engineNoThrottle);
  t.Field("engineNoThrottleVolume", &SoundController::engineNoThrottleVolume);
  t.Field("engineNoThrottlePitchFactor", &SoundController::engineNoThrottlePitchFactor);
  t.Field("startEngine", &SoundController::startEngine);
  t.Field("startEngineVolume", &SoundController::startEngineVolume);
  t.Field("startEnginePitch", &SoundController::startEnginePitch);
  t.Field("pressure", &SoundController::pressure);
  t.Field("enginePosition", &SoundController::enginePosition);
  t.Field("brakeNoise", &SoundController::brakeNoise);
  t.Field("brakeNoiseVolume", &SoundController::brakeNoiseVolume);
  t.Field("skid", &SoundController::skid);
  t.Field("skidVolume", &SoundController::skidVolume);
  t.Field("skidPitchFactor", &SoundController::skidPitchFactor);
  t.Field("crashHiSpeed", &SoundController::crashHiSpeed);
  t.Field("crashHighVolume", &SoundController::crashHighVolume);
  t.Field("crashLowSpeed", &SoundController::crashLowSpeed);
  t.Field("crashLowVolume", &SoundController::crashLowVolume);
  t.Field("scrapeNoise", &SoundController::scrapeNoise);
  t.Field("scrapeNoiseVolume", &SoundController::scrapeNoiseVolume);
  t.Field("shiftTrigger", &SoundController::shiftTrigger);
  t.Field("shiftTriggerVolume", &SoundController::shiftTriggerVolume);
  t.Field("reverseSound", &SoundController::reverseSound);
  t.Field("engineStart", &SoundController::engineStart);
  t.Field("engineStop", &SoundController::engineStop);
  t.Field("carHorn", &SoundController::carHorn);
}

engine::AudioSource* SoundController::CreateAudioSource(const engine::AudioClipRef& clip, bool loop,
                                                        bool playImmediately,
                                                        const engine::Vector3& position) {
  auto& child = engine::GameObject::Create(kSourceObjectName);
  child.transform().SetParent(&transform(), false);
  child.transform().SetLocalPosition(position);
  child.transform().SetLocalRotation(engine::kQuaternionIdentity);
  auto& source = child.AddComponent<engine::AudioSource>();
  source.clip = clip;
  // Playback starts only through an explicit Play, after the source has been fully set up.
  source.playOnAwake = false;
  if (loop) {
    // Loops are started at once but stay silent until Update gives them a volume.
    source.volume = 0;
    source.loop = true;
  } else {
    source.loop = false;
  }
  source.minDistance = kSourceMinDistance;
  // The engine pitch is set from the car's speed, so movement relative to the listener must not
  // shift it as well.
  source.dopplerLevel = 0;
  source.spatialBlend = 1;
  if (playImmediately) source.Play();
  // StopAll walks this list, so a source created elsewhere would not be stopped by it.
  sources.emplace_back(&source);
  return &source;
}

void SoundController::Start() {
  vehicle = gameObject().GetComponent<Vehicle>();
  // A controller may also sit on a child of the car (a level adds it below a car template's root).
  if (!vehicle) vehicle = gameObject().GetComponentInParent<Vehicle>();
  // Source positions are local to this object, so the marker's world position is converted;
  // without a marker the engine sounds sit at the object's origin.
  engine::Vector3 p{0, 0, 0};
  if (engine::Transform* marker = enginePosition.Get())
    p = transform().InverseTransformPoint(marker->position());
  const engine::Vector3 zero{0, 0, 0};
  // The engine and brake loops play from here on, so Update only has to change volume and pitch.
  if (engineThrottle) engineThrottleSource = CreateAudioSource(engineThrottle, true, true, p);
  if (engineNoThrottle) engineNoThrottleSource = CreateAudioSource(engineNoThrottle, true, true, p);
  if (brakeNoise) brakeNoiseSource = CreateAudioSource(brakeNoise, true, true, zero);
  if (pressure) {
    engine::AudioSource* s = CreateAudioSource(pressure, false, false, p);
    s->volume = startEngineVolume;
    s->pitch = startEnginePitch;
    pressureSource = s;
  }
  if (soundBank && soundBank->crashBig)
    crashDynamicSource = CreateAudioSource(soundBank->crashBig, false, false, zero);
  if (crashHiSpeed) crashHiSpeedSource = CreateAudioSource(crashHiSpeed, false, false, zero);
  if (crashLowSpeed) crashLowSpeedSource = CreateAudioSource(crashLowSpeed, false, false, zero);
  if (scrapeNoise) scrapeNoiseSource = CreateAudioSource(scrapeNoise, false, false, zero);
  if (shiftTrigger) {
    engine::AudioSource* s = CreateAudioSource(shiftTrigger, false, false, zero);
    s->volume = shiftTriggerVolume;
    shiftTriggerSource = s;
  }
}

void SoundController::PlayShiftIfTriggered(bool markPlayed) {
  Vehicle* car = vehicle.Get();
  if (!car->shiftTriggered) return;
  if (engine::AudioSource* s = shiftTriggerSource.Get()) s->Play();
  // Cleared even when there is no shift source, so one gear change is handled once and not again
  // on the next frame.
  car->shiftTriggered = false;
  if (markPlayed) car->soundPlayed = true;
}

void SoundController::Update() {
  // A paused listener leaves all volumes, pitches and pending shift flags as they are until the
  // pause ends.
  if (engine::AudioListener::pause() || isFinished) return;
  Vehicle* car = vehicle.Get();
  if (!car || car->isDestroyed) return;
  const float timeScale = engine::Time::timeScale();

  // A braking power of 5 at normal time gives 0.5 * 0.2 = 0.1 with the default volume; powers of
  // 10 and above all give the full 0.2.
  if (engine::AudioSource* s = brakeNoiseSource.Get())
    s->volume = engine::Clamp01(car->brakingPower * 0.1f) * brakeNoiseVolume * timeScale;
  PlayShiftIfTriggered(true);
  // Almost stopped while braking: whole units round to 0 but tenths do not (ties go to even).
  if (engine::AudioSource* s = pressureSource.Get())
    if (car->brake != 0 && std::nearbyint(velo) == 0 && std::nearbyint(velo * 10) != 0 && !s->isPlaying())
      s->Play();

  // A car whose maximum speed is 0 is treated as standing still, which avoids a division by zero.
  const float speedShare = car->maxForwardSpeed != 0 ? car->speed / car->maxForwardSpeed : 0.0f;
  // Shared input for both engine loops. At half speed, with normal time and default factors, it is
  // 0.5: the no-throttle volume is 0.5 * 0.35 = 0.175, the throttle volume 0.5 * 0.35 * 1.2 =
  // 0.21, and both pitches are 0.5 + 0.5 = 1. At time scale 0 both volumes are 0 and both pitches
  // 0.5.
  const float s = speedShare * timeScale * timeScaleFactor;
  if (engine::AudioSource* src = engineNoThrottleSource.Get()) {
    _engineNoThrottleVolume = engine::Clamp01(s * engineNoThrottleVolume);
    _engineNoThrottlePitchFactor = s * engineNoThrottlePitchFactor + 0.5f;
    src->volume = _engineNoThrottleVolume;
    src->pitch = _engineNoThrottlePitchFactor;
  }
  if (engine::AudioSource* src = engineThrottleSource.Get()) {
    _engineThrottleVolume = engine::Clamp01(s * engineThrottleVolume * 1.2f);
    src->volume = _engineThrottleVolume;
    src->pitch = s * engineThrottlePitchFactor + 0.5f;
  }
  PlayShiftIfTriggered(false);
}

void SoundController::OnCollision(const engine::Collision& collision, float /*force*/) {
  if (engine::AudioListener::pause()) return;
  const engine::Vector3 v = collision.relativeVelocity;
  // Without a contact point the zero normal makes the dot product 0, which leaves only the 0.3
  // base share below.
  const engine::Vector3 n = collision.contactCount > 0 ? collision.GetContact(0).normal : engine::kVectorZero;
  // Speed times directness, each limited to 1. A relative speed of 8 straight into the surface
  // gives 0.8 * 1 = 0.8; the same speed along the surface gives 0.8 * 0.3 = 0.24.
  volumeFactor = engine::Clamp01(engine::Magnitude(v) * 0.1f) *
                 engine::Clamp01(std::fabs(engine::Dot(engine::Normalized(v), n)) + 0.3f);
  engine::AudioSource* high = crashHiSpeedSource.Get();
  engine::AudioSource* low = crashLowSpeedSource.Get();
  engine::AudioSource* scrape = scrapeNoiseSource.Get();
  // At most one sound starts per collision. A hard hit while the high-speed sound is still playing
  // falls through to the low-speed one, and while that plays too, to the scrape.
  if (high && volumeFactor > 0.9f && !high->isPlaying()) {
    high->volume = engine::Clamp01(volumeFactor * crashHighVolume);
    high->Play();
  } else if (low && !low->isPlaying()) {
    low->volume = engine::Clamp01(volumeFactor * crashLowVolume);
    low->Play();
  } else if (scrape && !scrape->isPlaying()) {
    scrape->volume = SetScrapeNoiseVolume(collision, 1);
    scrape->loop = false;
    scrape->Play();
  }
}

// The share is 1 for sliding along the surface and 0 for a head-on hit or no contact. The product
// is clamped before it is multiplied by the frame time: speed 4 along the surface with factor 1
// and volume 1 clamps to 1, and a 0.02 s frame returns 0.02.
float SoundController::SetScrapeNoiseVolume(const engine::Collision& collision, float factor) const {
  const engine::Vector3 v = collision.relativeVelocity;
  float a = 0;
  if (collision.contactCount > 0)
    a = 1 - std::fabs(engine::Dot(collision.GetContact(0).normal, engine::Normalized(v)));
  return engine::Clamp01(engine::Magnitude(v) / factor * a * scrapeNoiseVolume) * engine::Time::deltaTime();
}

void SoundController::StopAll() {
  for (const auto& ref : sources)
    if (engine::AudioSource* s = ref.Get()) s->Stop();
}

void SoundController::Finish() {
  isFinished = true;
  // Must come before the stop sound: on a second call that source is already in the list and would
  // be cut off.
  StopAll();
  if (!engineStop) return;
  engine::AudioSource* s = engineStartEndSource.Get();
  if (!s) {
    s = CreateAudioSource(engineStop, false, false, engine::kVectorZero);
    engineStartEndSource = s;
  }
  s->clip = engineStop;
  s->Play();
}

// Hits are stopped, while the loops are only muted and keep running. Update sets the engine
// volumes again on its next full pass, so the mute lasts only while Update returns early.
void SoundController::ClearAudio() {
  if (engine::AudioSource* s = crashHiSpeedSource.Get()) s->Stop();
  if (engine::AudioSource* s = crashLowSpeedSource.Get()) s->Stop();
  if (engine::AudioSource* s = engineThrottleSource.Get()) s->volume = 0;
  if (engine::AudioSource* s = engineNoThrottleSource.Get()) s->volume = 0;
  if (engine::AudioSource* s = scrapeNoiseSource.Get()) s->volume = 0;
}

engine::Task<void> SoundController::WaitForEngineStart(float time) {
  co_await engine::WaitForSeconds{time};
  // The sources are looked up after the wait, because they may have been destroyed during it.
  if (engine::AudioSource* s = engineThrottleSource.Get()) s->Play();
  if (engine::AudioSource* s = engineNoThrottleSource.Get()) s->Play();
}

}  // namespace game
