// A sound clip in memory: interleaved float samples decoded once from a WAV or OGG file (libsndfile).
// Immutable after decoding; the sound system uploads it to the device the first time a source plays it.
#pragma once

#include "engine/core/Reflection.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AudioClip {
 public:
  // Decoded clips longer than this are refused (a small header can claim hours of audio).
  static constexpr std::int64_t kMaxFrames = 48000ll * 60 * 10;

  AudioClip(std::string name, int channels, int sampleRate, std::vector<float> samples);

  // Decodes WAV, OGG/Vorbis or FLAC bytes. nullptr on failure, with the reason in `error`.
  static std::shared_ptr<AudioClip> Decode(std::span<const std::uint8_t> bytes, std::string name,
                                           std::string& error);
  // A clip of the data folder's resources ("Audio/Music/game" -> Resources/Audio/Music/game.wav or .ogg).
  // Loaded clips are shared while anything holds them. nullptr when there is no such sound resource.
  static std::shared_ptr<AudioClip> Load(std::string_view resourcePath, std::string& error);
  static std::shared_ptr<AudioClip> Load(std::string_view resourcePath);  // errors go to the console

  const std::string& name() const { return name_; }
  int channels() const { return channels_; }
  int frequency() const { return sampleRate_; }
  std::int64_t samples() const { return frames_; }  // frames per channel
  float length() const { return sampleRate_ > 0 ? float(double(frames_) / sampleRate_) : 0.0f; }  // seconds
  const std::vector<float>& data() const { return data_; }  // interleaved, -1..1
  std::uint64_t serial() const { return serial_; }          // unique per clip for the process's lifetime

 private:
  std::string name_;
  int channels_;
  int sampleRate_;
  std::int64_t frames_;
  std::vector<float> data_;
  std::uint64_t serial_;
};

// A clip field of a component or data asset: the resource path in files, the decoded clip at run time.
class AudioClipRef {
 public:
  AudioClipRef() = default;
  AudioClipRef(std::shared_ptr<AudioClip> clip, std::string path = {})
      : path_(std::move(path)), clip_(std::move(clip)) {}

  const std::string& path() const { return path_; }
  AudioClip* Get() const { return clip_.get(); }
  const std::shared_ptr<AudioClip>& shared() const { return clip_; }
  AudioClip* operator->() const { return clip_.get(); }
  explicit operator bool() const { return clip_ != nullptr; }
  friend bool operator==(const AudioClipRef& a, const AudioClipRef& b) { return a.clip_ == b.clip_; }

 private:
  std::string path_;
  std::shared_ptr<AudioClip> clip_;
};

namespace reflection {
void ReadAudioClip(AudioClipRef& value, const nlohmann::json& j, LoadContext& ctx);
}

// In files: a resource path below Resources ("Audio/Engine/throttle") or null.
template <>
struct FieldTraits<AudioClipRef> {
  static std::string TypeName() { return "AudioClip"; }
  static void Read(AudioClipRef& value, const nlohmann::json& j, LoadContext& ctx) {
    reflection::ReadAudioClip(value, j, ctx);
  }
  static nlohmann::json Write(const AudioClipRef& value) {
    return value.path().empty() ? nlohmann::json() : nlohmann::json(value.path());
  }
  static void Copy(const AudioClipRef& src, AudioClipRef& dst, CopyContext&) { dst = src; }
};

}  // namespace engine
