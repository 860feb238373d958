#include "engine/core/GLLibrary.h"

#include "engine/core/SharedLibrary.h"

namespace engine::gl_library {

namespace {

Functions Open() {
  constexpr const char* kFile = "libepoxy.so.0";  // the ABI built against
  const std::string what = "the OpenGL loader";
  Functions gl;
  void* handle = OpenSharedLibrary(kFile, what, gl.error);
  if (!handle) return gl;
    // The names are epoxy's own (epoxy_glClear), found as its exported dispatch pointers.
#define SANDBASH_GL_LOOKUP(name) \
  if (!FindSharedFunction(handle, kFile, "epoxy_" #name, what, gl.epoxy_##name, gl.error)) return gl;
  SANDBASH_GL_FUNCTIONS(SANDBASH_GL_LOOKUP)
  SANDBASH_EGL_FUNCTIONS(SANDBASH_GL_LOOKUP)
#undef SANDBASH_GL_LOOKUP
  if (!FindSharedFunction(handle, kFile, "epoxy_has_egl_extension", what, gl.has_egl_extension, gl.error))
    return gl;
  gl.loaded = true;
  return gl;
}

}  // namespace

const Functions& Gl() {
  static const Functions gl = Open();
  return gl;
}

}  // namespace engine::gl_library
