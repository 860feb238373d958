// Libraries that only some runs need (the window system, the HTTP client, the video decoders) are opened
// when first used, so that every other start neither maps nor relocates them and the libraries behind
// them. A library stays open for the life of the process once opened.
#pragma once

#include <string>

namespace engine {

// Opens `file` (a soname such as "libSDL2-2.0.so.0"); null when it cannot be, with the reason in `error`
// naming it as `what` ("the window library").
void* OpenSharedLibrary(const char* file, const std::string& what, std::string& error);

// The function `name` of an opened library; null when the library lacks it, with the reason in `error`.
// A null library (one that did not open) finds nothing and leaves `error` as its opening left it.
void* FindSharedFunction(void* library, const char* file, const char* name, const std::string& what,
                         std::string& error);

template <class Fn>
bool FindSharedFunction(void* library, const char* file, const char* name, const std::string& what, Fn& fn,
                        std::string& error) {
  fn = reinterpret_cast<Fn>(FindSharedFunction(library, file, name, what, error));
  return fn != nullptr;
}

}  // namespace engine
