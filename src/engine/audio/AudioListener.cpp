/*
 * Holds the process-wide listening state that the sound system reads each frame: volume, pause,
 * covered flag and the component that hears. Enabling a listener makes it current, while
 * ResetGlobals restores the volume and flags but leaves the current listener alone.
 */
#include "engine/audio/AudioListener.h"

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"

namespace engine {

namespace {
float listenerVolume = 1;
WeakRef<AudioListener> currentListener;
bool listenerPaused = false;
bool applicationCoveredFlag = false;
}  // namespace

void AudioListener::Reflect(TypeBuilder<AudioListener>& t) { t.Base<Component>(); }

float AudioListener::volume() { return listenerVolume; }
void AudioListener::SetVolume(float value) { listenerVolume = Clamp01(value); }
bool AudioListener::pause() { return listenerPaused; }
void AudioListener::SetPause(bool value) { listenerPaused = value; }
bool AudioListener::applicationCovered() { return applicationCoveredFlag; }
void AudioListener::SetApplicationCovered(bool value) { applicationCoveredFlag = value; }
void AudioListener::ResetGlobals() {
  listenerVolume = 1;
  listenerPaused = false;
  applicationCoveredFlag = false;
}

AudioListener* AudioListener::Current() {
  AudioListener* l = currentListener.Get();
  return l && l->isActiveAndEnabled() ? l : nullptr;
}

void AudioListener::OnEnable() { currentListener = this; }
void AudioListener::OnDisable() {
  // If A is enabled and then B, disabling A must leave B current.
  if (currentListener.Get() == this) currentListener.Reset();
}

}  // namespace engine
