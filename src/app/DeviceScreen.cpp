/*
 * Plays the part of a phone whose screen is taken over by a privacy popup or a full-screen ad.
 * DeviceScreenSystem handles keys at the start of a frame; at its end it works out what covers the
 * game and passes that on to time, input, audio and the SDK. One static State links the system
 * with the window's focus changes, the queries and the drawing. Install resets that state for a
 * new run, and the system's destructor clears it again. AddTo and Release draw and click the popup
 * only, while CrossPromoViews does so for the ads.
 */
#include "app/DeviceScreen.h"

#include "app/Presentation.h"
#include "engine/audio/AudioListener.h"
#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/UI.h"
#include "game/flow/HUDManager.h"
#include "game/flow/TestsButtons.h"
#include "platform/standins/ads/AdsOnScreen.h"
#include "platform/standins/crosspromo/WebViewStandIns.h"
#include "platform/standins/privacy/PrivacyPopupStandIn.h"
#include "sdk/facade/QXSDK.h"
#include "sdk/facade/TesterGUI.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace app {

namespace {

using platform::standins::PrivacyPopupContent;
using platform::standins::PrivacyPopupStandIn;
using platform::standins::WebViewOnScreen;
using platform::standins::WebViewStandIns;

constexpr const char* kPopupCover = "privacy_popup";
constexpr double kCancelMessageSeconds = 2.5;  // real time the cancel message stays up
constexpr const char* kAcceptHint = "Return, Space or a click on the button accepts";

// One instance serves the whole process. `cover` names what had the screen at the last frame end,
// empty for the game itself, and `sdkPaused` is the last value the SDK was told. The initial -1
// lies before any real time, so no cancel message shows.
struct State {
  std::string cover;
  bool windowFocused = true;
  bool sdkPaused = false;
  std::string cancelMessage;
  double cancelShownUntil = -1;  // engine real time
};
State& S() {
  static State s;
  return s;
}

// The topmost full-screen cross-promotion view, if one is open.
std::optional<WebViewOnScreen> FullScreenView() {
  // Each match replaces the one before, so the last view in the list that is not a banner wins.
  std::optional<WebViewOnScreen> top;
  for (WebViewOnScreen& view : WebViewStandIns::Current())
    if (view.kind != "banner") top = std::move(view);
  return top;
}

// The kind of the mediation's full-screen ad on screen, or empty when only a banner (or nothing) is.
std::string MediationFullScreenKind() {
  for (const auto& ad : platform::standins::AdsOnScreen())
    if (ad.kind != "banner") return ad.kind;
  return {};
}

// What covers the game now, and whether it pauses it (a popup may be configured not to).
std::string CoverNow(bool& pauses) {
  // The popup comes first, then the mediation's ads, then the web views. Only the popup can turn
  // the pause off; an ad leaves it at true.
  pauses = true;
  if (const auto popup = PrivacyPopupStandIn::CurrentPopup()) {
    pauses = popup->pauseGame;
    return kPopupCover;
  }
  if (std::string kind = MediationFullScreenKind(); !kind.empty()) return kind;
  if (const auto view = FullScreenView()) return "crosspromo_" + view->kind;
  return {};
}

Tarvik::HyperCasual::TesterGUI* VisibleTesterOverlay() {
  auto* gui = engine::GameObject::FindObjectOfType<Tarvik::HyperCasual::TesterGUI>();
  return gui && gui->visible() ? gui : nullptr;
}

// The first button of the HUD panel on screen that can be pressed.
engine::Button* PanelButton() {
  game::HUDManager* hud = game::HUDManager::Instance();
  game::Panel* panel = hud ? hud->VisiblePanel() : nullptr;
  // Without a HUD, without a visible panel or with an inactive one there is nothing to press, and
  // the key has no effect.
  if (!panel || !panel->gameObject().activeInHierarchy()) return nullptr;
  for (engine::Button* button : panel->gameObject().GetComponentsInChildren<engine::Button>())
    if (button->CanBePressed()) return button;
  return nullptr;
}

void ShowCancelMessage(const PrivacyPopupContent& popup) {
  State& s = S();
  s.cancelMessage = popup.cancelMessage;
  // Real time is used because the popup may have stopped game time. Another Escape starts the 2.5
  // seconds again.
  s.cancelShownUntil = engine::Time::realtimeSinceStartup() + kCancelMessageSeconds;
  engine::Console::Info("PrivacyPopup: " + popup.cancelMessage);
}

void Pressed(engine::KeyCode key, bool& out) { out = out || engine::Input::GetKeyDown(key); }

// Offers a key press to the layers one after another: popup, full-screen web view, mediation ad,
// tester overlay, then the game's panel. A layer that is open returns early, so one press never
// reaches two of them.
void TakeKeys() {
  const engine::Input::CoverReads coverKeys;  // read before the game, covered or not
  bool enter = false, space = false, escape = false;
  Pressed(engine::KeyCode::Return, enter);
  Pressed(engine::KeyCode::Space, space);
  Pressed(engine::KeyCode::Escape, escape);
  if (!enter && !space && !escape) return;
  if (const auto popup = PrivacyPopupStandIn::CurrentPopup()) {
    // When an accepting key and Escape go down in the same frame, accepting wins.
    if (enter || space) {
      engine::Console::Info("PrivacyPopup: accepted by the player");
      PrivacyPopupStandIn::Accept();
    } else {
      ShowCancelMessage(*popup);
    }
    return;  // the popup takes every key
  }
  if (const auto view = FullScreenView()) {
    // Escape closes the view and Return clicks it; Space does nothing but is still kept from the
    // game.
    if (escape) {
      WebViewStandIns::Close(view->adId);
    } else if (enter) {
      WebViewStandIns::Click(view->adId);
    }
    return;
  }
  if (!MediationFullScreenKind().empty()) return;  // its viewer closes or clicks it
  if (escape) {
    if (auto* gui = VisibleTesterOverlay()) gui->Hide();
    return;
  }
  // Space belongs to a tester panel when the level has one (it starts the level).
  if (space && !enter && engine::GameObject::FindObjectOfType<game::TestsButtons>()) return;
  // Reached by Return, or by Space in a level without a tester panel.
  if (engine::Button* button = PanelButton()) button->Click();
}

// Tells the SDK and the presentation about changes only, so repeated calls with the same value
// send nothing. The new value is stored before the calls go out, so a nested call with that value
// returns at once.
void NotePause(bool sdkPaused) {
  State& s = S();
  if (sdkPaused == s.sdkPaused) return;
  s.sdkPaused = sdkPaused;
  Tarvik::HyperCasual::QXSDK::NotifyApplicationPause(sdkPaused);
  Presentation::FocusChanged().Invoke(!sdkPaused);
}

class DeviceScreenSystem final : public engine::System {
 public:
  void BeginFrame() override { TakeKeys(); }

