/*
 * Mirrors the playback state of tracked audio sources to an OpenAL device and advances it on the
 * engine's clock. BeginFrame fixes the application's pause for the frame; EndFrame pushes the
 * listener and voices to the device, renders the loopback mix if there is one, and then moves the
 * positions forward. Sources join through Track and leave through Forget, and their voices borrow
 * device sources from a capped pool that Silence refills. A null context_ means silent output:
 * device steps are skipped while positions still advance.
 */
#include "engine/audio/AudioSystem.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioLibraries.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace engine {

namespace {

using audio_libraries::Al;
using audio_libraries::Sf;

constexpr const char* kNoDeviceWarning = "sound: no sound device could be opened; the game runs silently";
constexpr const char* kNoLoopbackWarning =
    "sound: this OpenAL has no loopback rendering (ALC_SOFT_loopback); the game runs silently";
constexpr std::size_t kMaxDeviceSources = 128;  // OpenAL Soft mixes up to 255 by default

AudioSystem* currentSystem = nullptr;

ALCdevice* Dev(void* p) { return static_cast<ALCdevice*>(p); }
ALCcontext* Ctx(void* p) { return static_cast<ALCcontext*>(p); }

// The engine's frame is left-handed (+z forward), OpenAL's right-handed (-z forward).
void ToAl(const Vector3& v, ALfloat out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = -v.z;
}

}  // namespace

AudioSystem::AudioSystem(const AudioSystemDef& def) : def_(def) {
  currentSystem = this;
  AudioListener::ResetGlobals();
  OpenDevice();
}

AudioSystem::~AudioSystem() {
  // Sources that outlive the system must not keep a pointer to it.
  for (AudioSource* s : sources_) s->system_ = nullptr;
  sources_.clear();
  CloseDevice();
  // A system made later may already have taken the slot, and then it keeps it.
  if (currentSystem == this) currentSystem = nullptr;
  AudioListener::ResetGlobals();  // the volume and pause last for one run
}

AudioSystem* AudioSystem::Current() { return currentSystem; }

// Each failure warns and returns with device_ and context_ still null, which the other methods
// read as silent output. The two are set together, once both exist.
void AudioSystem::OpenDevice() {
  if (def_.output == AudioSystemDef::Output::None) return;
  if (!Al().loaded) {
    Console::Warning(std::string(kNoDeviceWarning) + " (" + Al().error + ")");
    return;
  }
  if (def_.output == AudioSystemDef::Output::Loopback) {
    if (!Al().alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
      Console::Warning(kNoLoopbackWarning);
      return;
    }
    // An extension function has to be fetched by name; a null result is handled like a device that
    // did not open.
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        Al().alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    ALCdevice* dev = open ? open(nullptr) : nullptr;
    if (!dev) {
      Console::Warning(kNoLoopbackWarning);
      return;
    }
    // Name and value pairs ended by 0. Mono float must match rendered_, into which EndFrame
    // renders directly.
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                            ALC_MONO_SOFT,
                            ALC_FORMAT_TYPE_SOFT,
                            ALC_FLOAT_SOFT,
                            ALC_FREQUENCY,
                            def_.loopbackRate,
                            0};
    ALCcontext* ctx = Al().alcCreateContext(dev, attrs);
    if (!ctx) {
      Al().alcCloseDevice(dev);
      Console::Warning(kNoLoopbackWarning);
      return;
    }
    device_ = dev;
    context_ = ctx;
    // Set for loopback output only, which is how EndFrame knows that it has to render.
    renderSamples_ = Al().alcGetProcAddress(dev, "alcRenderSamplesSOFT");
    deviceName_ = "loopback";
  } else {
    ALCdevice* dev = Al().alcOpenDevice(nullptr);
    if (!dev) {
      Console::Warning(kNoDeviceWarning);
      return;
    }
    ALCcontext* ctx = Al().alcCreateContext(dev, nullptr);
    if (!ctx) {
      Al().alcCloseDevice(dev);
      Console::Warning(kNoDeviceWarning);
      return;
    }
    device_ = dev;
    context_ = ctx;
    const ALCchar* name = Al().alcGetString(dev, ALC_DEVICE_SPECIFIER);
    deviceName_ = name ? name : "";
  }
  // The al* calls act on the current context, so this must precede the distance model and all work
  // on sources and buffers.
  Al().alcMakeContextCurrent(Ctx(context_));
  Al().alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
}

