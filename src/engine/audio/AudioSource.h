// A sound source on an object: one clip played, stopped or looped at a volume and pitch, plus one-shots
// that play beside it. Playback state is kept here on the engine's clock (so `isPlaying` is the same in
// every run); the sound system mirrors it to the device each frame. A source that does not ignore the
// listener's pause is held while the listener is paused.
#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"

#include <array>
#include <memory>

namespace engine {

class AudioSystem;

class AudioSource final : public Component {
 public:
  static constexpr int kMaxOneShots = 8;  // one-shots beyond this cut off the oldest

  AudioClipRef clip;
  float volume = 1;  // 0..1
  float pitch = 1;   // playback speed; 0 holds the sound
  bool loop = false;
  bool playOnAwake = false;  // plays when it becomes active and enabled
  bool ignoreListenerPause = false;
  float minDistance = 1;    // metres: full volume inside, then falling off as minDistance / distance
  float maxDistance = 500;  // metres: no further fall-off beyond
  float dopplerLevel = 1;   // 0 turns the Doppler shift off
  float spatialBlend = 0;   // 0: heard as 2D (no position), 1: placed in 3D (at 0.5 and above)

  ~AudioSource() override;
  static void Reflect(TypeBuilder<AudioSource>& t);

  void Play();  // from the start of `clip`; cuts off what the source itself was playing
  void Stop();  // the clip and every one-shot
  void PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale = 1);
  void PlayOneShot(const AudioClipRef& oneShot, float volumeScale = 1) {
    PlayOneShot(oneShot.shared(), volumeScale);
  }
  // The clip or a one-shot is playing (a source held by the listener's pause still counts).
  bool isPlaying() const;
  float time() const { return float(main_.position); }  // seconds into the clip

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  // One sounding voice: the clip or a one-shot. Owned by the source, mirrored by the sound system.
  struct Voice {
    std::shared_ptr<AudioClip> clip;
    double position = 0;  // seconds into the clip
    float volumeScale = 1;
    bool active = false;
    bool restart = false;  // (re)start on the device at the next sync
    bool looping = false;
    unsigned deviceSource = 0;  // 0: none
    std::uint64_t order = 0;    // start order of one-shots
  };

 private:
  friend class AudioSystem;
  void AttachToSystem();  // a source made before the sound system joins it when it first plays
  Voice main_;
  std::array<Voice, kMaxOneShots> oneShots_{};
  std::uint64_t oneShotCounter_ = 0;
  Vector3 lastPosition_{0, 0, 0};
  bool hasLastPosition_ = false;
  AudioSystem* system_ = nullptr;
};

}  // namespace engine
