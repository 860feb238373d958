/*
 * Opens each shared library once, on first use, through a function-local static, whose
 * initialisation C++ makes thread-safe.
 */
#include "engine/audio/AudioLibraries.h"

namespace engine::audio_libraries {

const OpenAl& Al() {
  // The ABI built against.
  static const OpenAl al = OpenAl::Open("libopenal.so.1", "the sound device library");
  return al;
}

const Sndfile& Sf() {
  static const Sndfile sf = Sndfile::Open("libsndfile.so.1", "the sound file library");
  return sf;
}

}  // namespace engine::audio_libraries