// The order matters: OpenAL refuses to delete a buffer that a source still uses, so sources are
// detached and deleted first. The context is then released before it is destroyed, and the device
// closes last.
void AudioSystem::CloseDevice() {
  if (!context_) return;
  for (unsigned id : allDeviceSources_) {
    const ALuint s = id;
    Al().alSourceStop(s);
    Al().alSourcei(s, AL_BUFFER, 0);
    Al().alDeleteSources(1, &s);
  }
  allDeviceSources_.clear();
  freeDeviceSources_.clear();
  for (auto& [serial, id] : buffers_) {
    const ALuint b = id;
    Al().alDeleteBuffers(1, &b);
  }
  buffers_.clear();
  Al().alcMakeContextCurrent(nullptr);
  Al().alcDestroyContext(Ctx(context_));
  Al().alcCloseDevice(Dev(device_));
  context_ = nullptr;
  device_ = nullptr;
}

// A source is listed once however often it is tracked; a second entry would advance its playback
// twice per frame.
void AudioSystem::Track(AudioSource& source) {
  if (std::find(sources_.begin(), sources_.end(), &source) == sources_.end()) sources_.push_back(&source);
  source.system_ = this;
}

// sources_ holds raw pointers, so a source must be forgotten before it is destroyed. Silencing its
// voices first returns their device sources to the pool.
void AudioSystem::Forget(AudioSource& source) {
  Silence(source.main_);
  for (auto& v : source.oneShots_) Silence(v);
  std::erase(sources_, &source);
  source.system_ = nullptr;
}

void AudioSystem::Silence(AudioSource::Voice& voice) {
  if (!voice.deviceSource) return;
  if (context_) {
    const ALuint s = voice.deviceSource;
    Al().alSourceStop(s);
    Al().alSourcei(s, AL_BUFFER, 0);
    // Pooled instead of deleted, so the next voice can take it without a new alGenSources call.
    freeDeviceSources_.push_back(voice.deviceSource);
  }
  voice.deviceSource = 0;
}

// Returns 0 when there is no context, the cap is reached or the device refuses; the voice then
// plays unheard and SyncVoice asks again next frame.
unsigned AudioSystem::AcquireDeviceSource() {
  if (!context_) return 0;
  if (!freeDeviceSources_.empty()) {
    const unsigned id = freeDeviceSources_.back();
    freeDeviceSources_.pop_back();
    return id;
  }
  if (allDeviceSources_.size() >= kMaxDeviceSources) return 0;  // heard no more, still tracked
  // Clears any earlier error, so the check below speaks for alGenSources alone.
  Al().alGetError();
  ALuint s = 0;
  Al().alGenSources(1, &s);
  if (Al().alGetError() != AL_NO_ERROR || s == 0) return 0;
  allDeviceSources_.push_back(s);
  return s;
}

// Uploads a clip on its first use and finds it by serial afterwards. Needs a current context,
// which SyncVoice checks before calling.
unsigned AudioSystem::BufferFor(const AudioClip& clip) {
  if (auto it = buffers_.find(clip.serial()); it != buffers_.end()) return it->second;
  std::vector<ALshort> pcm(clip.data().size());
  // Clamping comes first because a value beyond 1 would not fit 16 bits: 1.5 becomes 32767, 0.5
  // becomes 16384 and -1 becomes -32767.
  std::transform(clip.data().begin(), clip.data().end(), pcm.begin(),
                 [](float f) { return ALshort(std::lround(std::clamp(f, -1.0f, 1.0f) * 32767.0f)); });
  Al().alGetError();
  ALuint b = 0;
  Al().alGenBuffers(1, &b);
  Al().alBufferData(b, clip.channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
                    ALsizei(pcm.size() * sizeof(ALshort)), clip.frequency());
  if (Al().alGetError() != AL_NO_ERROR) {
    Console::Warning("sound: clip '" + clip.name() +
                     "' could not be given to the sound device; it stays silent");
    Al().alDeleteBuffers(1, &b);
    b = 0;
  }
  // A failed upload is stored as 0 too, so the warning appears once per clip and the upload is not
  // retried every frame.
  buffers_[clip.serial()] = b;
  return b;
}