  // At the frame's end, so that what opened or closed during the frame holds from the next one on.
  void EndFrame() override {
    State& s = S();
    bool pauses = true;
    const std::string cover = CoverNow(pauses);
    // The cover is logged only when it changes, not in every frame it stays up.
    if (cover != s.cover) {
      engine::Console::Info(cover.empty() ? "device: the game has the screen again"
                                          : "device: the " + cover + " covers the game" +
                                                (pauses ? "; game time stops" : ""));
      s.cover = cover;
    }
    // A popup set not to pause lets game time run on, but input and audio are still covered and
    // the SDK is still told of a pause.
    engine::Time::SetApplicationPaused(!cover.empty() && pauses);
    engine::Input::SetGameCovered(!cover.empty());
    engine::AudioListener::SetApplicationCovered(!cover.empty());
    // The pause lasts while either reason holds: an ad that closes while the window is unfocused
    // leaves the SDK paused until the focus returns.
    NotePause(!cover.empty() || !s.windowFocused);
  }

  ~DeviceScreenSystem() override {
    // What was on screen goes with the run; the next one starts with a screen of its own.
    PrivacyPopupStandIn::CloseUnanswered();
    // These switches are static and would otherwise carry over into the next run.
    engine::Time::SetApplicationPaused(false);
    engine::Input::SetGameCovered(false);
    engine::AudioListener::SetApplicationCovered(false);
    // The state is reset directly, without NotePause, so the end of a run sends no resume message.
    S() = {};
  }
};

// Wraps `text` into lines of about `columns` characters, at spaces.
std::vector<std::string> Wrap(const std::string& text, std::size_t columns) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  // The comparison includes the text's size so that empty text still ends cleanly: one pass with
  // an empty word and no line. After the last word `start` lies beyond the size and the loop
  // stops.
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    // With 10 columns "hello big" has 9 characters, and "world" would make it 15, so it starts a
    // new line. A single word longer than the limit gets a line of its own, uncut.
    if (!line.empty() && line.size() + 1 + word.size() > columns) {
      lines.push_back(line);
      line.clear();
    }
    if (!word.empty()) line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The width is also bound to the height, so the box does not stretch across a wide screen. At 1280
// by 720 it is 792 by 432 pixels, placed at (244, 144).
engine::ScreenRect PopupRect(float w, float h) {
  const float pw = std::min(w * 0.8f, h * 1.1f), ph = h * 0.6f;
  return {(w - pw) / 2, (h - ph) / 2, pw, ph};
}

}  // namespace

