/*
 * Plays the scene's sounds and music and controls the global listener's volume and pause. Awake
 * registers the manager and collects the audio sources on its object: the first carries music, the
 * rest form a pool that sounds use in turn. The Play overloads that take a sound or a clip all end
 * in the one that picks a pool source. Pausing fades the listener's volume but leaves soundVolume
 * alone, so the level can be restored from it afterwards. MusicOnStart finds the manager and hands
 * it one of its own track paths.
 */
#include "game/audio/AudioManager.h"

#include "engine/audio/AudioListener.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"

#include <algorithm>

namespace game {

namespace {
constexpr const char* kTooFewSources =
    "AR: AudioManager needs at least two AudioSources on its object (music and one for sounds); sound "
    "skipped";
constexpr const char* kNoSoundBank = "AR: AudioManager has no soundBankSO; set it in the level file";
}  // namespace

void AudioManager::Reflect(engine::TypeBuilder<AudioManager>& t) {
  t.Base<engine::Component>();
  t.Field("soundBankSO", &AudioManager::soundBankSO);
  t.Field("defaultSoundVolume", &AudioManager::defaultSoundVolume);
  t.Field("pauseFadeTime", &AudioManager::pauseFadeTime);
  t.Field("isPausing", &AudioManager::isPausing);
  t.Field("isPaused", &AudioManager::isPaused);
  t.Field("pause", &AudioManager::pause);
  t.Field("soundVolume", &AudioManager::soundVolume);
  t.Field("musicVolume", &AudioManager::musicVolume);
  t.Field("music", &AudioManager::music);
  t.Field("last", &AudioManager::last);
}

AudioManager* AudioManager::Instance() {
  if (AudioManager* m = instance_.Get()) return m;
  return engine::GameObject::FindObjectOfType<AudioManager>();
}

void AudioManager::Awake() {
  instance_ = this;
  SceneSeam<GameAudio>::Set(this);
  // The listener's pause is global rather than part of this object, so one left on by an earlier
  // manager would silence this one.
  engine::AudioListener::SetPause(false);
  sources.clear();
  for (engine::AudioSource* s : gameObject().GetComponents<engine::AudioSource>()) sources.emplace_back(s);
}

void AudioManager::OnDestroy() {
  // A newer manager may already have put itself here in its own Awake; its registration must
  // survive the destruction of the old one.
  if (instance_.Get() == this) instance_.Reset();
  SceneSeam<GameAudio>::ClearIf(this);
}

void AudioManager::SoundVolume(float value) {
  engine::AudioListener::SetVolume(engine::Clamp01(value));
  soundVolume = engine::AudioListener::volume();
}

void AudioManager::MusicVolume(float value) {
  musicVolume = value;
  UpdateMusicVolume();
}

void AudioManager::UpdateMusicVolume() {
  // With no live music source the value is only remembered; PlayMusic applies it to the source
  // later.
  if (!sources.empty())
    if (engine::AudioSource* s = sources[0].Get()) s->volume = musicVolume;
}

// isPaused turns true on request, isPausing covers the fade, and pause turns true once the
// listener is stopped. With soundVolume at 0 there is nothing to fade, so the listener stops at
// once.
void AudioManager::Pause(bool value) {
  if (value) {
    if (isPaused || isPausing) return;
    isPaused = true;
    if (soundVolume > 0) {
      isPausing = true;
      fade_ = StartRoutine(FadeOutRoutine());
    } else {
      pause = true;
      engine::AudioListener::SetPause(true);
    }
    return;
  }
  // A fade left running would mute and pause the listener again after this resume.
  if (!fade_.IsNull()) StopRoutine(fade_);
  fade_ = {};
  isPausing = false;
  engine::AudioListener::SetVolume(soundVolume);
  engine::AudioListener::SetPause(false);
  isPaused = false;
  pause = false;
}

void AudioManager::PauseImmediate() {
  if (!fade_.IsNull()) StopRoutine(fade_);
  fade_ = {};
  isPausing = false;
  pause = true;
  engine::AudioListener::SetPause(true);
  engine::AudioListener::SetVolume(soundVolume);
}

// Real time, so the fade runs while the game's time scale is 0.
engine::Task<void> AudioManager::FadeOutRoutine() {
  const double start = engine::Time::realtimeSinceStartup();
  for (;;) {
    const float elapsed = float(engine::Time::realtimeSinceStartup() - start);
    if (elapsed >= pauseFadeTime) break;
    // Each step starts from the already lowered volume, so the drop is faster than linear: with a
    // fade time of 0.5 and volume 1, a step at 0.1 s gives 0.8 and the next at 0.2 s gives 0.8 *
    // 0.6 = 0.48. A fade time of 0 leaves the loop before this division.
    engine::AudioListener::SetVolume(
        engine::Lerp(engine::AudioListener::volume(), 0.0f, elapsed / pauseFadeTime));
    co_await engine::NextFrame{};
  }
  engine::AudioListener::SetVolume(0);
  engine::AudioListener::SetPause(true);
  co_await engine::NextFrame{};
  engine::AudioListener::SetPause(true);
  // Sounds that ignore the pause go on at the normal volume.
  engine::AudioListener::SetVolume(soundVolume);
  pause = true;
  isPausing = false;
  isPaused = true;
  fade_ = {};
}

const engine::AudioClipRef& AudioManager::ClipOf(Sound sound) {
  // Static, because the function returns a reference that must stay valid after the call.
  static const engine::AudioClipRef kNone;
  if (!soundBankSO) {
    engine::Console::Error(kNoSoundBank);
    return kNone;
  }
  return soundBankSO->GetAudioClip(sound);
}

void AudioManager::Play(Sound sound) { Play(ClipOf(sound), soundVolume, true); }
void AudioManager::Play(Sound sound, bool ignorePause) { Play(ClipOf(sound), soundVolume, ignorePause); }
void AudioManager::Play(Sound sound, float volume, bool ignorePause) {
  Play(ClipOf(sound), volume, ignorePause);
}
void AudioManager::Play(const engine::AudioClipRef& clip) { Play(clip, soundVolume, true); }
void AudioManager::Play(const engine::AudioClipRef& clip, bool ignorePause) {
  Play(clip, soundVolume, ignorePause);
}

// Pool sources are taken in rotation without checking whether they are busy: with four sources the
// order is 1, 2, 3, 1, and a sound still playing on the chosen source loses its clip to the new
// one.
void AudioManager::Play(const engine::AudioClipRef& clip, float volume, bool ignorePause) {
  if (soundVolume == 0) return;
  if (sources.size() < 2) {
    engine::Console::Error(kTooFewSources);
    return;
  }
  // last is a reflected field and may hold any number; resetting it to 1 also keeps sounds off the
  // music source at 0.
  if (last < 1 || last >= int(sources.size())) last = 1;
  if (engine::AudioSource* source = sources[std::size_t(last)].Get()) {
    source->volume = volume;
    source->clip = clip;
    source->ignoreListenerPause = ignorePause;
    source->Play();
  }
  // The index advances even if the source was gone, so a destroyed source costs one sound per
  // round instead of blocking the pool.
  ChangeSourceIndex();
}

void AudioManager::Play(engine::AudioSource& source, bool ignorePause) {
  if (soundVolume == 0) return;
  source.ignoreListenerPause = ignorePause;
  source.Play();
}

void AudioManager::ChangeSourceIndex() {
  ++last;
  if (last >= int(sources.size())) last = 1;
}

void AudioManager::PlayMusic(const std::string& path) {
  if (sources.empty()) {
    engine::Console::Error(kTooFewSources);
    return;
  }
  engine::AudioSource* source = sources[0].Get();
  if (!source) return;
  std::string error;
  auto clip = engine::AudioClip::Load(path, error);
  if (!clip) engine::Console::Warning("AR: PlayMusic: " + error);
  // After a failed load this still replaces the previous track, with a reference that has the path
  // but no clip.
  source->clip = engine::AudioClipRef(std::move(clip), path);
  source->volume = musicVolume;
  source->loop = true;
  source->Play();
}

void AudioManager::StopMusic() {
  if (!sources.empty())
    if (engine::AudioSource* s = sources[0].Get()) s->Stop();
}

void MusicOnStart::Reflect(engine::TypeBuilder<MusicOnStart>& t) {
  t.Base<engine::Component>();
  t.Field("track", &MusicOnStart::track);
}

// The manager's Awake must have run before this, since PlayMusic finds no source until the list is
// filled.
void MusicOnStart::Start() {
  AudioManager* manager = AudioManager::Instance();
  if (!manager) {
    engine::Console::Warning("AR: MusicOnStart: the scene has no AudioManager to play music through");
    return;
  }
  if (track < 0 || track >= static_cast<int>(manager->music.size())) {
    engine::Console::Warning("AR: MusicOnStart: track " + std::to_string(track) + " is not one of the " +
                             std::to_string(manager->music.size()) + " music tracks");
    return;
  }
  manager->PlayMusic(manager->music[static_cast<std::size_t>(track)]);
}

}  // namespace game
