// The SDK's hidden tester overlay. It starts hidden; on a device a tester opens and closes it by touching
// the screen's corners in the unlock sequence (the local parameter "TESTER_GUI_SEQUENCE", corner codes
// "TL", "TR", "BL", "BR" each followed by ';'), on a desktop with F1. While open it lists the last
// 10 ad events the facade raised, offers buttons that drive the SDK's operations, and shows the SDK
// inspector (every analytics event, property, consent change and ad event as it happens).
//
// The overlay is made of the engine's screen UI (a panel, texts and buttons on child objects), which the
// window's UI pass draws and clicks; headless runs and tests press the buttons by label.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/input/KeyCode.h"
#include "sdk/facade/SdkInspector.h"

#include <array>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Text;
}

namespace Tarvik::HyperCasual {

class TesterGUI final : public engine::Component {
 public:
  static constexpr const char* kObjectName = "TesterGUI";
  static constexpr float CornerSize = 0.2f;      // of the screen's width and height
  static constexpr float kButtonHeight = 0.075f;  // of the screen's height
  static constexpr std::size_t kMaxAdEvents = 10;
  static constexpr std::size_t kInspectorLines = 24;
  static constexpr const char* kSequenceParameter = "TESTER_GUI_SEQUENCE";
  static constexpr const char* kDefaultSequence = "TL;TR;BL;BR;";
  static constexpr const char* kPlacement = "DefaultRewardedVideo";
  static constexpr const char* kCrashMessage = "This is a test crash, ignore.";

  enum class Corner { None, TL, TR, BL, BR };

  // The window tells the overlay its size (and so its orientation); 1280 x 720 until then.
  static void SetScreenSize(float width, float height);
  static engine::Vector2 ScreenSize();
  // A desktop host toggles with F1 (no key that steers, switches the input or picks a camera); a device
  // only by the corner sequence.
  static constexpr engine::KeyCode kDesktopKey = engine::KeyCode::F1;
  static inline bool desktopHost = true;
  // What "Applovin ShowMediationDebugger" opens; the ads library sets it. Unset: a console line.
  static inline std::function<void()> showMediationDebugger;
  // What "CRASH TEST" ends the application with: the crash reporter gets the exception, then the run
  // ends. Tests replace it.
  static inline std::function<void(const std::exception&)> crashHandler;

  void Awake() override;
  void OnDestroy() override;
  void Update() override;

  // Checks and takes an unlock sequence; false (with an error on the console) when it is empty or invalid.
  bool SetSequence(const std::string& sequence);
  const std::vector<Corner>& sequence() const { return sequence_; }
  Corner CornerAt(engine::Vector2 pixels) const;
  // A touch began at that point (pixels, origin bottom left).
  void OnTouch(engine::Vector2 pixels);

  bool visible() const { return visible_; }
  void Show();
  void Hide();
  void Toggle() { visible_ ? Hide() : Show(); }

  const std::deque<std::string>& adEvents() const { return adEvents_; }
  std::vector<std::string> ButtonLabels() const;
  // Clicks the overlay's button with that label; false when there is none or the overlay is hidden.
  bool Press(std::string_view label);
  SdkInspector& inspector() { return SdkInspector::Shared(); }

 private:
  struct Region {
    Corner corner = Corner::None;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pixels
  };
  void BuildPanel();
  void LayoutCorners();
  void AddAdEvent(const char* name);
  void Refresh();
  void Run(std::string_view label);

  std::vector<Corner> sequence_;
  std::deque<Corner> entered_;
  Corner lastCorner_ = Corner::None;
  std::array<Region, 4> regions_{};
  engine::Vector2 laidOutFor_{0, 0};
  bool visible_ = false;
  std::deque<std::string> adEvents_;
  std::vector<std::pair<engine::Event<>*, engine::HandlerKey>> keys_;
  engine::WeakRef<engine::GameObject> panel_;
  engine::WeakRef<engine::Text> eventsText_;
  engine::WeakRef<engine::Text> inspectorText_;
  std::vector<std::pair<std::string, engine::WeakRef<engine::GameObject>>> buttons_;
  // The panel's texts with their sizes on a 1280x720 screen; other screens scale them.
  std::vector<std::pair<engine::WeakRef<engine::Text>, float>> texts_;
  void ScaleTexts();
};

}  // namespace Tarvik::HyperCasual
