// Fuzzes the sound decoder (WAV, and OGG or FLAC through the same call): any bytes are a clip within the
// clip limits or a refusal with a reason.
#include "engine/audio/AudioClip.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  const auto clip = engine::AudioClip::Decode(std::span<const std::uint8_t>(data, size), "fuzz", error);
  if (!clip) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (clip->channels() <= 0 || clip->frequency() <= 0 || clip->samples() < 0 ||
      clip->samples() > engine::AudioClip::kMaxFrames)
    __builtin_trap();
  if (clip->data().size() != static_cast<std::size_t>(clip->samples()) * static_cast<std::size_t>(clip->channels()))
    __builtin_trap();
  (void)clip->length();
  return 0;
}
