/*
 * Keeps the playback state of one main voice and a fixed pool of one-shots. Play, Stop and
 * PlayOneShot change that state first-hand and tell the sound system only when a voice must fall
 * silent; new sounds are flagged with restart. The source works without a system too, and tries to
 * join one on Awake and whenever it plays.
 */
#include "engine/audio/AudioSource.h"

#include "engine/audio/AudioSystem.h"

#include <algorithm>

namespace engine {

void AudioSource::Reflect(TypeBuilder<AudioSource>& t) {
  t.Base<Component>();
  t.Field("clip", &AudioSource::clip);
  t.Field("volume", &AudioSource::volume);
  t.Field("pitch", &AudioSource::pitch);
  t.Field("loop", &AudioSource::loop);
  t.Field("playOnAwake", &AudioSource::playOnAwake);
  t.Field("ignoreListenerPause", &AudioSource::ignoreListenerPause);
  t.Field("minDistance", &AudioSource::minDistance);
  t.Field("maxDistance", &AudioSource::maxDistance);
  t.Field("dopplerLevel", &AudioSource::dopplerLevel);
  t.Field("spatialBlend", &AudioSource::spatialBlend);
}

AudioSource::~AudioSource() {
  // The stored pointer is used only if it is still the current system, since the one joined
  // earlier may be gone.
  if (system_ && system_ == AudioSystem::Current()) system_->Forget(*this);
}

void AudioSource::Awake() { AttachToSystem(); }

void AudioSource::AttachToSystem() {
  if (system_) return;
  if (AudioSystem* s = AudioSystem::Current()) s->Track(*this);
}

void AudioSource::OnEnable() {
  if (playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() {
  Stop();
  if (system_ && system_ == AudioSystem::Current()) system_->Forget(*this);
  system_ = nullptr;
}

void AudioSource::Play() {
  AttachToSystem();
  // The voice holds its own share, so assigning another clip to the field does not disturb the
  // sound already playing.
  main_.clip = clip.shared();
  main_.position = 0;
  main_.volumeScale = 1;
  main_.active = main_.clip != nullptr;
  main_.restart = main_.active;
  main_.looping = loop;
  // Without a clip nothing restarts, so the previous sound has to be cut off here.
  if (!main_.active && system_) system_->Silence(main_);
}

void AudioSource::Stop() {
  main_.active = false;
  for (Voice& v : oneShots_) v.active = false;
  if (system_) {
    system_->Silence(main_);
    for (Voice& v : oneShots_) system_->Silence(v);
  }
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
  if (!oneShot) return;
  AttachToSystem();
  Voice* slot = nullptr;
  for (Voice& v : oneShots_)
    if (!v.active) {
      slot = &v;
      break;
    }
  // With all 8 slots busy, the lowest order number marks the oldest one-shot, which gives way.
  if (!slot)
    slot = &*std::min_element(oneShots_.begin(), oneShots_.end(),
                              [](const Voice& a, const Voice& b) { return a.order < b.order; });
  // Silenced before the slot's clip is replaced.
  if (system_) system_->Silence(*slot);
  slot->clip = oneShot;
  slot->position = 0;
  slot->volumeScale = std::max(0.0f, volumeScale);
  slot->active = true;
  slot->restart = true;
  slot->looping = false;
  slot->order = ++oneShotCounter_;
}

bool AudioSource::isPlaying() const {
  if (main_.active) return true;
  return std::any_of(oneShots_.begin(), oneShots_.end(), [](const Voice& v) { return v.active; });
}

}  // namespace engine