// Brings one voice's device source in line with its engine state. `held` is only the listener's
// pause; Holds adds the other reasons to wait.
void AudioSystem::SyncVoice(AudioSource& source, AudioSource::Voice& v, bool held, bool spatial,
                            const Vector3& position, const Vector3& velocity) {
  if (!v.active) {
    Silence(v);
    return;
  }
  const bool hold = Holds(source, held);
  if (context_ && v.clip) {
    if (!v.deviceSource) {
      v.deviceSource = AcquireDeviceSource();
      // A newly acquired device source has neither this clip's buffer nor its offset, so getting
      // one counts as a restart, even for a voice that was already running unheard.
      v.restart = v.restart || v.deviceSource != 0;
    }
    if (v.deviceSource) {
      const ALuint s = v.deviceSource;
      // A voice (re)started while held starts on the device once it is let go, from where it is then.
      if (v.restart && !hold) {
        // OpenAL does not let the buffer of a playing source be changed, so it stops first. The
        // offset comes from the engine's position: a voice that waited 2.5 seconds at normal pitch
        // for a source starts 2.5 seconds in.
        Al().alSourceStop(s);
        Al().alSourcei(s, AL_BUFFER, ALint(BufferFor(*v.clip)));
        Al().alSourcef(s, AL_SEC_OFFSET, float(v.position));
      }
      Al().alSourcef(s, AL_GAIN, std::max(0.0f, source.volume * v.volumeScale));
      // OpenAL needs a pitch above zero; a pitch of 0 or less is held by Holds anyway.
      Al().alSourcef(s, AL_PITCH, std::max(1e-3f, source.pitch));
      Al().alSourcei(s, AL_LOOPING, v.looping ? AL_TRUE : AL_FALSE);
      // A 2D sound sits at zero relative to the listener, so moving the listener changes neither
      // its level nor its direction.
      Al().alSourcei(s, AL_SOURCE_RELATIVE, spatial ? AL_FALSE : AL_TRUE);
      ALfloat p[3] = {0, 0, 0};
      ALfloat vel[3] = {0, 0, 0};
      if (spatial) {
        ToAl(position, p);
        ToAl(velocity, vel);
      }
      Al().alSourcefv(s, AL_POSITION, p);
      Al().alSourcefv(s, AL_VELOCITY, vel);
      Al().alSourcef(s, AL_REFERENCE_DISTANCE, std::max(0.0f, source.minDistance));
      Al().alSourcef(s, AL_MAX_DISTANCE, std::max(source.minDistance, source.maxDistance));
      // With a rolloff of 1 the gain is minDistance / distance between the two limits: a
      // minDistance of 2 heard from 8 metres gives 0.25.
      Al().alSourcef(s, AL_ROLLOFF_FACTOR, 1);
      ALint state = AL_INITIAL;
      Al().alGetSourcei(s, AL_SOURCE_STATE, &state);
      if (hold) {
        if (state == AL_PLAYING) Al().alSourcePause(s);
      } else if (v.restart || state == AL_PAUSED || state == AL_INITIAL) {
        // Playing a source that is already playing would start it over, hence the state check. A
        // stopped one is left alone: the device may finish slightly before the engine's clock ends
        // the voice.
        Al().alSourcePlay(s);
      }
    }
  }
  // While held the flag survives, so the first free frame still loads the buffer and offset.
  if (!hold) v.restart = false;
}

bool AudioSystem::Holds(const AudioSource& source, bool listenerPaused) const {
  return applicationPaused_ || (listenerPaused && !source.ignoreListenerPause) || source.pitch <= 0;
}

// Covering the application in mid-frame takes effect at the next BeginFrame, whereas the
// listener's pause is read in EndFrame and counts at once.
void AudioSystem::BeginFrame() {
  applicationPaused_ = Time::applicationPaused() || AudioListener::applicationCovered();
}