void DeviceScreen::Install(engine::Runtime& runtime) {
  S() = {};
  engine::Time::SetApplicationPaused(false);
  engine::Input::SetGameCovered(false);
  engine::AudioListener::SetApplicationCovered(false);
  runtime.AddSystem(std::make_unique<DeviceScreenSystem>());
}

std::string DeviceScreen::Cover() { return S().cover; }

bool DeviceScreen::ApplicationPaused() { return S().sdkPaused; }

void DeviceScreen::SetWindowFocused(bool focused) {
  State& s = S();
  s.windowFocused = focused;
  // A focus change is passed on at once instead of at the frame's end, using the cover found at
  // the last one.
  NotePause(!s.cover.empty() || !focused);
}

bool DeviceScreen::EscapeHandledByScreen() {
  return PrivacyPopupStandIn::IsOpen() || FullScreenView() || !MediationFullScreenKind().empty() ||
         VisibleTesterOverlay();
}

// Shared by AddTo and Release, so the button drawn is the area that accepts. At 1280 by 720 it
// measures about 317 by 58 pixels and sits about 29 above the box's lower edge.
engine::ScreenRect DeviceScreen::AcceptButtonRect(float w, float h) {
  const engine::ScreenRect popup = PopupRect(w, h);
  const float bw = popup.width * 0.4f, bh = h * 0.08f;
  return {popup.x + (popup.width - bw) / 2, popup.y + h * 0.04f, bw, bh};
}

void DeviceScreen::AddTo(engine::UIOverlay& overlay, float w, float h) {
  const auto popup = PrivacyPopupStandIn::CurrentPopup();
  if (!popup) return;
  // The state's address serves as the key for the plain rectangles because it stays the same from
  // frame to frame.
  const void* key = &S();
  const engine::ScreenRect box = PopupRect(w, h);
  overlay.aboveImages.push_back({key, 0, 0, 0, nullptr, {0, 0, w, h}, {0, 0, 0, 0.7f}});
  overlay.aboveImages.push_back({key, 0, 0, 0, nullptr, box, {0.96f, 0.96f, 0.94f, 1}});
  const engine::Color ink{0.1f, 0.1f, 0.12f, 1};
  const engine::Color link{0.1f, 0.3f, 0.75f, 1};
  // The origin is at the bottom, so the text starts near the box's top edge and `y` shrinks with
  // each line.
  float y = box.y + box.height - h * 0.07f;
  overlay.aboveLabels.push_back({{w / 2, y}, popup->title, ink, h * 0.045f});
  y -= h * 0.08f;
  const float textSize = h * 0.03f;
  // Estimates how many characters fit by taking one as 0.55 of the text size wide. At 1280 by 720
  // that is 712.8 / 11.88, about 60; a very narrow box still gets 10.
  const auto columns = static_cast<std::size_t>(std::max(10.0f, box.width * 0.9f / (textSize * 0.55f)));
  for (const std::string& line : Wrap(popup->description, columns)) {
    overlay.aboveLabels.push_back({{w / 2, y}, line, ink, textSize});
    y -= textSize * 1.35f;
  }
  y -= h * 0.02f;
  overlay.aboveLabels.push_back({{box.x + box.width * 0.3f, y}, popup->termsButtonLabel, link, textSize});
  overlay.aboveLabels.push_back(
      {{box.x + box.width * 0.7f, y}, popup->privacyPolicyButtonLabel, link, textSize});
  const engine::ScreenRect accept = AcceptButtonRect(w, h);
  overlay.aboveLabels.push_back({{w / 2, accept.y + accept.height + h * 0.045f},
                                 kAcceptHint,
                                 {0.35f, 0.35f, 0.38f, 1},
                                 textSize * 0.8f});
  overlay.aboveImages.push_back({key, 0, 0, 0, nullptr, accept, {0.15f, 0.55f, 0.25f, 1}});
  overlay.aboveLabels.push_back({{accept.x + accept.width / 2, accept.y + accept.height / 2},
                                 popup->acceptButtonLabel,
                                 {1, 1, 1, 1},
                                 accept.height * 0.45f});
  if (engine::Time::realtimeSinceStartup() < S().cancelShownUntil && !S().cancelMessage.empty())
    overlay.aboveLabels.push_back({{w / 2, box.y - h * 0.05f}, S().cancelMessage, {1, 1, 1, 1}, textSize});
}

bool DeviceScreen::Release(engine::Vector2 p, float w, float h) {
  // With no popup open the click is left to the caller.
  if (!PrivacyPopupStandIn::IsOpen()) return false;
  if (AcceptButtonRect(w, h).Contains(p)) {
    engine::Console::Info("PrivacyPopup: accepted by the player");
    PrivacyPopupStandIn::Accept();
  }
  return true;  // the popup takes every click
}

}  // namespace app
