/*
 * Builds a test panel over the application, with buttons that call SDK functions, a list of recent
 * ad events and an inspector text. Awake reads the unlock sequence, lays out the four corner
 * regions, builds the panel and subscribes to the SDK's ad events. Update passes new touches to
 * OnTouch, which calls Toggle once the corners were touched in the right order; on a desktop host
 * a key does the same. The button labels double as commands: a click hands its label to Run, which
 * compares it with the same constants. The screen size is one static value, which Update checks
 * for changes on every frame.
 */
#include "sdk/facade/TesterGUI.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/input/Input.h"
#include "engine/ui/UI.h"
#include "sdk/facade/FirebaseAnalytics.h"
#include "sdk/facade/FirebaseRemoteConfig.h"
#include "sdk/facade/QXSDK.h"

#include <algorithm>
#include <regex>
#include <stdexcept>

namespace Tarvik::HyperCasual {

namespace {
constexpr const char* kEmptySequence = "Sequence is empty! You must enter a sequence!";
constexpr const char* kInvalidSequence = "Sequence is invalid. Not possible to unlock screen with this sequence.";
// Every corner ends with a semicolon, the last one included: "TL;BR;" matches and "TL;BR" does
// not.
constexpr const char* kSequencePattern = "(TL;|TR;|BL;|BR;)+";
constexpr const char* kRepeatedCorner =
    "Sequence repeats a corner in a row; a corner touched again counts once, so it could never unlock the "
    "screen. Put a different corner between the two.";
constexpr const char* kTestEvent = "tester_event";

constexpr const char* kShowVideo = "Show Video";
constexpr const char* kShowInterstitial = "Show Interstitial";
constexpr const char* kShowBanner = "Show Banner";
constexpr const char* kHideBanner = "Hide Banner";
constexpr const char* kLogEvent = "Firebase Log Event";
constexpr const char* kFetch = "Firebase Fetch RemoteConfig";
constexpr const char* kSetCustom = "Firebase Set Custom";
constexpr const char* kSetUserId = "Firebase Crashlytics SetUser Id";
constexpr const char* kCrashTest = "CRASH TEST";
constexpr const char* kMediationDebugger = "Applovin ShowMediationDebugger";
constexpr const char* kExit = "Exit Tester Mode";
// Sets the order from top to bottom. The text is at once the object's name, the visible label and
// the key for Run, so a new button needs an entry here, a branch in Run and a larger array size.
constexpr std::array<const char*, 11> kButtons = {kShowVideo, kShowInterstitial, kShowBanner,  kHideBanner,
                                                  kLogEvent,  kFetch,            kSetCustom,   kSetUserId,
                                                  kCrashTest, kMediationDebugger, kExit};

engine::Vector2& Screen() {
  static engine::Vector2 size{1280, 720};
  return size;
}

engine::GameObject& Child(engine::GameObject& parent, const std::string& name) {
  auto& o = engine::GameObject::Create(name);
  o.transform().SetParent(&parent.transform(), false);
  return o;
}

// Positions are anchors from 0 to 1 within the parent, with y growing upwards, so the layout needs
// no new numbers when the screen size changes.
void Place(engine::GameObject& o, float x0, float y0, float x1, float y1) {
  auto& rect = o.AddComponent<engine::UIRect>();
  rect.anchorMin = {x0, y0};
  rect.anchorMax = {x1, y1};
}

// The crash reporter's path: the exception is recorded, then the application ends.
void DefaultCrash(const std::exception& e) {
  // Recorded before Quit, since the application may be gone afterwards. Without a runtime the
  // crash is only logged.
  QXSDK::CrashlyticsLogException(e);
  engine::Console::Error(std::string("TesterGUI: uncaught exception: ") + e.what());
  if (engine::Runtime::Exists()) engine::Runtime::Current().Quit();
}
}  // namespace

void TesterGUI::SetScreenSize(float width, float height) {
  // A zero or negative side is ignored and the last good size stays, which keeps the corner
  // regions from collapsing.
  if (width > 0 && height > 0) Screen() = {width, height};
}
engine::Vector2 TesterGUI::ScreenSize() { return Screen(); }

void TesterGUI::Awake() {
  std::string sequence = QXSDK::GetLocalParameter(kSequenceParameter);
  // Only an empty parameter falls back to the default. An invalid one is reported by SetSequence
  // and leaves sequence_ as it was.
  if (sequence.empty()) sequence = kDefaultSequence;
  SetSequence(sequence);
  LayoutCorners();
  BuildPanel();
  std::uintptr_t id = 0;
  for (const auto& [event, name] : QXSDK::AdEvents()) {
    // The owner plus a running number, from 1 up, makes each subscription removable by itself.
    const engine::HandlerKey key{this, ++id};
    event->AddKeyed(key, [this, n = name] { AddAdEvent(n); });
    keys_.emplace_back(event, key);
  }
}

void TesterGUI::OnDestroy() {
  // The handlers capture `this`, so they must be gone before the component is.
  for (auto& [event, key] : keys_) event->RemoveKeyed(key);
  keys_.clear();
}

// Replaces the sequence only after all checks pass; on false the old one and the progress so far
// stay in force.
bool TesterGUI::SetSequence(const std::string& text) {
  if (text.empty()) {
    engine::Console::Error(kEmptySequence);
    return false;
  }
  static const std::regex pattern(kSequencePattern);
  if (!std::regex_match(text, pattern)) {
    engine::Console::Error(kInvalidSequence);
    return false;
  }
  std::vector<Corner> corners;
  // Each entry is three characters long: "TL;BR;" yields "TL" at 0 and "BR" at 3.
  for (std::size_t i = 0; i < text.size(); i += 3) {
    const std::string code = text.substr(i, 2);
    // The last branch needs no test because the pattern lets no other code through.
    corners.push_back(code == "TL"   ? Corner::TL
                      : code == "TR" ? Corner::TR
                      : code == "BL" ? Corner::BL
                                     : Corner::BR);
  }
  // Compares neighbours only, so a sequence such as "TL;BR;TL;" is accepted.
  if (std::adjacent_find(corners.begin(), corners.end()) != corners.end()) {
    engine::Console::Warning(std::string(kRepeatedCorner) + " (\"" + text + "\")");
    return false;
  }
  sequence_ = std::move(corners);
  entered_.clear();
  lastCorner_ = Corner::None;
  return true;
}

// The origin is at the bottom left, so the top corners reach up to s.y. Touch positions must use
// the same pixels as the size given to SetScreenSize.
void TesterGUI::LayoutCorners() {
  const engine::Vector2 s = Screen();
  const float w = s.x * CornerSize;
  const float h = s.y * CornerSize;
  regions_ = {Region{Corner::TL, 0, s.y - h, w, s.y}, Region{Corner::TR, s.x - w, s.y - h, s.x, s.y},
              Region{Corner::BL, 0, 0, w, h}, Region{Corner::BR, s.x - w, 0, s.x, h}};
  laidOutFor_ = s;
  ScaleTexts();
}

// Scales from the size stored with each text, not from its current one, so repeated calls do not
// add up. At 640 by 720 the factor is min(0.5, 1) = 0.5: size 20 becomes 10, while 14 would become
// 7 and is held at 8.
void TesterGUI::ScaleTexts() {
  const engine::Vector2 s = Screen();
  const float scale = std::min(s.x / 1280.0f, s.y / 720.0f);
  for (auto& [text, size] : texts_)
    if (auto* t = text.Get()) t->fontSize = std::max(8.0f, size * scale);
}

// Edges count as inside. Where regions meet, the first in the order TL, TR, BL, BR wins.
TesterGUI::Corner TesterGUI::CornerAt(engine::Vector2 p) const {
  for (const auto& r : regions_)
    if (p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1) return r.corner;
  return Corner::None;
}

// Keeps the latest touches in a window as long as the sequence, so a wrong start needs no reset:
// for TL, BR, TR the touches BL, TL, BR, TR push BL out and match. Touches outside the corners, or
// again in the same corner, change nothing.
void TesterGUI::OnTouch(engine::Vector2 pixels) {
  const Corner corner = CornerAt(pixels);
  if (corner == Corner::None || corner == lastCorner_ || sequence_.empty()) return;
  lastCorner_ = corner;
  entered_.push_back(corner);
  while (entered_.size() > sequence_.size()) entered_.pop_front();
  if (entered_.size() == sequence_.size() && std::equal(entered_.begin(), entered_.end(), sequence_.begin())) {
    // lastCorner_ is kept, so the corner that completed the sequence does not count again until
    // another one is touched.
    entered_.clear();
    Toggle();
  }
}

void TesterGUI::Update() {
  const engine::Vector2 s = Screen();
  if (s.x != laidOutFor_.x || s.y != laidOutFor_.y) LayoutCorners();  // turned, or resized
  if (desktopHost && engine::Input::GetKeyDown(kDesktopKey)) Toggle();
  // Only the start of a touch counts; a finger that is held or dragged across a corner adds
  // nothing.
  for (const auto& touch : engine::Input::touches())
    if (touch.phase == engine::TouchPhase::Began) OnTouch(touch.position);
  if (visible_) Refresh();
}

// Refreshes at once because the texts are not updated while the panel is hidden and would
// otherwise show old content.
void TesterGUI::Show() {
  visible_ = true;
  if (auto* panel = panel_.Get()) panel->SetActive(true);
  Refresh();
}

void TesterGUI::Hide() {
  visible_ = false;
  if (auto* panel = panel_.Get()) panel->SetActive(false);
}

// Events are collected while the panel is hidden too; beyond kMaxAdEvents the oldest are dropped.
void TesterGUI::AddAdEvent(const char* name) {
  adEvents_.emplace_back(name);
  while (adEvents_.size() > kMaxAdEvents) adEvents_.pop_front();
}

void TesterGUI::BuildPanel() {
  auto& panel = Child(gameObject(), "TesterPanel");
  panel_ = &panel;
  panel.AddComponent<engine::Image>().color = {0, 0, 0, 0.6f};
  for (std::size_t i = 0; i < kButtons.size(); ++i) {
    auto& b = Child(panel, kButtons[i]);
    // Button i hangs i button heights below the top edge. The margin of 0.005 above and below
    // leaves a gap of 0.01 between neighbours.
    const float top = 1.0f - kButtonHeight * static_cast<float>(i);
    Place(b, 0.01f, top - kButtonHeight + 0.005f, 0.34f, top - 0.005f);
    b.AddComponent<engine::Image>().color = {0.2f, 0.3f, 0.5f, 0.9f};
    auto& label = b.AddComponent<engine::Text>();
    label.text = kButtons[i];
    // The size stored here is the one for a 1280 by 720 screen, from which ScaleTexts works.
    texts_.emplace_back(&label, 20.0f);
    b.AddComponent<engine::Button>().onClick.Add([this, l = std::string(kButtons[i])] { Run(l); });
    buttons_.emplace_back(kButtons[i], &b);
  }
  auto& events = Child(panel, "AdEvents");
  Place(events, 0.36f, 0.05f, 0.64f, 0.98f);
  auto& eventsText = events.AddComponent<engine::Text>();
  eventsText.alignment = engine::TextAlignment::UpperLeft;
  texts_.emplace_back(&eventsText, 18.0f);
  eventsText_ = &eventsText;
  auto& inspector = Child(panel, "SdkInspector");
  Place(inspector, 0.66f, 0.05f, 0.99f, 0.98f);
  auto& inspectorText = inspector.AddComponent<engine::Text>();
  inspectorText.alignment = engine::TextAlignment::UpperLeft;
  texts_.emplace_back(&inspectorText, 14.0f);
  inspectorText_ = &inspectorText;
  // LayoutCorners ran before the panel existed and found no texts to scale, so it is done here.
  ScaleTexts();
  panel.SetActive(false);
}

void TesterGUI::Refresh() {
  if (auto* t = eventsText_.Get()) {
    std::string text = "Ad events";
    // Walks backwards to put the newest event at the top.
    for (auto it = adEvents_.rbegin(); it != adEvents_.rend(); ++it) text += "\n" + *it;
    t->text = text;
  }
  if (auto* t = inspectorText_.Get()) {
    std::string text = "SDK inspector";
    for (const auto& line : inspector().Lines(kInspectorLines)) text += "\n" + line;
    t->text = text;
  }
}

std::vector<std::string> TesterGUI::ButtonLabels() const {
  return {kButtons.begin(), kButtons.end()};
}

// Goes through the button's own Click, so it takes the same path as a real press. Returns false
// for an unknown label or a button object that no longer exists.
bool TesterGUI::Press(std::string_view label) {
  for (auto& [name, object] : buttons_)
    if (name == label)
      if (auto* o = object.Get())
        if (auto* button = o->GetComponent<engine::Button>()) return button->Click();
  return false;
}

// A label that matches no branch does nothing.
void TesterGUI::Run(std::string_view label) {
  if (label == kShowVideo) {
    QXSDK::ShowRewarded(kPlacement);
  } else if (label == kShowInterstitial) {
    QXSDK::ShowInterstitial(kPlacement);
  } else if (label == kShowBanner) {
    QXSDK::ShowBanner();
  } else if (label == kHideBanner) {
    QXSDK::HideBanner();
  } else if (label == kLogEvent) {
    // Sends one parameter of each kind: text, 32-bit integer, float and bool.
    QXSDK::SendEvent(kTestEvent, {{"text_param", std::string("tester")},
                                  {"int_param", std::int32_t{42}},
                                  {"float_param", 1.5f},
                                  {"bool_param", true}});
  } else if (label == kFetch) {
    FirebaseRemoteConfig::FetchFirebaseRemoteConfig();
  } else if (label == kSetCustom) {
    QXSDK::CrashlyticsSetCustomKey("TestKey", std::string("StringValue"));
  } else if (label == kSetUserId) {
    QXSDK::CrashlyticsSetUserId("testid");
  } else if (label == kCrashTest) {
    // The exception is built but not thrown; it goes straight to the handler, or to DefaultCrash
    // if none is set.
    const std::runtime_error crash(kCrashMessage);
    if (crashHandler)
      crashHandler(crash);
    else
      DefaultCrash(crash);
  } else if (label == kMediationDebugger) {
    if (showMediationDebugger)
      showMediationDebugger();
    else
      engine::Console::Info("TesterGUI: the mediation SDK's debugger is not available on this host");
  } else if (label == kExit) {
    Hide();
  }
}

}  // namespace Tarvik::HyperCasual
