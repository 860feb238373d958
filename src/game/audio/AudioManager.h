// The scene's sound hub: short sounds through a small pool of sources on its own object, music on a
// source of its own, the global sound volume and a pause that fades out on real time first.
#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Assets.h"
#include "engine/core/Component.h"
#include "engine/core/Reflection.h"
#include "game/audio/SoundBankSO.h"
#include "game/flow/LevelSeams.h"

#include <string>
#include <vector>

namespace game {

class AudioManager : public engine::Component, public GameAudio {
 public:
  static constexpr const char* kMenuMusic = "Audio/Music/menu";
  static constexpr const char* kGameMusic = "Audio/Music/game";

  engine::AssetRef<SoundBankSO> soundBankSO;
  float defaultSoundVolume = 1;
  float pauseFadeTime = 0.5f;  // real seconds of fade-out before the pause
  bool isPausing = false;
  bool isPaused = false;
  bool pause = false;
  float soundVolume = 1;
  float musicVolume = 0;
  std::vector<std::string> music{kMenuMusic, kGameMusic};
  // Every source of the object, taken when it is created: 0 plays music, 1..n-1 are the pool.
  std::vector<engine::WeakRef<engine::AudioSource>> sources;
  int last = 1;

  static void Reflect(engine::TypeBuilder<AudioManager>& t);
  // The registered manager, else the first one of the scene; nullptr when there is none.
  static AudioManager* Instance();

  float SoundVolume() const { return soundVolume; }
  void SoundVolume(float value);
  float MusicVolume() const { return musicVolume; }
  void MusicVolume(float value);
  void UpdateMusicVolume();
  bool Pause() const { return pause; }
  void Pause(bool value);
  void PauseImmediate();

  void Play(Sound sound) override;  // ignoring the pause, at the sound volume
  void PlayOneShot(Sound sound) { Play(sound); }
  void Play(Sound sound, bool ignorePause);
  void Play(Sound sound, float volume, bool ignorePause) override;
  void Play(const engine::AudioClipRef& clip);
  void Play(const engine::AudioClipRef& clip, bool ignorePause);
  void Play(const engine::AudioClipRef& clip, float volume, bool ignorePause);
  void Play(engine::AudioSource& source, bool ignorePause = true);
  void ChangeSourceIndex();
  void PlayMusic(const std::string& path);
  void StopMusic();

  void Awake() override;
  void OnDestroy() override;

 private:
  const engine::AudioClipRef& ClipOf(Sound sound);
  engine::Task<void> FadeOutRoutine();
  engine::RoutineHandle fade_{};

  static inline engine::WeakRef<AudioManager> instance_;
};

// Starts one of the audio manager's music tracks when its scene starts (index into `music`: 0 the menu
// track, 1 the game track). Put it on the manager's object or anywhere in the level.
class MusicOnStart : public engine::Component {
 public:
  int track = 1;

  static void Reflect(engine::TypeBuilder<MusicOnStart>& t);
  void Start() override;
};

}  // namespace game
