/*
 * Turns encoded sound bytes into AudioClip objects and shares loaded clips by resolved file path.
 * Load resolves the path, tries a mutex-guarded cache of weak references and, on a miss, reads the
 * bytes and hands them to Decode. Decode first tries a small built-in parser for 16-bit PCM WAV,
 * then lets libsndfile read the same memory through callbacks; both routes pass one layout check.
 * Failures return nullptr and put the reason in the caller's string, which ReadAudioClip passes on
 * to its load context.
 */
#include "engine/audio/AudioClip.h"

#include "engine/audio/AudioLibraries.h"
#include "engine/core/Console.h"
#include "engine/core/Resources.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

namespace engine {

namespace {

using audio_libraries::Sf;

// Atomic so that clips built on different threads still get distinct serials; the sound system
// keys its device buffers by them.
std::atomic<std::uint64_t> nextSerial{1};

// libsndfile reads from memory through these callbacks.
struct MemoryFile {
  std::span<const std::uint8_t> bytes;
  // Seek and Read keep this within 0..bytes.size().
  sf_count_t position = 0;
};

sf_count_t GetLength(void* user) { return sf_count_t(static_cast<MemoryFile*>(user)->bytes.size()); }
// In a 100-byte file, SEEK_END with offset -8 lands on 92, and an absolute seek to 150 stops at
// 100.
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const auto size = sf_count_t(f->bytes.size());
  sf_count_t target = offset;
  if (whence == SEEK_CUR) target = f->position + offset;
  if (whence == SEEK_END) target = size + offset;
  f->position = std::clamp<sf_count_t>(target, 0, size);
  return f->position;
}
// Reads short at the end: at position 96 of 100, a request for 10 bytes copies 4, and the next one
// returns 0.
sf_count_t Read(void* ptr, sf_count_t count, void* user) {
  auto* f = static_cast<MemoryFile*>(user);
  const auto size = sf_count_t(f->bytes.size());
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - f->position));
  if (n > 0) std::memcpy(ptr, f->bytes.data() + f->position, std::size_t(n));
  f->position += n;
  return n;
}
sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

std::mutex cacheMutex;
// Weak references, so the cache keeps no samples alive. An expired entry stays as a key until its
// path is loaded again.
std::map<std::string, std::weak_ptr<AudioClip>, std::less<>> cache;

}  // namespace

// frames_ is taken from samples.size() before data_ moves the vector away; members initialise in
// declaration order, so frames_ must stay declared above data_. Ten stereo samples give 5 frames.
AudioClip::AudioClip(std::string name, int channels, int sampleRate, std::vector<float> samples)
    : name_(std::move(name)),
      channels_(std::max(1, channels)),
      sampleRate_(std::max(1, sampleRate)),
      frames_(std::int64_t(samples.size()) / std::max(1, channels)),
      data_(std::move(samples)),
      serial_(nextSerial++) {}

