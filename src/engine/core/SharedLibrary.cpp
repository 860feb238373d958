/*
 * Wraps dlopen and dlsym so that a failure comes back as null with a readable sentence in error.
 */
#include "engine/core/SharedLibrary.h"

#include <dlfcn.h>

namespace engine {

void* OpenSharedLibrary(const char* file, const std::string& what, std::string& error) {
  // RTLD_NOW binds symbols here, so an unresolved function fails the open and not a later call.
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = what + " is not available: " + (why ? why : file);
  }
  return handle;
}

void* FindSharedFunction(void* library, const char* file, const char* name, const std::string& what,
                         std::string& error) {
  if (!library) return nullptr;  // not opened: the reason is already in `error`
  void* fn = dlsym(library, name);
  if (!fn) error = what + " " + file + " lacks " + name;
  return fn;
}

}  // namespace engine
