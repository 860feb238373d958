/*
 * Sets up an OpenGL 3.3 core context in one of two forms, an EGL surfaceless context that draws
 * into its own framebuffer object or an SDL window, and reads finished frames back as images. Both
 * factories first check that the libraries loaded, then build the object step by step; on a
 * failure they fill `error` and return nullptr, and the destructor releases whatever was reached.
 * The new context is left current on the calling thread, and the GL calls here rely on that. Frame
 * readback is shared: it goes through the virtual size and BindTarget, so it works the same for
 * either form.
 */
#include "engine/render/GLContext.h"

#include "engine/core/SharedLibrary.h"
#include "engine/render/DriverAllocations.h"

#include <SDL2/SDL.h>
#include "engine/core/GLLibrary.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace engine {

// Expects this object's context to be current. The target stays bound afterwards and the pack
// alignment stays at 1. A width or height of zero gives an empty vector.
std::vector<std::uint8_t> GLContext::ReadPixels() {
  const int w = width(), h = height();
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(w) * h * 4);
  if (w <= 0 || h <= 0) return rows;
  BindTarget();
  // Rows are written without padding, which the buffer size and the stride used for flipping count
  // on.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  // GL counts rows from the bottom; images count them from the top.
  const std::size_t stride = static_cast<std::size_t>(w) * 4;
  std::vector<std::uint8_t> line(stride);
  // Swaps rows from the outside in, so half the height is enough: with h = 5, rows 0 and 4 then 1
  // and 3 change places, and the middle row 2 stays.
  for (int y = 0; y < h / 2; ++y) {
    std::uint8_t* a = rows.data() + y * stride;
    std::uint8_t* b = rows.data() + (h - 1 - y) * stride;
    std::memcpy(line.data(), a, stride);
    std::memcpy(a, b, stride);
    std::memcpy(b, line.data(), stride);
  }
  for (std::size_t i = 3; i < rows.size(); i += 4) rows[i] = 255;  // the frame is opaque
  return rows;
}

namespace {

class EglOffscreenContext final : public GLContext {
 public:
  // Also runs after an Init that failed halfway, so each handle is tested before it is released.
  ~EglOffscreenContext() override {
    if (display_ != EGL_NO_DISPLAY) {
      if (context_ != EGL_NO_CONTEXT) {
        // GL deletes act on the current context, which may be another one by now, so this one is
        // made current first.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (colour_) glDeleteRenderbuffers(1, &colour_);
        if (depth_) glDeleteRenderbuffers(1, &depth_);
        // A context that is still current is not really destroyed until it is released, so it is
        // let go before eglDestroyContext.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
      }
      eglTerminate(display_);
      eglReleaseThread();  // the driver keeps per-thread state until asked to let it go
    }
  }

  // On false, what was created so far stays in the members for the destructor to free; the object
  // is not usable for drawing.
  bool Init(int width, int height, std::string& error) {
    width_ = width;
    height_ = height;
    // Asked without a display because this is a client extension: it must be known before a
    // display of that platform can be requested.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
      error = "EGL has no surfaceless platform (install libegl-mesa0)";
      return false;
    }
    display_ = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, &major, &minor)) {
      error = "EGL did not start on the surfaceless platform";
      return false;
    }
    // EGL creates OpenGL ES contexts unless told otherwise, and the choice applies to the
    // eglCreateContext call below.
    if (!eglBindAPI(EGL_OPENGL_API)) {
      error = "EGL offers no desktop OpenGL";
      return false;
    }
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display_, configAttribs, &config, 1, &count) || count == 0) {
      // Surfaceless displays may list no configuration at all; a context without one still works.
      config = nullptr;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     3,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttribs);
    if (context_ == EGL_NO_CONTEXT) {
      error = "EGL could not create an OpenGL 3.3 core context";
      return false;
    }
    // There is no surface to draw to, so the framebuffer object made next is the sole drawing
    // target.
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
      error = "EGL could not make the offscreen context current";
      return false;
    }
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glGenRenderbuffers(1, &colour_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    // Depth and stencil share one renderbuffer, hence the combined attachment point below. Its
    // size must match the colour buffer's and is fixed from here on.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      error = "the offscreen framebuffer of " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels is incomplete";
      return false;
    }
    return true;
  }

  int width() const override { return width_; }
  int height() const override { return height_; }
  void BindTarget() override { glBindFramebuffer(GL_FRAMEBUFFER, fbo_); }
  bool offscreen() const override { return true; }

 private:
  int width_ = 0, height_ = 0;
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  GLuint fbo_ = 0, colour_ = 0, depth_ = 0;
};

// SDL's functions, opened from the library when the first window opens: headless runs and offscreen
// frames never load SDL and the window system's libraries behind it.
// clang-format off
#define SANDBASH_SDL_FUNCTIONS(X)                                                                      \
  X(SDL_InitSubSystem) X(SDL_Quit) X(SDL_GetError) X(SDL_GL_SetAttribute) X(SDL_CreateWindow)          \
  X(SDL_DestroyWindow) X(SDL_GL_CreateContext) X(SDL_GL_DeleteContext) X(SDL_GL_MakeCurrent)           \
  X(SDL_GL_SetSwapInterval) X(SDL_GL_GetDrawableSize) X(SDL_GetWindowSize) X(SDL_GL_SwapWindow)        \
  X(SDL_PollEvent) X(SDL_GetCurrentVideoDriver)