void AudioSystem::EndFrame() {
  const float dt = Time::unscaledDeltaTime();
  const bool held = AudioListener::pause();
  if (context_) {
    Al().alListenerf(AL_GAIN, AudioListener::volume());
    ALfloat pos[3] = {0, 0, 0};
    // Forward vector, then up vector. The default looks along OpenAL's -z, which is the engine's
    // +z.
    ALfloat orientation[6] = {0, 0, -1, 0, 1, 0};
    if (AudioListener* l = AudioListener::Current()) {
      ToAl(l->transform().position(), pos);
      ToAl(l->transform().forward(), orientation);
      ToAl(l->transform().up(), orientation + 3);
    }
    Al().alListenerfv(AL_POSITION, pos);
    Al().alListenerfv(AL_ORIENTATION, orientation);
  }
  // Push this frame's state to the device, render the frame, then advance playback by the same time.
  // Without a device there is nothing to push: only the playback positions advance.
  static const std::vector<AudioSource*> kNoSources;
  for (AudioSource* source : context_ ? sources_ : kNoSources) {
    if (!source->isPlaying()) {
      Silence(source->main_);
      continue;
    }
    const Vector3 position = source->transform().position();
    Vector3 velocity{0, 0, 0};
    // Moving 0.5 metres in 0.02 seconds gives 25 m/s at a dopplerLevel of 1 and nothing at 0. A
    // source without an earlier position counts as still.
    if (source->hasLastPosition_ && dt > 0)
      velocity = (position - source->lastPosition_) * (source->dopplerLevel / dt);
    source->lastPosition_ = position;
    source->hasLastPosition_ = true;
    const bool spatial = source->spatialBlend >= 0.5f;
    source->main_.looping = source->loop;
    SyncVoice(*source, source->main_, held, spatial, position, velocity);
    for (auto& v : source->oneShots_) SyncVoice(*source, v, held, spatial, position, velocity);
  }
  if (renderSamples_ && dt > 0) {
    // The fraction is carried over so that rounding does not drift: at 44100 Hz, frames of 0.0125
    // seconds need about 551.25 samples each and render 551, 551, 551 and 552.
    const double exact = double(dt) * def_.loopbackRate + renderCarry_;
    const auto count = static_cast<std::size_t>(exact);
    renderCarry_ = exact - double(count);
    if (count > 0) {
      const std::size_t at = rendered_.size();
      // Grown before the pointer is taken, since resizing may move the storage.
      rendered_.resize(at + count);
      reinterpret_cast<LPALCRENDERSAMPLESSOFT>(renderSamples_)(Dev(device_), rendered_.data() + at,
                                                               ALCsizei(count));
    }
  }
  // Runs after rendering, so a voice's first frame is heard from its starting position. A voice
  // held this frame keeps its position.
  auto advance = [&](AudioSource& source, AudioSource::Voice& v) {
    if (!v.active || !v.clip) return;
    if (Holds(source, held)) return;
    v.position += double(dt) * source.pitch;
    const double length = v.clip->length();
    if (v.looping) {
      // Wrapping keeps the overshoot: a 2-second loop at 1.9 that steps 0.3 goes on at 0.2. An
      // empty clip is skipped because fmod by zero gives NaN.
      if (length > 0) v.position = std::fmod(v.position, length);
    } else if (v.position >= length) {
      v.active = false;
      Silence(v);
    }
  };
  for (AudioSource* source : sources_) {
    advance(*source, source->main_);
    for (auto& v : source->oneShots_) advance(*source, v);
  }
}

bool AudioSystem::WriteRenderedWav(const std::filesystem::path& file, std::string& error) const {
  if (!Sf().loaded) {
    error = "cannot write '" + file.string() + "': " + Sf().error;
    return false;
  }
  SF_INFO info{};
  info.samplerate = def_.loopbackRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sf = Sf().sf_open(file.string().c_str(), SFM_WRITE, &info);
  if (!sf) {
    error = "cannot write '" + file.string() + "': " + Sf().sf_strerror(nullptr);
    return false;
  }
  // The mix of several voices can exceed the -1..1 range; clipping pins such peaks to the 16-bit
  // limits instead of letting them wrap.
  Sf().sf_command(sf, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  // One channel, so the number of frames equals the number of samples.
  const sf_count_t written = Sf().sf_writef_float(sf, rendered_.data(), sf_count_t(rendered_.size()));
  Sf().sf_close(sf);
  if (written != sf_count_t(rendered_.size())) {
    error = "short write to '" + file.string() + "'";
    return false;
  }
  return true;
}

void RegisterAudio(Runtime& runtime, const AudioSystemDef& def) {
  // A second call keeps the existing system and ignores the new def.
  if (runtime.GetSystem<AudioSystem>()) return;
  // A machine without a display usually has no sound either; the null backend keeps OpenAL quiet there.
  if (runtime.def().headless && def.output == AudioSystemDef::Output::Device)
    setenv("ALSOFT_DRIVERS", "null", 0);
  // The constructor opens the device, so the driver choice above has to be in the environment
  // first; setenv's last argument of 0 keeps a value that was already set.
  runtime.AddSystem(std::make_unique<AudioSystem>(def));
}

void RegisterAudioTypes() {
  auto& registry = TypeRegistry::Get();
  registry.RegisterComponent<AudioSource>("AudioSource");
  registry.RegisterComponent<AudioListener>("AudioListener");
}

}  // namespace engine
