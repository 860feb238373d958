/*
 * Turns sound files into in-memory float clips and shares them between users. Load resolves a
 * resource path, looks for a live clip in the cache, and otherwise reads the bytes and hands them
 * to Decode, which feeds libsndfile through the memory callbacks. ReadAudioClip is the route from
 * level and asset files into Load. Failures come back as a null clip with a reason, which the
 * one-argument Load prints and ReadAudioClip passes to the load context.
 */
#include "engine/audio/AudioClip.h"

#include "engine/core/Console.h"
#include "engine/core/Resources.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

namespace engine {

namespace {

// Atomic, so clips built on different threads still get distinct numbers. Counting starts at 1.
std::atomic<std::uint64_t> nextSerial{1};

// libsndfile reads from memory through these callbacks.
struct MemoryFile {
  // A view only: the caller's bytes must stay alive until decoding ends.
  std::span<const std::uint8_t> bytes;
  sf_count_t position = 0;
};

sf_count_t GetLength(void* user) { return sf_count_t(static_cast<MemoryFile*>(user)->bytes.size()); }
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const auto size = sf_count_t(f->bytes.size());
  sf_count_t target = offset;
  if (whence == SEEK_CUR) target = f->position + offset;
  if (whence == SEEK_END) target = size + offset;
  // Clamping keeps the position within the data, which Read relies on for its remaining-bytes sum.
  f->position = std::clamp<sf_count_t>(target, 0, size);
  return f->position;
}
sf_count_t Read(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const auto size = sf_count_t(f->bytes.size());
  // Near the end the read is cut short: with 100 bytes, position 90 and 20 requested, 10 are
  // copied.
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - f->position));
  if (n > 0) std::memcpy(ptr, f->bytes.data() + f->position, std::size_t(n));
  f->position += n;
  return n;
}
sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

std::mutex cacheMutex;
// Weak entries let a clip be freed once its last user drops it. The expired entry stays until the
// same file is loaded again and overwrites it.
std::map<std::string, std::weak_ptr<AudioClip>, std::less<>> cache;

}  // namespace

// The frame count is taken before the samples are moved, which depends on frames_ being declared
// ahead of data_. An incomplete last frame is not counted: 7 stereo samples make 3 frames.
AudioClip::AudioClip(std::string name, int channels, int sampleRate, std::vector<float> samples)
    : name_(std::move(name)),
      channels_(std::max(1, channels)),
      sampleRate_(std::max(1, sampleRate)),
      frames_(std::int64_t(samples.size()) / std::max(1, channels)),
      data_(std::move(samples)),
      serial_(nextSerial++) {}

std::shared_ptr<AudioClip> AudioClip::Decode(std::span<const std::uint8_t> bytes, std::string name,
                                             std::string& error) {
  MemoryFile file{bytes};
  SF_VIRTUAL_IO io{GetLength, Seek, Read, Write, Tell};
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (!sf) {
    error = "sound '" + name + "' is not a readable WAV, OGG or FLAC file (" + sf_strerror(nullptr) + ")";
    return nullptr;
  }
  // Checked before allocating, because the sizes come from the file's header. The cap counts
  // frames, not seconds: 28,800,000 frames are 10 minutes at 48000 Hz but 150 seconds at 192000
  // Hz.
  if (info.channels < 1 || info.channels > 2 || info.samplerate < 1000 || info.samplerate > 192000 ||
      info.frames < 0 || info.frames > kMaxFrames) {
    sf_close(sf);
    error = "sound '" + name + "' has an unsupported layout (" + std::to_string(info.channels) +
            " channels, " + std::to_string(info.samplerate) + " Hz, " + std::to_string(info.frames) +
            " frames); use mono or stereo, at most 10 minutes";
    return nullptr;
  }
  std::vector<float> samples(std::size_t(info.frames) * std::size_t(info.channels));
  const sf_count_t got = sf_readf_float(sf, samples.data(), info.frames);
  sf_close(sf);
  // The header may promise more frames than could be decoded, so the buffer is trimmed to what
  // arrived.
  samples.resize(std::size_t(std::max<sf_count_t>(0, got)) * std::size_t(info.channels));
  return std::make_shared<AudioClip>(std::move(name), info.channels, info.samplerate, std::move(samples));
}

std::shared_ptr<AudioClip> AudioClip::Load(std::string_view resourcePath, std::string& error) {
  const auto file = Resources::ResolvePath(resourcePath);
  const std::string ext = file ? file->extension().string() : std::string();
  if (!file || (ext != ".wav" && ext != ".ogg")) {
    error = "no sound resource '" + std::string(resourcePath) + "' (expected Resources/" +
            std::string(resourcePath) + ".wav or .ogg in the data folder)";
    return nullptr;
  }
  // Keyed by the resolved file, not by the requested text.
  const std::string key = file->string();
  {
    std::lock_guard lock(cacheMutex);
    if (auto it = cache.find(key); it != cache.end())
      if (auto clip = it->second.lock()) return clip;
  }
  const auto bytes = Resources::LoadBytes(resourcePath);
  if (!bytes) {
    error = "sound resource '" + std::string(resourcePath) + "' could not be read";
    return nullptr;
  }
  // Decoding runs outside the lock so other loads are not held up. Two threads may then decode the
  // same file; each gets a valid clip and the later one stays in the cache.
  auto clip = Decode(*bytes, std::string(resourcePath), error);
  if (!clip) return nullptr;
  std::lock_guard lock(cacheMutex);
  cache[key] = clip;
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::Load(std::string_view resourcePath) {
  std::string error;
  auto clip = Load(resourcePath, error);
  if (!clip) Console::Error(error);
  return clip;
}

namespace reflection {
// Null clears the field, while a wrong type or failed load reports an error and leaves the old
// value. The path is stored with the clip so that it can be written back.
void ReadAudioClip(AudioClipRef& value, const nlohmann::json& j, LoadContext& ctx) {
  if (j.is_null()) {
    value = {};
    return;
  }
  if (!j.is_string()) {
    ExpectedError(ctx, "a sound resource path such as \"Audio/Crash/big\", or null", j);
    return;
  }
  std::string error;
  auto clip = AudioClip::Load(j.get<std::string>(), error);
  if (!clip) {
    Error(ctx, error);
    return;
  }
  value = AudioClipRef(std::move(clip), j.get<std::string>());
}
}  // namespace reflection

}  // namespace engine