// clang-format on

SANDBASH_SHARED_LIBRARY_TABLE(SdlLibrary, SANDBASH_SDL_FUNCTIONS)

const SdlLibrary& Sdl() {
  // The major version built against.
  static const SdlLibrary sdl = SdlLibrary::Open("libSDL2-2.0.so.0", "the window library");
  return sdl;
}

}  // namespace

// At the upper limit of 8192 x 8192, one RGBA frame read back takes 256 MiB.
std::unique_ptr<GLContext> CreateOffscreenContext(int width, int height, std::string& error) {
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
    error = "an offscreen frame must be 1 to 8192 pixels wide and high";
    return nullptr;
  }
  if (!gl_library::Gl().loaded) {
    error = gl_library::Gl().error;
    return nullptr;
  }
  auto context = std::make_unique<EglOffscreenContext>();
  // Declared after `context`, so it is destroyed first: when Init fails, leak tracking is on again
  // before the context is torn down. The context object itself is allocated before the scope and
  // stays tracked.
  const DriverAllocations driver;
  if (!context->Init(width, height, error)) return nullptr;
  return context;
}

std::unique_ptr<SdlWindow> SdlWindow::Create(const std::string& title, int width, int height,
                                             std::string& error) {
  const SdlLibrary& sdl = Sdl();
  if (!sdl.loaded || !gl_library::Gl().loaded) {
    error = !sdl.loaded ? sdl.error : gl_library::Gl().error;
    return nullptr;
  }
  std::unique_ptr<SdlWindow> w(new SdlWindow());
  const DriverAllocations driver;
  if (sdl.SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("the window system did not start: ") + sdl.SDL_GetError();
    return nullptr;
  }
  // Set as soon as SDL has started, so that each later failure return shuts it down through the
  // destructor.
  w->sdlStarted_ = true;
  // A display that does not answer (a stale DISPLAY) makes SDL fall back to a driver that shows nothing,
  // and the run would play unseen. Only a driver asked for by name (SDL_VIDEODRIVER) is taken as it is.
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const char* videoDriver = sdl.SDL_GetCurrentVideoDriver();
  const std::string_view name = videoDriver ? videoDriver : "";
  // With SDL_VIDEODRIVER unset or empty, a fallback such as "dummy" ends here with an error; with
  // SDL_VIDEODRIVER=dummy the same driver is accepted.
  if ((!asked || !*asked) && name != "x11" && name != "wayland") {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    error = "the display cannot be opened (DISPLAY=" + std::string(display ? display : "") +
            " WAYLAND_DISPLAY=" + std::string(wayland ? wayland : "") + "; the window system offered only '" +
            std::string(name) + "', which shows nothing)";
    return nullptr;
  }
  // SDL reads these attributes when it creates the window and the context, so they must be set
  // before both.
  sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  sdl.SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  sdl.SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  // Width and height are in screen units; with high-density drawing allowed, the drawable may have
  // more pixels than that.
  w->window_ =
      sdl.SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                           SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!w->window_) {
    error = std::string("the window could not be opened: ") + sdl.SDL_GetError();
    return nullptr;
  }
  w->context_ = sdl.SDL_GL_CreateContext(w->window_);
  if (!w->context_) {
    error = std::string("the window has no OpenGL 3.3 core context: ") + sdl.SDL_GetError();
    return nullptr;
  }
  sdl.SDL_GL_MakeCurrent(w->window_, w->context_);
  sdl.SDL_GL_SetSwapInterval(0);  // frames are paced by the game's target rate, not the screen
  return w;
}

// Releases in reverse order of creation, skipping what Create never reached.
SdlWindow::~SdlWindow() {
  if (context_) Sdl().SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) Sdl().SDL_DestroyWindow(window_);
  // All of SDL: the video system alone leaves its desktop-bus connection behind. Sound is OpenAL's.
  if (sdlStarted_) Sdl().SDL_Quit();
}

// Asked from SDL on each call instead of being stored, so a resized window reports its new size.
int SdlWindow::width() const {
  int w = 0, h = 0;
  Sdl().SDL_GL_GetDrawableSize(window_, &w, &h);
  return w;
}

int SdlWindow::height() const {
  int w = 0, h = 0;
  Sdl().SDL_GL_GetDrawableSize(window_, &w, &h);
  return h;
}

void SdlWindow::WindowSize(int& w, int& h) const { Sdl().SDL_GetWindowSize(window_, &w, &h); }

// Framebuffer 0 is the window's own back buffer.
void SdlWindow::BindTarget() { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

// After the swap the back buffer's contents are undefined, so a frame to be kept has to be read
// with ReadPixels before this.
void SdlWindow::Present() { Sdl().SDL_GL_SwapWindow(window_); }

bool SdlWindow::PollEvent(SDL_Event& event) { return Sdl().SDL_PollEvent(&event) != 0; }

}  // namespace engine
