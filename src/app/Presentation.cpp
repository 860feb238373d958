/*
 * Shows the game in a window or an offscreen picture, feeds window events and the pointer to it,
 * and can write one frame as a PNG. Start builds an Impl and adds a system to the runtime that
 * works on that same Impl: from then on a runtime frame updates the pointer in BeginFrame and
 * draws in Render. Around a window's frame the caller runs PumpEvents before it and PaceFrame
 * after it, then Finish once at the end, which takes the screenshot if no frame has. Without a
 * window, a screenshot or drawEveryFrame there is no context, and the pointer part still runs.
 */
#include "app/Presentation.h"

#include "app/CrossPromoViews.h"
#include "app/DeviceScreen.h"
#include "app/InputRecording.h"
#include "sdk/facade/TesterGUI.h"

#include "app/SceneLook.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/input/SdlInput.h"
#include "engine/render/GLContext.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneView.h"
#include "engine/render/Screenshot.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/UIPainter.h"
#include "engine/ui/UIPointer.h"
#include "engine/video/VideoPlayer.h"
#include "game/flow/DamageNumber.h"
#include "game/flow/GameManager.h"
#include "platform/standins/privacy/PrivacyPopupStandIn.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

namespace app {

namespace {

constexpr const char* kWindowTitle = "Sandbash Rally";
constexpr const char* kHelpJoystick = "Steer: drag the on-screen stick";
constexpr const char* kHelpKeyboard = "Steer: A / D or the arrows, W / S: throttle and brake";
constexpr const char* kHelpSwitchToKeyboard = "Q: switch to the keyboard";
constexpr const char* kHelpSwitchToJoystick = "Q: switch to the on-screen stick";
constexpr const char* kHelpQuit = "Esc: close what covers the game, else quit";

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

// One object for the whole program. Start copies it, so a change made after Start does not reach
// the run in progress.
PresentationSettings& PresentationSettings::Current() {
  static PresentationSettings settings;
  return settings;
}

// Splits at the first x or X: "1280x720" gives 1280 and 720, while "1280x720x2" is refused because
// its second part, "720x2", is not all digits. The outputs are written after the last check, so a
// refused text leaves them as they were.
std::string PresentationSettings::ParseSize(const std::string& text, int& width, int& height) {
  const auto x = text.find_first_of("xX");
  auto number = [](const std::string& s, int& out) {
    // Five digits at most keep std::stoi within an int; signs and spaces are refused along with
    // letters.
    if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(s);
    return true;
  };
  int w = 0, h = 0;
  // The npos test has to stay: without it "1280" would pass, since substr(0, npos) and substr(npos
  // + 1) both give the whole text.
  if (x == std::string::npos || !number(text.substr(0, x), w) || !number(text.substr(x + 1), h))
    return "'" + text + "' is not a size; write WIDTHxHEIGHT in pixels, e.g. 1280x720";
  if (w < 64 || h < 64 || w > 8192 || h > 8192) return "width and height must be 64 to 8192 pixels";
  width = w;
  height = h;
  return {};
}

std::string CheckScreenshotFile(const std::string& file) {
  const std::filesystem::path path(file);
  // A bare name such as "shot.png" has no parent path; it is checked against the current folder.
  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::error_code ec;
  // A path that ends in a slash, such as "out/", has an empty file name and stops here, before the
  // disk is looked at.
  if (path.filename().empty()) return "--screenshot needs a file name, not a folder";
  if (!std::filesystem::is_directory(folder, ec))
    return "--screenshot: the folder '" + folder.string() + "' does not exist";
  if (std::filesystem::is_directory(path, ec))
    return "--screenshot: '" + file + "' is a folder; name the PNG file";
  return {};
}

// Everything a run's presentation holds. The system in the runtime keeps a reference to it, so it
// must live until the last frame has run.
struct Presentation::Impl {
  PresentationSettings settings;
  std::unique_ptr<engine::GLContext> context;
  // Does not own the window; `context` does. Null when drawing offscreen or not at all.
  engine::SdlWindow* window = nullptr;  // the context, when it is a window
  engine::Renderer renderer;
  engine::UIPainter painter;
  engine::SceneView view;
  engine::RenderFrame frame;
  engine::UIPointer pointer;
  ChaseCamera chase;
  std::string screenshot;
  bool screenshotDone = false;
  std::string screenshotError;
  // The engine's clock at Start; screenshotAt counts from here, not from the program's start.
  double clockStart = 0;
  bool closed = false;
  Clock::time_point frameStart = Clock::now();
  FrameFigures figures;
  bool joystickWasHeld = false;
  bool focused = true;                                          // a window opens with the focus
  std::vector<std::shared_ptr<engine::Texture2D>> shownVideos;  // kept while the frame draws them
  CrossPromoViews crossPromoViews;                              // the simulated web views' creatives
  bool pointerWasHeld = false;

