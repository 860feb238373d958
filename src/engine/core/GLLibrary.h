// OpenGL and EGL through libepoxy, opened when the first GL context is made: a run that draws nothing (a
// headless play, a batch) neither maps libepoxy nor binds its several thousand symbols at start. Include
// this header instead of <epoxy/gl.h>: the gl and egl names below then call through epoxy's own
// dispatch pointers, found in the opened library.
#pragma once

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <string>

// clang-format off
#define SANDBASH_GL_FUNCTIONS(X) X(glActiveTexture) X(glAttachShader) X(glBindBuffer) X(glBindFramebuffer) \
  X(glBindRenderbuffer) X(glBindTexture) X(glBindVertexArray) X(glBlendEquation) X(glBlendFunc) \
  X(glBlendFuncSeparate) X(glBufferData) X(glCheckFramebufferStatus) X(glClear) X(glClearColor) \
  X(glCompileShader) X(glCreateProgram) X(glCreateShader) X(glDeleteBuffers) X(glDeleteFramebuffers) \
  X(glDeleteProgram) X(glDeleteRenderbuffers) X(glDeleteShader) X(glDeleteTextures) X(glDeleteVertexArrays) \
  X(glDepthFunc) X(glDepthMask) X(glDisable) X(glDrawArrays) X(glDrawBuffer) X(glDrawElementsBaseVertex) \
  X(glEnable) X(glEnableVertexAttribArray) X(glFramebufferRenderbuffer) X(glFramebufferTexture2D) \
  X(glGenBuffers) X(glGenFramebuffers) X(glGenRenderbuffers) X(glGenTextures) X(glGenVertexArrays) \
  X(glGetIntegerv) X(glGetProgramInfoLog) X(glGetProgramiv) X(glGetShaderInfoLog) X(glGetShaderiv) \
  X(glGetUniformLocation) X(glLinkProgram) X(glPixelStorei) X(glPolygonOffset) X(glReadBuffer) \
  X(glReadPixels) X(glRenderbufferStorage) X(glScissor) X(glShaderSource) X(glTexImage2D) X(glTexParameteri) \
  X(glUniform1f) X(glUniform1i) X(glUniform2f) X(glUniform3fv) X(glUniform4f) X(glUniformMatrix3fv) \
  X(glUniformMatrix4fv) X(glUseProgram) X(glVertexAttribPointer) X(glViewport)
// Both lists drive two expansions: the members of Functions below and the symbol lookups in
// Open(). A name added here therefore gets its pointer and its lookup by itself, but the
// #undef/#define pair at the end of this header is written by hand. Without that pair epoxy's own
// macro stays in force and the call refers to the libepoxy symbol directly, bypassing the table.
// Each listed name is also mandatory: one that the library does not export makes the whole load
// fail.
#define SANDBASH_EGL_FUNCTIONS(X) X(eglBindAPI) X(eglChooseConfig) X(eglCreateContext) X(eglDestroyContext) \
  X(eglGetPlatformDisplayEXT) X(eglInitialize) X(eglMakeCurrent) X(eglReleaseThread) X(eglTerminate)
// clang-format on

