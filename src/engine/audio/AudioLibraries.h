// OpenAL (the sound device) and libsndfile (decoding other than plain PCM WAV, writing the rendered mix)
// are opened when first needed: a run that opens no sound device and plays only PCM WAV clips maps neither
// them nor the codec and sound-server libraries behind them.
#pragma once

#include "engine/core/SharedLibrary.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <sndfile.h>

#include <string>

namespace engine::audio_libraries {

// clang-format off
#define SANDBASH_OPENAL_FUNCTIONS(X)                                                                      \
  X(alcIsExtensionPresent) X(alcGetProcAddress) X(alcOpenDevice) X(alcCloseDevice) X(alcCreateContext)   \
  X(alcDestroyContext) X(alcMakeContextCurrent) X(alcGetString) X(alDistanceModel) X(alGetError)          \
  X(alGenSources) X(alDeleteSources) X(alGenBuffers) X(alDeleteBuffers) X(alBufferData) X(alSourcei)      \
  X(alSourcef) X(alSourcefv) X(alGetSourcei) X(alSourcePlay) X(alSourcePause) X(alSourceStop)             \
  X(alListenerf) X(alListenerfv)
#define SANDBASH_SNDFILE_FUNCTIONS(X)                                                                     \
  X(sf_open) X(sf_open_virtual) X(sf_close) X(sf_strerror) X(sf_readf_float) X(sf_writef_float) X(sf_command)
// clang-format on

SANDBASH_SHARED_LIBRARY_TABLE(OpenAl, SANDBASH_OPENAL_FUNCTIONS)
SANDBASH_SHARED_LIBRARY_TABLE(Sndfile, SANDBASH_SNDFILE_FUNCTIONS)

// Opened on the first call, then kept for the life of the process.
const OpenAl& Al();
const Sndfile& Sf();

}  // namespace engine::audio_libraries
