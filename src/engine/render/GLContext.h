// Where the renderer draws: a window's OpenGL 3.3 core context (SDL2), or an offscreen one on EGL without
// any display (a framebuffer object of a fixed size). Both load GL through libepoxy, opened with the first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

union SDL_Event;
struct SDL_Window;

namespace engine {

class GLContext {
 public:
  virtual ~GLContext() = default;
  virtual int width() const = 0;  // pixels of the drawable
  virtual int height() const = 0;
  // Binds the framebuffer the frame is drawn into (the window's, or the offscreen one).
  virtual void BindTarget() = 0;
  // Shows the frame (windows); nothing offscreen.
  virtual void Present() {}
  virtual bool offscreen() const = 0;

  // The drawn frame, RGBA rows from the top (read back from the current target).
  std::vector<std::uint8_t> ReadPixels();
};

// An OpenGL 3.3 core context on EGL's surfaceless platform drawing into a framebuffer object. Needs no
// display server. Returns nullptr and says why when the machine has no EGL or no suitable driver.
std::unique_ptr<GLContext> CreateOffscreenContext(int width, int height, std::string& error);

// A resizable window with an OpenGL 3.3 core context. Needs a display (X11 or Wayland).
class SdlWindow final : public GLContext {
 public:
  static std::unique_ptr<SdlWindow> Create(const std::string& title, int width, int height,
                                           std::string& error);
  ~SdlWindow() override;

  int width() const override;
  int height() const override;
  void BindTarget() override;
  void Present() override;
  bool offscreen() const override { return false; }

  // Takes the next pending window event; false when there is none.
  bool PollEvent(SDL_Event& event);
  // Window size in screen units (events use them; can differ from pixels on high-density screens).
  void WindowSize(int& w, int& h) const;
  SDL_Window* handle() const { return window_; }

 private:
  SdlWindow() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;  // SDL_GLContext
  bool sdlStarted_ = false;
};

}  // namespace engine
