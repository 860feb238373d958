#include "engine/audio/AudioLibraries.h"

#include "engine/core/SharedLibrary.h"

namespace engine::audio_libraries {

namespace {

OpenAl OpenOpenAl() {
  constexpr const char* kFile = "libopenal.so.1";  // the ABI built against
  const std::string what = "the sound device library";
  OpenAl al;
  void* handle = OpenSharedLibrary(kFile, what, al.error);
  if (!handle) return al;
#define SANDBASH_AUDIO_LOOKUP(name) \
  if (!FindSharedFunction(handle, kFile, #name, what, al.name, al.error)) return al;
  SANDBASH_OPENAL_FUNCTIONS(SANDBASH_AUDIO_LOOKUP)
#undef SANDBASH_AUDIO_LOOKUP
  al.loaded = true;
  return al;
}

Sndfile OpenSndfile() {
  constexpr const char* kFile = "libsndfile.so.1";
  const std::string what = "the sound file library";
  Sndfile sf;
  void* handle = OpenSharedLibrary(kFile, what, sf.error);
  if (!handle) return sf;
#define SANDBASH_AUDIO_LOOKUP(name) \
  if (!FindSharedFunction(handle, kFile, #name, what, sf.name, sf.error)) return sf;
  SANDBASH_SNDFILE_FUNCTIONS(SANDBASH_AUDIO_LOOKUP)
#undef SANDBASH_AUDIO_LOOKUP
  sf.loaded = true;
  return sf;
}

}  // namespace

const OpenAl& Al() {
  static const OpenAl al = OpenOpenAl();
  return al;
}

const Sndfile& Sf() {
  static const Sndfile sf = OpenSndfile();
  return sf;
}

}  // namespace engine::audio_libraries
