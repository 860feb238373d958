// Where the game hears from, and the two switches every source obeys: the global volume and the pause.
// The component marks the listening object (usually the main camera); without one the listener sits at
// the origin. The volume and pause are global, as on every mainstream engine, and last for the run.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Reflection.h"

namespace engine {

class AudioListener final : public Component {
 public:
  static void Reflect(TypeBuilder<AudioListener>& t);

  // 0..1 (other values are clamped), applied on top of every source's volume.
  static float volume();
  static void SetVolume(float value);
  // A paused listener holds every source that does not ignore the pause; they go on when it resumes.
  static bool pause();
  static void SetPause(bool value);
  // Something of the device covers the application (a popup, a full-screen ad): as on a phone every
  // source holds, those that ignore the listener's pause too, until it is uncovered. So does an
  // application whose time stands still (Time::applicationPaused).
  static bool applicationCovered();
  static void SetApplicationCovered(bool value);
  // Volume 1, not paused, not covered (a new sound system starts so).
  static void ResetGlobals();

  // The listener enabled last that is still active and enabled, or nullptr.
  static AudioListener* Current();

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine
