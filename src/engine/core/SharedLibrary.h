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

// A table of functions taken from one library when first needed. LIST(X) names them, X(name) for each
// (as SANDBASH_SDL_FUNCTIONS does); SANDBASH_SHARED_LIBRARY_TABLE(SdlLibrary, SANDBASH_SDL_FUNCTIONS)
// declares `struct SdlLibrary` with a pointer per function, `loaded` and `error`, and
// `SdlLibrary::Open(file, what)`, which opens the library and finds every function, stopping at the first
// that is missing with the reason in `error`.
#define SANDBASH_SHARED_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;
#define SANDBASH_SHARED_LIBRARY_FIND(name) \
  &&::engine::FindSharedFunction(handle, file, #name, what, table.name, table.error)
#define SANDBASH_SHARED_LIBRARY_TABLE(Type, LIST)                          \
  struct Type {                                                            \
    LIST(SANDBASH_SHARED_LIBRARY_POINTER)                                  \
    bool loaded = false;                                                   \
    std::string error; /* why it could not be opened */                    \
    static Type Open(const char* file, const std::string& what) {          \
      Type table;                                                          \
      void* handle = ::engine::OpenSharedLibrary(file, what, table.error); \
      table.loaded = handle != nullptr LIST(SANDBASH_SHARED_LIBRARY_FIND); \
      return table;                                                        \
    }                                                                      \
  };