  bool drawing() const { return context != nullptr; }

  float screenWidth() const { return context ? float(context->width()) : float(settings.width); }
  float screenHeight() const { return context ? float(context->height()) : float(settings.height); }

  // A negative screenshotAt means no time was set, which leaves the picture to Finish. The 1e-9
  // covers rounding: sixty steps of 1/60 may add up to slightly less than 1.
  bool ScreenshotDue() const {
    if (screenshot.empty() || screenshotDone || settings.screenshotAt < 0) return false;
    return engine::Time::realtimeSinceStartup() - clockStart + 1e-9 >= settings.screenshotAt;
  }

  void UpdatePointer() {
    engine::Vector2 p = engine::Input::mousePosition();
    bool held = engine::Input::GetMouseButton(0);
    // The first touch replaces the mouse. A touch that ended or was cancelled this frame still
    // gives its position but counts as not held, which makes it a release below.
    if (engine::Input::touchCount() > 0) {
      const engine::Touch t = engine::Input::GetTouch(0);
      p = t.position;
      held = t.phase != engine::TouchPhase::Ended && t.phase != engine::TouchPhase::Canceled;
    }
    const game::GameManager* gm = game::GameManager::Instance();
    pointer.joystick.enabled = gm && gm->useGUIInput;
    // A release is the change from held to not held. The popup is offered it first, and the
    // cross-promotion views get it if the popup did not take it.
    if (pointerWasHeld && !held && !DeviceScreen::Release(p, screenWidth(), screenHeight()))
      crossPromoViews.Release(p, screenWidth(), screenHeight());
    // Keeps the real state, not the one masked by a cover, so that a press made on a cover still
    // ends in a release.
    pointerWasHeld = held;
    // What covers the game takes the pointer: the HUD's buttons and the stick under it are out of reach.
    const bool covered = !DeviceScreen::Cover().empty() || platform::standins::PrivacyPopupStandIn::IsOpen();
    // Cover() tells what was there at the last frame's end, so the popup is asked directly as
    // well. Under a cover the pointer still moves but counts as released, which also lets go of a
    // stick held when the cover appeared.
    pointer.Update(p, held && !covered, screenWidth(), screenHeight());
    InputRecording::NoteScreen(int(screenWidth()), int(screenHeight()));
    // The stick owns the joystick value while it is held, and lets it go back to rest once.
    if (pointer.joystick.held || joystickWasHeld) engine::Input::SetVirtualJoystick(pointer.joystick.knob);
    // Updated after the test above, so the first frame after letting go still writes the knob's
    // value once; later frames leave the joystick value to others.
    joystickWasHeld = pointer.joystick.held;
  }

  // Draws the world, then gathers the overlay and paints it on top. It does not present, so the
  // caller can read the picture back first.
  void Draw() {
    const auto t0 = Clock::now();
    context->BindTarget();
    const int w = context->width(), h = context->height();
    frame.shadows = settings.shadows;
    // When Build returns false, the chase camera fills in the frame's camera, which the renderer
    // and the damage numbers' distances use.
    if (!view.Build(frame)) chase.View(frame.camera);
    DecorateVehicles(view, frame);
    renderer.Draw(frame, w, h);
    engine::UIOverlay overlay;
    overlay.pointer = &pointer;
    const game::GameManager* gm = game::GameManager::Instance();
    const bool joystick = gm && gm->useGUIInput;
    overlay.showJoystick = joystick;
    // Videos playing on a screen rectangle (their object's UIRect) show their current frame there.
    shownVideos.clear();
    for (const engine::VideoPlayer* video : engine::GameObject::FindObjectsOfType<engine::VideoPlayer>()) {
      const auto picture = video->texture();
      if (!video->enabled() || !picture || !video->gameObject().GetComponent<engine::UIRect>()) continue;
      // The overlay entry below holds a bare pointer to the pixels; this shared pointer keeps them
      // alive until the next Draw clears the list.
      shownVideos.push_back(picture);
      overlay.images.push_back({video,
                                static_cast<std::uint64_t>(video->framesShown()),
                                picture->width(),
                                picture->height(),
                                picture->pixels().data(),
                                engine::ResolveScreenRect(video->gameObject(), float(w), float(h)),
                                {1, 1, 1, 1}});
    }
    // Floating damage numbers, at their point of the world; nearer ones larger.
    for (const game::DamageNumber* n : engine::GameObject::FindObjectsOfType<game::DamageNumber>()) {
      if (!n->enabled()) continue;
      const engine::Vector3 at = n->transform().position();
      engine::Vector2 screen;
      // Uses the view-projection of the renderer's Draw above, so the labels must be placed after
      // the world is drawn. A point that has no place on the screen gets no label.
      if (!engine::WorldToScreen(renderer.viewProjection(), at, float(w), float(h), screen)) continue;
      // Anything nearer than one unit counts as one unit away, which keeps the division below from
      // reaching zero.
      const float distance = std::max(1.0f, glm::length(at - frame.camera.position));
      const float size = std::clamp(float(h) * 1.6f / distance, 14.0f, float(h) * 0.09f);
      overlay.labels.push_back({screen, n->Label(), n->color, size});
    }
    if (settings.uiHelp && gm) {
      overlay.helpLines = {joystick ? kHelpJoystick : kHelpKeyboard,
                           joystick ? kHelpSwitchToKeyboard : kHelpSwitchToJoystick};
      if (window) overlay.helpLines.emplace_back(kHelpQuit);
    }
    crossPromoViews.AddTo(overlay, float(w), float(h));
    // Comes after the cross-promotion views, matching the order in which UpdatePointer offers a
    // release.
    DeviceScreen::AddTo(overlay, float(w), float(h));
    Tarvik::HyperCasual::TesterGUI::SetScreenSize(float(w), float(h));  // its corner sequence
    // Unscaled time keeps the painter's clock running while game time stands still under a cover.
    painter.Paint(float(w), float(h), engine::Time::unscaledDeltaTime(), overlay);
    const auto t1 = Clock::now();
    // These are sums over the drawn frames; the reader divides them by `frames` for averages.
    figures.drawMs += Ms(t1 - t0);
    figures.drawCalls += renderer.stats().drawCalls + painter.drawCalls();
    figures.triangles += double(renderer.stats().triangles + painter.triangles());
    ++figures.frames;
  }