namespace {

// Assembled byte by byte, so neither the alignment of p nor the host's byte order matters.
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

// The layout of a plain 16-bit PCM WAV file (the format the game ships its sounds in), found without the
// sound file library; false for anything else (other encodings, extensible headers, a data chunk running
// past the end), which that library then reads.
struct PcmWav {
  int channels = 0;
  int sampleRate = 0;
  std::span<const std::uint8_t> data;
};

bool FindPcmWav(std::span<const std::uint8_t> bytes, PcmWav& wav) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return false;
  bool haveFormat = false;
  std::size_t at = 12;
  // `at` never exceeds bytes.size() here, so the unsigned subtraction cannot wrap.
  while (bytes.size() - at >= 8) {
    const std::uint8_t* chunk = bytes.data() + at;
    const std::size_t size = Le32(chunk + 4);
    const std::size_t body = at + 8;
    // Compared with what remains instead of summing body + size, so a huge claimed size cannot
    // overflow.
    if (size > bytes.size() - body) return false;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (haveFormat || size < 16) return false;
      const std::uint8_t* f = chunk + 8;
      const int format = Le16(f), channels = Le16(f + 2), bits = Le16(f + 14), align = Le16(f + 12);
      // The block size must equal the packed sample size (4 bytes for stereo), since Decode steps
      // through the data two bytes at a time.
      if (format != 1 || bits != 16 || channels < 1 || align != channels * 2) return false;
      wav.channels = channels;
      // Capped to fit an int instead of turning negative; checkLayout then refuses such a rate.
      wav.sampleRate = int(std::min<std::uint32_t>(Le32(f + 4), 0x7fffffff));
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return false;
      wav.data = bytes.subspan(body, size);
      return true;
    }
    // Chunks are padded to an even length: a 5-byte chunk at 12 has its body at 20 and the next
    // chunk at 26.
    at = body + size + (size & 1);
    if (at > bytes.size()) return false;
  }
  return false;
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::Decode(std::span<const std::uint8_t> bytes, std::string name,
                                             std::string& error) {
  // Runs before the sample vector is allocated, so a false header cannot demand unbounded memory.
  // The limit counts frames: 28,800,000, or ten minutes at 48 kHz.
  auto checkLayout = [&](int channels, int sampleRate, std::int64_t frames) {
    if (channels >= 1 && channels <= 2 && sampleRate >= 1000 && sampleRate <= 192000 && frames >= 0 &&
        frames <= kMaxFrames)
      return true;
    error = "sound '" + name + "' has an unsupported layout (" + std::to_string(channels) + " channels, " +
            std::to_string(sampleRate) + " Hz, " + std::to_string(frames) +
            " frames); use mono or stereo, at most 10 minutes";
    return false;
  };
  if (PcmWav wav; FindPcmWav(bytes, wav)) {
    // The division drops an incomplete last frame: 10 bytes of stereo give 2 frames.
    const auto frames = std::int64_t(wav.data.size() / (2 * std::size_t(wav.channels)));
    if (!checkLayout(wav.channels, wav.sampleRate, frames)) return nullptr;
    // Scaled as the sound file library scales 16-bit samples, so either reader gives the same clip.
    constexpr float kScale = 1.0f / 32768.0f;
    std::vector<float> samples(std::size_t(frames) * std::size_t(wav.channels));
    // The int16 cast restores the sign: bytes 00 80 read as 0x8000, become -32768 and scale to
    // -1.0.
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] = float(std::int16_t(Le16(wav.data.data() + 2 * i))) * kScale;
    return std::make_shared<AudioClip>(std::move(name), wav.channels, wav.sampleRate, std::move(samples));
  }
  if (!Sf().loaded) {
    error = "sound '" + name + "' cannot be read: " + Sf().error;
    return nullptr;
  }
  // libsndfile keeps a pointer to this local while the handle is open, so each path closes the
  // handle before returning.
  MemoryFile file{bytes};
  SF_VIRTUAL_IO io{GetLength, Seek, Read, Write, Tell};
  SF_INFO info{};
  SNDFILE* sf = Sf().sf_open_virtual(&io, SFM_READ, &info, &file);
  if (!sf) {
    error =
        "sound '" + name + "' is not a readable WAV, OGG or FLAC file (" + Sf().sf_strerror(nullptr) + ")";
    return nullptr;
  }
  if (!checkLayout(info.channels, info.samplerate, info.frames)) {
    Sf().sf_close(sf);
    return nullptr;
  }
  std::vector<float> samples(std::size_t(info.frames) * std::size_t(info.channels));
  const sf_count_t got = Sf().sf_readf_float(sf, samples.data(), info.frames);
  Sf().sf_close(sf);
  // The file may hold fewer frames than its header claims; trimming makes the clip's length match
  // what was decoded.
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
  // Keyed by the resolved path, so different resource names that resolve to the same path share
  // one clip.
  const std::string key = file->string();
  {
    std::lock_guard lock(cacheMutex);
    if (auto it = cache.find(key); it != cache.end())
      if (auto clip = it->second.lock()) return clip;
  }
  // The mutex is released by now, so a long decode does not hold up loads of other clips.
  const auto bytes = Resources::LoadBytes(resourcePath);
  if (!bytes) {
    error = "sound resource '" + std::string(resourcePath) + "' could not be read";
    return nullptr;
  }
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
// Null clears the field, while a wrong type or a failed load reports an error and leaves the old
// value. The path is stored as written, because Write puts it back into files.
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
