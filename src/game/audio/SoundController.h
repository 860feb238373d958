// A car's sounds: looping engine sources whose volume and pitch follow the car's speed every frame, and
// brake, air-pressure, gear-shift and collision sounds. It makes its own sources on child objects.
#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Assets.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"
#include "game/audio/SoundBankSO.h"
#include "game/flow/LevelSeams.h"

#include <vector>

namespace REDudazuzOridare {
// A forward declaration is enough here, since the header only holds a weak reference; the full
// type is needed where the car's fields are read.
class Vehicle;
}

namespace game {

// The clip and factor fields have to be set before Start, which makes a source only for a clip
// that is present. Adding a clip later does not create its source.
class SoundController : public engine::Component, public CarSounds {
 public:
  static constexpr const char* kSourceObjectName = "audio";
  static constexpr float kSourceMinDistance = 10;  // metres

  engine::AssetRef<SoundBankSO> soundBank;
  // Scales volume and pitch of both engine loops; the brake sound does not use it.
  float timeScaleFactor = 1;
  engine::AudioClipRef engineThrottle;
  // Update multiplies this by a further 1.2, so the default reaches 0.42 at full speed and normal
  // time.
  float engineThrottleVolume = 0.35f;
  // Added to a base pitch of 0.5: the default runs from 0.5 at standstill to 1.5 at full speed.
  float engineThrottlePitchFactor = 1;
  engine::AudioClipRef engineNoThrottle;
  float engineNoThrottleVolume = 0.35f;
  float engineNoThrottlePitchFactor = 1;
  engine::AudioClipRef startEngine;
  float startEngineVolume = 1;  // applied to the pressure sound
  float startEnginePitch = 1;   // applied to the pressure sound
  engine::AudioClipRef pressure;
  // Read once in Start; moving the marker afterwards does not move the engine sources.
  engine::WeakRef<engine::Transform> enginePosition;
  engine::AudioClipRef brakeNoise;
  float brakeNoiseVolume = 0.2f;
  engine::AudioClipRef skid;
  float skidVolume = 1;
  float skidPitchFactor = 1;
  engine::AudioClipRef crashHiSpeed;
  float crashHighVolume = 0.75f;
  engine::AudioClipRef crashLowSpeed;
  float crashLowVolume = 0.7f;
  engine::AudioClipRef scrapeNoise;
  float scrapeNoiseVolume = 1;
  engine::AudioClipRef shiftTrigger;
  float shiftTriggerVolume = 1;
  engine::AudioClipRef reverseSound;
  engine::AudioClipRef engineStart;
  engine::AudioClipRef engineStop;
  engine::AudioClipRef carHorn;

  // State.
  std::vector<engine::WeakRef<engine::AudioSource>> sources;
  // This and the next two hold what Update last computed for the engine loops. They are
  // overwritten before use, so setting them has no effect on the sound.
  float _engineThrottleVolume = 0;
  float _engineNoThrottleVolume = 0;
  float _engineNoThrottlePitchFactor = 1;
  // Set by Finish; from then on Update does nothing.
  bool isFinished = false;
  engine::WeakRef<REDudazuzOridare::Vehicle> vehicle;
  // Strength of the latest collision, from 0 to 1.
  float volumeFactor = 0;
  // Update plays the pressure sound, while the car brakes, only when this is near zero but not
  // zero: 0.3 rounds to 0 and its tenfold to 3, so it plays; 0.04 rounds to 0 both times, so it
  // does not.
  float velo = 0;
  engine::WeakRef<engine::AudioSource> engineThrottleSource;
  engine::WeakRef<engine::AudioSource> engineNoThrottleSource;
  engine::WeakRef<engine::AudioSource> pressureSource;
  engine::WeakRef<engine::AudioSource> brakeNoiseSource;
  engine::WeakRef<engine::AudioSource> crashHiSpeedSource;
  engine::WeakRef<engine::AudioSource> crashLowSpeedSource;
  engine::WeakRef<engine::AudioSource> scrapeNoiseSource;
  engine::WeakRef<engine::AudioSource> shiftTriggerSource;
  engine::WeakRef<engine::AudioSource> crashDynamicSource;
  // Empty until the first Finish with a stop clip, then reused.
  engine::WeakRef<engine::AudioSource> engineStartEndSource;
  engine::WeakRef<engine::AudioSource> CarHornSource;
  engine::WeakRef<engine::AudioSource> skidSource;
  engine::WeakRef<engine::AudioSource> reverseSource;

  static void Reflect(engine::TypeBuilder<SoundController>& t);

  void Start() override;
  void Update() override;

  // CarSounds: the player's car calls these.
  void OnCollision(const engine::Collision& collision, float force) override;
  void SetVelo(float value) override { velo = value; }

  // The speed is divided by factor, so it must not be 0.
  float SetScrapeNoiseVolume(const engine::Collision& collision, float factor) const;
  void StopAll();
  void Finish();
  void HandleEndGameAnimationStarted() { Finish(); }
  void ClearAudio();
  engine::Task<void> WaitForEngineStart(float time);  // game time
  // The returned source belongs to the new child object; keep it as a weak reference and do not
  // delete it.
  engine::AudioSource* CreateAudioSource(const engine::AudioClipRef& clip, bool loop, bool playImmediately,
                                         const engine::Vector3& position);

 private:
  // Reads the vehicle unchecked, so the caller must have made sure it still exists.
  void PlayShiftIfTriggered(bool markPlayed);
};

}  // namespace game