  // Needs a finished Draw. Marked done before the attempt, so a failed write is not tried again on
  // the next frame; the error stays for Finish to report.
  void WriteScreenshot() {
    screenshotDone = true;
    const auto pixels = context->ReadPixels();
    if (!engine::WritePng(screenshot, context->width(), context->height(), pixels, screenshotError))
      engine::Console::Error("screenshot: " + screenshotError);
  }
};

namespace {

// The frame's part of the presentation: the UI pointer after the input step, drawing after LateUpdate.
class PresentationSystem final : public engine::System {
 public:
  explicit PresentationSystem(Presentation::Impl& im) : im_(im) {}

  void BeginFrame() override { im_.UpdatePointer(); }

  void Render() override {
    if (!im_.drawing()) return;
    const bool due = im_.ScreenshotDue();
    // Offscreen, only the screenshot's frame is drawn: the rest of the run stays as fast as headless.
    if (!im_.window && !due && !im_.settings.drawEveryFrame) return;
    im_.Draw();
    const auto t0 = Clock::now();
    // Must come before Present, because the back buffer's contents are undefined after a swap. The
    // time to write the file counts into presentMs.
    if (due) im_.WriteScreenshot();
    if (im_.window) im_.window->Present();
    im_.figures.presentMs += Ms(Clock::now() - t0);
  }