namespace engine::gl_library {

// The table of looked-up addresses, filled once by Open() and then shared read-only through Gl().
// Lookups run in list order and stop at the first failure, so a table that did not load may hold
// valid pointers at the front and null ones after them. A failed table is kept like a good one:
// later calls of Gl() return it again without another try.
struct Functions {
  // Each is the address of epoxy's dispatch pointer of that name (epoxy_glClear for glClear, ...).
#define SANDBASH_GL_POINTER(name) decltype(::epoxy_##name)* epoxy_##name = nullptr;
  // For glClear this yields `decltype(::epoxy_glClear)* epoxy_glClear = nullptr;`. epoxy_glClear
  // is itself a function pointer variable, so the member is a pointer to a pointer. That extra
  // level matters: epoxy replaces the value of its variable when a function is first resolved, and
  // reading through the address picks up the new value. The ## also keeps the argument from being
  // macro-expanded, so epoxy's own `glClear` macro does not disturb the pasted name.
  SANDBASH_GL_FUNCTIONS(SANDBASH_GL_POINTER)
  SANDBASH_EGL_FUNCTIONS(SANDBASH_GL_POINTER)
#undef SANDBASH_GL_POINTER
  decltype(&::epoxy_has_egl_extension) has_egl_extension = nullptr;
  // Set as the last step of Open(), after the library was opened and every lookup succeeded. While
  // it is false any pointer above may still be null, and the macros below dereference them without
  // a check.
  bool loaded = false;
  // Passed to the open call and to every lookup in Open(), so it also covers a library that opened
  // but lacks one of the listed symbols. Read it when `loaded` is false.
  std::string error;  // why it could not be opened
};

// Opened on the first call, then kept for the life of the process. Callers check `loaded` before making
// a context; no GL call is made without one.
const Functions& Gl();

}  // namespace engine::gl_library

