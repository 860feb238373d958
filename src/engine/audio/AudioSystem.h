// The sound system: one OpenAL Soft device (or none) for the run. Every frame it advances the sources'
// playback on the engine's clock and mirrors sources, the listener's pose, volume and pause to the
// device. Without a sound device the game runs silently with the same playback state. A loopback output
// renders the mix into memory exactly in step with the frames (tests and offline renders).
// While the application is covered by something of the device or paused (its time standing still) every
// source is held, those that ignore the listener's pause too, as a phone holds the sound of an app that
// lost the focus: nothing advances, and each voice goes on from where it was when that ends.
#pragma once

#include "engine/audio/AudioSource.h"
#include "engine/core/Runtime.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class AudioSource;

struct AudioSystemDef {
  enum class Output {
    Device,    // the default sound device; silent when there is none
    Loopback,  // rendered into memory, frame by frame (mono float at loopbackRate)
    None,      // silent
  };
  Output output = Output::Device;
  int loopbackRate = 44100;  // Hz
};

class AudioSystem final : public System {
 public:
  explicit AudioSystem(const AudioSystemDef& def = {});
  ~AudioSystem() override;

  static AudioSystem* Current();  // the system of the running runtime, if any

  bool hasDevice() const { return device_ != nullptr; }
  const std::string& deviceName() const { return deviceName_; }

  // Loopback output: the mono mix rendered so far and its rate.
  const std::vector<float>& rendered() const { return rendered_; }
  void ClearRendered() { rendered_.clear(); }
  int outputRate() const { return def_.loopbackRate; }
  // Writes the rendered mix as 16-bit mono WAV. False with the reason in `error`.
  bool WriteRenderedWav(const std::filesystem::path& file, std::string& error) const;

  void BeginFrame() override;
  void EndFrame() override;

 private:
  friend class AudioSource;
  void Track(AudioSource& source);
  void Forget(AudioSource& source);
  // Stops the voice on the device and gives its device source back (the voice's own state is kept).
  void Silence(AudioSource::Voice& voice);
  // Held: the listener's pause holds the voice (unless its source ignores that pause), the application's
  // pause, or a pitch of 0.
  bool Holds(const AudioSource& source, bool listenerPaused) const;
  void SyncVoice(AudioSource& source, AudioSource::Voice& voice, bool held, bool spatial,
                 const Vector3& position, const Vector3& velocity);
  unsigned AcquireDeviceSource();
  unsigned BufferFor(const AudioClip& clip);
  void OpenDevice();
  void CloseDevice();

  AudioSystemDef def_;
  void* device_ = nullptr;         // ALCdevice*
  void* context_ = nullptr;        // ALCcontext*
  void* renderSamples_ = nullptr;  // alcRenderSamplesSOFT of a loopback device
  std::string deviceName_;
  std::vector<AudioSource*> sources_;
  std::vector<unsigned> freeDeviceSources_;
  std::vector<unsigned> allDeviceSources_;
  std::unordered_map<std::uint64_t, unsigned> buffers_;  // clip serial -> device buffer
  std::vector<float> rendered_;
  double renderCarry_ = 0;          // fraction of a sample owed to the next frame
  bool applicationPaused_ = false;  // covered or paused as the frame started (when its time scale was taken)
};

// Adds the sound system to a runtime (once). Headless runs without a chosen OpenAL driver use OpenAL
// Soft's null backend.
void RegisterAudio(Runtime& runtime, const AudioSystemDef& def = {});
// Registers AudioSource and AudioListener with the type registry. Idempotent.
void RegisterAudioTypes();

}  // namespace engine