 private:
  Presentation::Impl& im_;
};

}  // namespace

Presentation::Presentation() : impl_(std::make_unique<Impl>()) {}

// The renderer and the painter are declared after the context, so they release their GL objects first.
Presentation::~Presentation() = default;

// False leaves the reason in `error`. Both systems are added after the last step that can fail, so
// a failed start leaves nothing in the runtime that points to an Impl the next start replaces.
bool Presentation::Start(engine::Runtime& runtime, bool window, const std::string& screenshot,
                         std::string& error) {
  impl_ = std::make_unique<Impl>();  // a second start after a failed one begins afresh
  Impl& im = *impl_;
  im.settings = PresentationSettings::Current();
  im.screenshot = screenshot;
  im.clockStart = engine::Time::realtimeSinceStartup();
  if (window) {
    auto w = engine::SdlWindow::Create(kWindowTitle, im.settings.width, im.settings.height, error);
    if (!w) return false;
    // Taken before the move, which leaves `w` empty.
    im.window = w.get();
    im.context = std::move(w);
  } else if (!screenshot.empty() || im.settings.drawEveryFrame) {
    im.context = engine::CreateOffscreenContext(im.settings.width, im.settings.height, error);
    if (!im.context) {
      error = "the offscreen frame for the screenshot cannot be drawn: " + error;
      return false;
    }
  }
  if (im.context) {
    // Overlays lay themselves out for the frame's size from the first frame on (a headless run draws
    // only its screenshot).
    Tarvik::HyperCasual::TesterGUI::SetScreenSize(float(im.context->width()), float(im.context->height()));
    // Both need the GL context created above.
    if (!im.renderer.Init(error) || !im.painter.Init(error)) return false;
    // A sprite whose bytes cannot be loaded fails silently, while one that loads but cannot be
    // decoded also logs a warning with the reason.
    im.painter.spriteLoader = [](const std::string& path, int& w, int& h, std::vector<std::uint8_t>& rgba) {
      const auto bytes = engine::Resources::LoadBytes(path);
      if (!bytes) return false;
      std::string why;
      const auto texture = engine::Texture2D::LoadImage(*bytes, &why, path);
      if (!texture) {
        engine::Console::Warning("UI: the sprite '" + path + "': " + why);
        return false;
      }
      w = texture->width();
      h = texture->height();
      rgba = texture->pixels();
      return true;
    };
    auto poses = std::make_unique<engine::DrawnPoseSystem>(&Bodies);
    // The view borrows the pose system and the runtime owns it, so the pointer is taken before the
    // move and the view may not be built once the runtime is gone.
    im.view.poses = poses.get();
    runtime.AddSystem(std::move(poses));
    im.view.hooks.colliderShapes = &ColliderShapes;
    im.view.hooks.unrenderedObjects = &UnrenderedObjects;
    im.view.hooks.fallbackCamera = [&im](engine::CameraView& v) { return im.chase.View(v); };
  }
  runtime.AddSystem(std::make_unique<PresentationSystem>(im));
  // The first PaceFrame measures from here.
  im.frameStart = Clock::now();
  return true;
}

bool Presentation::windowed() const { return impl_->window != nullptr; }

// Returns false once the window is to close, and the play loop then ends without running another
// frame. Without a window it returns true.
bool Presentation::PumpEvents() {
  Impl& im = *impl_;
  if (!im.window) return true;
  SDL_Event e;
  int ww = 0, wh = 0;
  im.window->WindowSize(ww, wh);
  // Maps window coordinates to drawn pixels, which differ on a high-density display: with a
  // 1280x720 window drawn at 2560x1440, a click at 100 belongs at pixel 200.
  const engine::SdlInputScale scale{float(ww), float(wh), float(im.window->width()),
                                    float(im.window->height())};
  while (im.window->PollEvent(e)) {
    // The loop goes on after a quit, so the events already queued still reach the input.
    if (e.type == SDL_QUIT) im.closed = true;
    // Escape closes what covers the game (the frame does that); only with nothing over it does it quit.
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE && !e.key.repeat &&
        !DeviceScreen::EscapeHandledByScreen())
      im.closed = true;
    if (e.type == SDL_WINDOWEVENT &&
        (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)) {
      const bool focused = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
      // Passes on changes only; a repeated event for the same state is dropped.
      if (focused != im.focused) {
        im.focused = focused;
        // A window that loses the focus is an app sent to the background (for the SDK).
        DeviceScreen::SetWindowFocused(focused);
      }
    }
    // Gets Escape as well, as the frame needs the key to close a cover.
    engine::FeedSdlEvent(e, scale);
  }
  return !im.closed;
}

// Sleeps until 1 / fps after the previous call and returns the seconds that really passed. A late
// frame is not caught up: at 60 frames per second one of 25 ms does not sleep, returns 0.025, and
// the next is timed from now.
double Presentation::PaceFrame() {
  Impl& im = *impl_;
  const int fps = engine::Time::targetFrameRate();
  // A rate of zero or less means no pacing.
  if (fps > 0) {
    const auto due =
        im.frameStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
    std::this_thread::sleep_until(due);
  }
  const auto now = Clock::now();
  const double length = std::chrono::duration<double>(now - im.frameStart).count();
  im.frameStart = now;
  return length;
}

bool Presentation::Finish(std::string& error) {
  Impl& im = *impl_;
  // Covers a run without a screenshot time and a window closed before that time came. The frame is
  // drawn anew, since an earlier one may have been presented already or never drawn.
  if (!im.screenshot.empty() && !im.screenshotDone && im.context) {
    im.Draw();
    im.WriteScreenshot();
  }
  // Also reports a write that failed during the run, which until now was only logged.
  if (!im.screenshotError.empty()) {
    error = im.screenshotError;
    return false;
  }
  return true;
}

bool Presentation::screenshotWritten() const {
  return impl_->screenshotDone && impl_->screenshotError.empty();
}

const FrameFigures& Presentation::figures() const { return impl_->figures; }

// One event for the whole program, created at the first call, so a subscriber can come before any
// Presentation exists.
engine::Event<bool>& Presentation::FocusChanged() {
  static engine::Event<bool> event;
  return event;
}

}  // namespace app