#undef glActiveTexture
// The pattern of all the pairs below: `glActiveTexture(unit)` becomes
// `(*::engine::gl_library::Gl().epoxy_glActiveTexture)(unit)`, which fetches the table, reads
// epoxy's dispatch pointer and calls through it. The #undef comes first because epoxy's header
// already defines the same name as a macro. The leading :: lets the macro work inside any
// namespace.
#define glActiveTexture (*::engine::gl_library::Gl().epoxy_glActiveTexture)
#undef glAttachShader
#define glAttachShader (*::engine::gl_library::Gl().epoxy_glAttachShader)
#undef glBindBuffer
#define glBindBuffer (*::engine::gl_library::Gl().epoxy_glBindBuffer)
#undef glBindFramebuffer
#define glBindFramebuffer (*::engine::gl_library::Gl().epoxy_glBindFramebuffer)
#undef glBindRenderbuffer
#define glBindRenderbuffer (*::engine::gl_library::Gl().epoxy_glBindRenderbuffer)
#undef glBindTexture
#define glBindTexture (*::engine::gl_library::Gl().epoxy_glBindTexture)
#undef glBindVertexArray
#define glBindVertexArray (*::engine::gl_library::Gl().epoxy_glBindVertexArray)
#undef glBlendEquation
#define glBlendEquation (*::engine::gl_library::Gl().epoxy_glBlendEquation)
#undef glBlendFunc
#define glBlendFunc (*::engine::gl_library::Gl().epoxy_glBlendFunc)
#undef glBlendFuncSeparate
#define glBlendFuncSeparate (*::engine::gl_library::Gl().epoxy_glBlendFuncSeparate)
#undef glBufferData
#define glBufferData (*::engine::gl_library::Gl().epoxy_glBufferData)
#undef glCheckFramebufferStatus
#define glCheckFramebufferStatus (*::engine::gl_library::Gl().epoxy_glCheckFramebufferStatus)
#undef glClear
// These macros take no parameters, so the bare name is replaced wherever it appears as a token,
// also as a member or variable name in a file that includes this header.
#define glClear (*::engine::gl_library::Gl().epoxy_glClear)
#undef glClearColor
#define glClearColor (*::engine::gl_library::Gl().epoxy_glClearColor)
#undef glCompileShader
#define glCompileShader (*::engine::gl_library::Gl().epoxy_glCompileShader)
#undef glCreateProgram
#define glCreateProgram (*::engine::gl_library::Gl().epoxy_glCreateProgram)
#undef glCreateShader
#define glCreateShader (*::engine::gl_library::Gl().epoxy_glCreateShader)
#undef glDeleteBuffers
#define glDeleteBuffers (*::engine::gl_library::Gl().epoxy_glDeleteBuffers)
#undef glDeleteFramebuffers
#define glDeleteFramebuffers (*::engine::gl_library::Gl().epoxy_glDeleteFramebuffers)
#undef glDeleteProgram
#define glDeleteProgram (*::engine::gl_library::Gl().epoxy_glDeleteProgram)
#undef glDeleteRenderbuffers
#define glDeleteRenderbuffers (*::engine::gl_library::Gl().epoxy_glDeleteRenderbuffers)
#undef glDeleteShader
#define glDeleteShader (*::engine::gl_library::Gl().epoxy_glDeleteShader)
#undef glDeleteTextures
#define glDeleteTextures (*::engine::gl_library::Gl().epoxy_glDeleteTextures)
#undef glDeleteVertexArrays
#define glDeleteVertexArrays (*::engine::gl_library::Gl().epoxy_glDeleteVertexArrays)
#undef glDepthFunc
#define glDepthFunc (*::engine::gl_library::Gl().epoxy_glDepthFunc)
#undef glDepthMask
#define glDepthMask (*::engine::gl_library::Gl().epoxy_glDepthMask)
#undef glDisable
#define glDisable (*::engine::gl_library::Gl().epoxy_glDisable)
#undef glDrawArrays
// Each use goes through Gl() again, which costs a call and the check of its initialised static,
// plus the two pointer reads.
#define glDrawArrays (*::engine::gl_library::Gl().epoxy_glDrawArrays)
#undef glDrawBuffer
#define glDrawBuffer (*::engine::gl_library::Gl().epoxy_glDrawBuffer)
#undef glDrawElementsBaseVertex
#define glDrawElementsBaseVertex (*::engine::gl_library::Gl().epoxy_glDrawElementsBaseVertex)
#undef glEnable
#define glEnable (*::engine::gl_library::Gl().epoxy_glEnable)
#undef glEnableVertexAttribArray
#define glEnableVertexAttribArray (*::engine::gl_library::Gl().epoxy_glEnableVertexAttribArray)
#undef glFramebufferRenderbuffer
#define glFramebufferRenderbuffer (*::engine::gl_library::Gl().epoxy_glFramebufferRenderbuffer)
#undef glFramebufferTexture2D
#define glFramebufferTexture2D (*::engine::gl_library::Gl().epoxy_glFramebufferTexture2D)
#undef glGenBuffers
#define glGenBuffers (*::engine::gl_library::Gl().epoxy_glGenBuffers)
#undef glGenFramebuffers
#define glGenFramebuffers (*::engine::gl_library::Gl().epoxy_glGenFramebuffers)
#undef glGenRenderbuffers
#define glGenRenderbuffers (*::engine::gl_library::Gl().epoxy_glGenRenderbuffers)
#undef glGenTextures
#define glGenTextures (*::engine::gl_library::Gl().epoxy_glGenTextures)
#undef glGenVertexArrays
#define glGenVertexArrays (*::engine::gl_library::Gl().epoxy_glGenVertexArrays)
#undef glGetIntegerv
// Epoxy resolves a GL function at its first call against the context current on the thread, so
// even a plain query like this needs a current context, not just a loaded table.
#define glGetIntegerv (*::engine::gl_library::Gl().epoxy_glGetIntegerv)
#undef glGetProgramInfoLog
#define glGetProgramInfoLog (*::engine::gl_library::Gl().epoxy_glGetProgramInfoLog)
#undef glGetProgramiv
#define glGetProgramiv (*::engine::gl_library::Gl().epoxy_glGetProgramiv)
#undef glGetShaderInfoLog
#define glGetShaderInfoLog (*::engine::gl_library::Gl().epoxy_glGetShaderInfoLog)
#undef glGetShaderiv
#define glGetShaderiv (*::engine::gl_library::Gl().epoxy_glGetShaderiv)
#undef glGetUniformLocation
#define glGetUniformLocation (*::engine::gl_library::Gl().epoxy_glGetUniformLocation)
#undef glLinkProgram
#define glLinkProgram (*::engine::gl_library::Gl().epoxy_glLinkProgram)
#undef glPixelStorei
#define glPixelStorei (*::engine::gl_library::Gl().epoxy_glPixelStorei)
#undef glPolygonOffset
#define glPolygonOffset (*::engine::gl_library::Gl().epoxy_glPolygonOffset)
#undef glReadBuffer
#define glReadBuffer (*::engine::gl_library::Gl().epoxy_glReadBuffer)
#undef glReadPixels
#define glReadPixels (*::engine::gl_library::Gl().epoxy_glReadPixels)
#undef glRenderbufferStorage
#define glRenderbufferStorage (*::engine::gl_library::Gl().epoxy_glRenderbufferStorage)
#undef glScissor
#define glScissor (*::engine::gl_library::Gl().epoxy_glScissor)
#undef glShaderSource
#define glShaderSource (*::engine::gl_library::Gl().epoxy_glShaderSource)
#undef glTexImage2D
#define glTexImage2D (*::engine::gl_library::Gl().epoxy_glTexImage2D)
#undef glTexParameteri
#define glTexParameteri (*::engine::gl_library::Gl().epoxy_glTexParameteri)
#undef glUniform1f
#define glUniform1f (*::engine::gl_library::Gl().epoxy_glUniform1f)
#undef glUniform1i
#define glUniform1i (*::engine::gl_library::Gl().epoxy_glUniform1i)
#undef glUniform2f
#define glUniform2f (*::engine::gl_library::Gl().epoxy_glUniform2f)
#undef glUniform3fv
#define glUniform3fv (*::engine::gl_library::Gl().epoxy_glUniform3fv)
#undef glUniform4f
#define glUniform4f (*::engine::gl_library::Gl().epoxy_glUniform4f)
#undef glUniformMatrix3fv
#define glUniformMatrix3fv (*::engine::gl_library::Gl().epoxy_glUniformMatrix3fv)
#undef glUniformMatrix4fv
#define glUniformMatrix4fv (*::engine::gl_library::Gl().epoxy_glUniformMatrix4fv)
#undef glUseProgram
#define glUseProgram (*::engine::gl_library::Gl().epoxy_glUseProgram)
#undef glVertexAttribPointer
#define glVertexAttribPointer (*::engine::gl_library::Gl().epoxy_glVertexAttribPointer)
#undef glViewport
#define glViewport (*::engine::gl_library::Gl().epoxy_glViewport)
#undef eglBindAPI
// The EGL names use the same table, so the first EGL call, made before any context exists, is
// already enough to open the library.
#define eglBindAPI (*::engine::gl_library::Gl().epoxy_eglBindAPI)
#undef eglChooseConfig
#define eglChooseConfig (*::engine::gl_library::Gl().epoxy_eglChooseConfig)
#undef eglCreateContext
#define eglCreateContext (*::engine::gl_library::Gl().epoxy_eglCreateContext)
#undef eglDestroyContext
#define eglDestroyContext (*::engine::gl_library::Gl().epoxy_eglDestroyContext)
#undef eglGetPlatformDisplayEXT
// An extension function: finding epoxy's dispatch pointer for it shows only that libepoxy knows
// the name, not that the EGL implementation provides it.
#define eglGetPlatformDisplayEXT (*::engine::gl_library::Gl().epoxy_eglGetPlatformDisplayEXT)
#undef eglInitialize
#define eglInitialize (*::engine::gl_library::Gl().epoxy_eglInitialize)
#undef eglMakeCurrent
#define eglMakeCurrent (*::engine::gl_library::Gl().epoxy_eglMakeCurrent)
#undef eglReleaseThread
#define eglReleaseThread (*::engine::gl_library::Gl().epoxy_eglReleaseThread)
#undef eglTerminate
// Ending the display leaves the table untouched, so EGL can be initialised again later without
// another lookup.
#define eglTerminate (*::engine::gl_library::Gl().epoxy_eglTerminate)
#undef epoxy_has_egl_extension
// No dereference here, unlike the pairs above: epoxy_has_egl_extension is a real function, not a
// dispatch pointer, and the member holds its address directly. The member drops the epoxy_ prefix,
// so this macro does not rewrite `gl.has_egl_extension` in Open(). The definition must stay below
// the struct, whose decltype needs the name as epoxy declares it.
#define epoxy_has_egl_extension (::engine::gl_library::Gl().has_egl_extension)
