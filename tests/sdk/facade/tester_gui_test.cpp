// The tester overlay: when it is created, the unlock sequence and the corner regions, the desktop key, the
// last ad events, the buttons that drive the SDK, and the SDK inspector's bounded event list.
#include "SdkTestFixture.h"

#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/UI.h"
#include "sdk/facade/SdkInspector.h"
#include "sdk/facade/TesterGUI.h"

namespace sdk_test {
namespace {

using Tarvik::HyperCasual::SdkInspector;
using Tarvik::HyperCasual::TesterGUI;
using Corner = TesterGUI::Corner;

class Tester : public SdkFixture {
 protected:
  void SetUp() override {
    SdkFixture::SetUp();
    TesterGUI::SetScreenSize(1000, 500);
    TesterGUI::crashHandler = nullptr;
    TesterGUI::showMediationDebugger = nullptr;
    auto& runtime = engine::Runtime::Current();
    // Registered only if the runtime has no input system yet, so that repeated set-ups do not add
    // a second one.
    if (!runtime.GetSystem<engine::InputSystem>()) engine::RegisterInput(runtime);
  }
  void TearDown() override {
    TesterGUI::crashHandler = nullptr;
    TesterGUI::SetScreenSize(1280, 720);
    SdkFixture::TearDown();
  }
  // The overlay on the SDK's object, as the start-up makes it.
  TesterGUI& MakeOverlay() {
    Start();
    auto& o = engine::GameObject::Create(TesterGUI::kObjectName);
    o.transform().SetParent(&QXSDK::instance->transform(), false);
    return o.AddComponent<TesterGUI>();
  }
  // Press and release each get their own frame; fed within a single frame, the overlay might never
  // see the key go down.
  void Key(engine::KeyCode key) {
    engine::Input::FeedKey(key, true);
    Frame();
    engine::Input::FeedKey(key, false);
    Frame();
  }
};

TEST_F(Tester, CreatedHiddenAfterTheFirstFetchOnlyWhenTheRemoteParameterSaysSo) {
  // The parameter is compared exactly: "TRUE" creates the overlay, while "true" counts as off.
  for (const auto& [value, created] : {std::pair{"TRUE", true}, {"true", false}, {"FALSE", false}}) {
    SCOPED_TRACE(value);
    QXSDK::ResetForTests();
    Norvel::Core::ResetForTests();
    standins::RemoteConfigStandIn::Reset();
    data.Write("remote.json", std::string(R"({"TESTER_GUI_ON":")") + value + "\"}");
    auto remote = standins::RemoteConfigStandIn::Options();
    remote.source = (data.path() / "remote.json").string();
    standins::RemoteConfigStandIn::Configure(remote);
    Start();
    DecideAnalytics(ConsentStatus::Granted);
    RunUntil([] { return Tarvik::HyperCasual::FirebaseRemoteConfig::FirebaseConfigFetched(); }, 5);
    auto* object = Child(TesterGUI::kObjectName);
    ASSERT_EQ(object != nullptr, created);
    // The remaining checks need the object, which exists only in the "TRUE" case.
    if (!created) continue;
    auto* gui = object->GetComponent<TesterGUI>();
    ASSERT_NE(gui, nullptr);
    EXPECT_FALSE(gui->visible());
    EXPECT_EQ(gui->sequence(), (std::vector<Corner>{Corner::TL, Corner::TR, Corner::BL, Corner::BR}));
  }
}

TEST_F(Tester, TheUnlockSequenceIsChecked) {
  auto& gui = MakeOverlay();
  // Every corner name, including the last, must be upper case and end with a semicolon, so "TL"
  // alone is refused. The same corner may not come twice in a row.
  const std::pair<std::string, const char*> cases[] = {
      {"", "Sequence is empty! You must enter a sequence!"},
      {"TL", "Sequence is invalid. Not possible to unlock screen with this sequence."},
      {"tl;", "Sequence is invalid."},
      {"TL;XX;", "Sequence is invalid."},
      {"TL;TR;junk", "Sequence is invalid."},
      {"TL;;", "Sequence is invalid."},
      {"TL;TL;", "Sequence repeats a corner in a row"},
      {"TL;BR;BR;TR;", "Sequence repeats a corner in a row"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    rt.console.Clear();
    EXPECT_FALSE(gui.SetSequence(text));
    EXPECT_TRUE(rt.console.Contains(error));
    // Four is the length of the default sequence; a refused text must not leave a partly parsed
    // one behind.
    EXPECT_EQ(gui.sequence().size(), 4u) << "the sequence before stays";
  }
  EXPECT_TRUE(gui.SetSequence("BR;"));
  EXPECT_EQ(gui.sequence(), std::vector<Corner>{Corner::BR});
}

TEST_F(Tester, CornersTouchedInTheSequenceToggleTheOverlay) {
  auto& gui = MakeOverlay();
  // TL appears twice but not in succession, so the sequence is valid.
  ASSERT_TRUE(gui.SetSequence("TL;BR;TL;"));
  // 1000 x 500: corners of 200 x 100 pixels, origin bottom left.
  const engine::Vector2 tl{10, 490}, br{990, 10}, tr{990, 490}, centre{500, 250};
  EXPECT_EQ(gui.CornerAt(tl), Corner::TL);
  // With corners of 200 x 100 the top left one spans x up to 200 and y from 400 upwards: (199,
  // 401) is just inside and (201, 401) just outside.
  EXPECT_EQ(gui.CornerAt({199, 401}), Corner::TL);
  EXPECT_EQ(gui.CornerAt({201, 401}), Corner::None);
  EXPECT_EQ(gui.CornerAt(br), Corner::BR);
  EXPECT_EQ(gui.CornerAt(centre), Corner::None);

  // These five touches reduce to TL, BR, one step short of the sequence, so the overlay must still
  // be hidden.
  for (auto p : {tl, tl, centre, br, br}) gui.OnTouch(p);  // repeats and the centre do not count
  EXPECT_FALSE(gui.visible());
  gui.OnTouch(tl);
  EXPECT_TRUE(gui.visible());
  // A wrong corner in between restarts nothing but the comparison of the last three.
  for (auto p : {br, tr, tl, br, tl}) gui.OnTouch(p);
  // The history now ends in BR, TR, TL, BR, TL, and only its last touch completes a match, so the
  // overlay toggles exactly once.
  EXPECT_FALSE(gui.visible()) << "TL;BR;TL; again closes it";

  // Touches through the input arrive at each frame; a turned screen moves the corners.
  ASSERT_TRUE(gui.SetSequence("BR;"));
  TesterGUI::SetScreenSize(500, 1000);
  engine::Input::FeedTouch(1, engine::TouchPhase::Began, {490, 20});  // BR of the portrait screen
  Frame();
  EXPECT_TRUE(gui.visible());
  EXPECT_EQ(gui.CornerAt({990, 10}), Corner::None) << "off the portrait screen";
  // Ends the touch and runs a frame, so that no finger stays down in the input state.
  engine::Input::FeedTouch(1, engine::TouchPhase::Ended, {490, 20});
  Frame();
}

TEST_F(Tester, ItsDesktopKeyTogglesItAndTheListKeepsTheLastTenAdEvents) {
  auto& gui = MakeOverlay();
  // The panel is the overlay's first child, and its active state must follow visible().
  auto* panel = Child(TesterGUI::kObjectName)->transform().children().at(0);
  EXPECT_FALSE(panel->gameObject().activeSelf());
  // The steering and input-switch keys leave it alone.
  for (const auto key : {engine::KeyCode::A, engine::KeyCode::D, engine::KeyCode::W, engine::KeyCode::S,
                         engine::KeyCode::Q, engine::KeyCode::LeftArrow, engine::KeyCode::Alpha1})
    Key(key);
  EXPECT_FALSE(gui.visible());
  Key(TesterGUI::kDesktopKey);
  EXPECT_TRUE(gui.visible());
  EXPECT_TRUE(panel->gameObject().activeSelf());
  // Eleven events here and one after them make twelve; the list holds ten, so the two oldest fall
  // out and nine display events remain before the failure.
  for (int i = 0; i < 11; ++i) QXSDK::VideoDisplayEvent.Invoke();
  QXSDK::InterstitialFailEvent.Invoke();
  ASSERT_EQ(gui.adEvents().size(), 10u);
  EXPECT_EQ(gui.adEvents().back(), "InterstitialFailEvent");
  EXPECT_EQ(gui.adEvents().front(), "VideoDisplayEvent");
  // A frame has to run before the text on screen shows the new events.
  Frame();
  auto* list = Child(TesterGUI::kObjectName)->transform().children().at(0);
  std::string shown;
  for (auto* c : list->children())
    if (c->gameObject().name() == "AdEvents") shown = c->gameObject().GetComponent<engine::Text>()->text;
  // The screen shows the newest event first, right below the heading, whereas adEvents() keeps the
  // newest at the back.
  EXPECT_EQ(shown.substr(0, std::string("Ad events\nInterstitialFailEvent").size()), "Ad events\nInterstitialFailEvent");
  Key(TesterGUI::kDesktopKey);
  EXPECT_FALSE(gui.visible());
  EXPECT_FALSE(gui.Press("Show Video")) << "a hidden overlay's buttons cannot be pressed";
}

TEST_F(Tester, TheButtonsDriveTheSdk) {
  auto& gui = MakeOverlay();
  EXPECT_EQ(gui.ButtonLabels().size(), 11u);
  // Press refuses while the overlay is hidden, so it has to be shown first.
  gui.Show();
  std::string crashed;
  // With a handler set, the crash button hands over its exception instead of taking the default
  // path, so the remaining buttons can still be pressed.
  TesterGUI::crashHandler = [&](const std::exception& e) { crashed = e.what(); };
  int debuggers = 0;
  TesterGUI::showMediationDebugger = [&] { ++debuggers; };
  for (const char* label : {"Show Video", "Show Interstitial", "Show Banner", "Hide Banner", "Firebase Log Event",
                            "Firebase Set Custom", "Firebase Crashlytics SetUser Id", "CRASH TEST",
                            "Applovin ShowMediationDebugger"})
    EXPECT_TRUE(gui.Press(label)) << label;
  const auto& calls = Ads().calls;
  for (const char* call : {"rewarded.Show(DefaultRewardedVideo)", "interstitial.Show(DefaultRewardedVideo)",
                           "banner.Show", "banner.Hide(user)"})
    EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;
  EXPECT_EQ(crashed, "This is a test crash, ignore.");
  EXPECT_EQ(debuggers, 1);
  auto* crash = Norvel::Core::GetService<Norvel::Native::DesktopCrashlyticsService>();
  ASSERT_NE(crash, nullptr);
  bool key = false, user = false;
  // Other records may lie between the two sought, so the flags collect matches over the whole
  // list. The kind is tested before std::get, which throws if the variant holds another type.
  for (const auto& r : crash->records()) {
    key |= r.what == "key" && r.name == "TestKey" && std::get<std::string>(r.value) == "StringValue";
    user |= r.what == "user" && std::get<std::string>(r.value) == "testid";
  }
  EXPECT_TRUE(key);
  EXPECT_TRUE(user);
  // The test event with its typed parameters, as the inspector saw it.
  bool logged = false;
  for (const auto& e : gui.inspector().entries())
    logged |= e.kind == "analytics" && e.name == "tester_event" &&
              e.detail == "text_param:string=tester, int_param:int=42, float_param:float=1.5, bool_param:bool=true";
  EXPECT_TRUE(logged);

  // The default crash path: the crash reporter gets the exception and the run ends.
  TesterGUI::crashHandler = nullptr;
  EXPECT_TRUE(gui.Press("CRASH TEST"));
  EXPECT_EQ(crash->records().back().what, "exception");
  // The default path only requests the quit, so the test goes on and can press one more button.
  EXPECT_TRUE(engine::Runtime::Current().quitRequested());

  EXPECT_TRUE(gui.Press("Exit Tester Mode"));
  EXPECT_FALSE(gui.visible());
}

TEST_F(Tester, TheInspectorSeesConsentPropertiesAndAdEventsInABoundedList) {
  Start();
  SdkInspector inspector(3);
  inspector.Attach();
  inspector.Attach();  // once
  DecideAnalytics(ConsentStatus::Granted);
  QXSDK::SetProperty("ad_network", "organic");
  QXSDK::BannerDisplayEvent.Invoke();
  // One value per numeric type, to check the type names in the line; 1 << 40 is 1099511627776, too
  // large for 32 bits.
  QXSDK::SendEvent("level_start", {{"level_id", std::int32_t{3}}, {"ratio", 0.25}, {"big", std::int64_t{1} << 40}});
  // Consent, property, ad event and analytics event make at least four entries for a capacity of
  // three, so the oldest must have been dropped.
  ASSERT_EQ(inspector.entries().size(), 3u);
  EXPECT_GE(inspector.dropped(), 1u);
  // Asks for more lines than are held: the result has three, newest first, the reverse of
  // entries().
  const auto lines = inspector.Lines(10);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("analytics level_start (level_id:int=3, ratio:double=0.25, big:long=1099511627776)"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("ad BannerDisplayEvent"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("property ad_network (organic)"), std::string::npos) << lines[2];

  SdkInspector wide;
  wide.Attach();
  Consent().Decide(ConsentType::AdvertisingIdentifier, ConsentStatus::Denied);
  ASSERT_FALSE(wide.entries().empty());
  EXPECT_EQ(wide.entries().front().kind, "consent");
  EXPECT_EQ(wide.entries().front().name, "AdvertisingIdentifier");
  EXPECT_EQ(wide.entries().front().detail, "Denied");
  wide.Detach();
  // Fired after Detach; if the inspector were still listening, the last entry would be of kind
  // "ad".
  QXSDK::BannerDisplayEvent.Invoke();
  EXPECT_EQ(wide.entries().back().kind, "consent") << "nothing after Detach";
}

TEST_F(Tester, TheSdksInspectorWatchesFromTheSdksStartBeforeAnyOverlayExists) {
  Start();
  QXSDK::SendEvent("early");
  DecideAnalytics(ConsentStatus::Granted);
  // Taken by reference, so the checks after the reset look at the same inspector and not at a copy
  // of its old state.
  const auto& shared = SdkInspector::Shared();
  ASSERT_TRUE(shared.attached());
  bool early = false, consent = false;
  for (const auto& e : shared.entries()) {
    // The inspector records the event although it was sent before consent was decided, when
    // analytics itself only holds it.
    early |= e.kind == "analytics" && e.name == "early";
    consent |= e.kind == "consent" && e.name == "Analytics" && e.detail == "Granted";
  }
  EXPECT_TRUE(early);
  EXPECT_TRUE(consent);
  QXSDK::ResetForTests();
  EXPECT_FALSE(shared.attached());
  EXPECT_TRUE(shared.entries().empty()) << "a new run starts with an empty list";
}

}  // namespace
}  // namespace sdk_test
