// The privacy-policy popup view and the Android advertising-identifier source against the desktop stand-ins
// behind the Java bridge.
#include "PrivacyTestFixture.h"

#include "engine/core/Time.h"
#include "framework/privacy/AndroidAdvertisingIdentifierStatusData.h"
#include "framework/privacy/ILocalizationService.h"
#include "framework/privacy/NativeProxyUtility.h"
#include "framework/privacy/PrivacyPolicyView.h"
#include "platform/android/AndroidJavaProxy.h"
#include "platform/android/JavaClassRegistry.h"

#include <atomic>
#include <thread>

namespace privacy_test {
namespace {

using Norvel::Privacy::AndroidAdvertisingIdentifierStatusData;
using Norvel::Privacy::NativeProxyUtility;
using Norvel::Privacy::PrivacyPolicyView;
using platform::standins::NativeAdvertisementsStandIn;
using platform::standins::PrivacyPopupStandIn;

constexpr ConsentType PP = ConsentType::PrivacyPolicy;
constexpr ConsentType AN = ConsentType::Analytics;
constexpr ConsentType AD = ConsentType::AdvertisingIdentifier;

// Mask 3 goes to the popup and mask 8 to the identifier view. With the localization switched off
// the popup shows its built-in texts, and the two addresses are taken from the application
// metadata.
const char* kPopupConfig = R"({
  "consent": {
    "consentStatusDataTypeName": "Norvel.Privacy.SettingsConsentStatusData",
    "consentTypeViewConfigurations": [
      {"consentType": 3, "consentViewTypeName": "Norvel.Privacy.PrivacyPolicyView"},
      {"consentType": 8, "consentViewTypeName": "Norvel.Privacy.AdvertisingIdentifierConsentView"}]
  },
  "core.default_pp_screen": {"useLocalizationModule": false, "pauseKovelWhenDisplayingPopup": false},
  "core_applicationMetadata": {"privacyPolicyUrl": "https://example.com/privacy",
                               "termsOfServiceUrl": "https://example.com/terms"}
})";

class ConsentViewsTest : public PrivacyFixture {};

TEST_F(ConsentViewsTest, ClosingThePopupGrantsEveryAskedTypeAndRemovesTheReceiver) {
  LoadConfig(kPopupConfig);
  // A stored denial, written before startup, shows that accepting the popup overrides an earlier
  // answer and does not just fill in Unknown.
  engine::Settings::SetInt("consent_status_Analytics", static_cast<int>(ConsentStatus::Denied));
  // With wait off the popup accepts by itself, here after zero seconds, so the request can finish
  // without a player.
  PrivacyPopupStandIn::Configure({.wait = false, .acceptAfterSeconds = 0});
  StartCore();

  ConsentViewResult r = Await(Consent().AskForConsentAsync(PP | AN | AD));

  ASSERT_FALSE(r.HasError()) << r.Error;
  // Two states come from the popup and one from the identifier view.
  ASSERT_EQ(r.ConsentsStates->size(), 3u);
  EXPECT_EQ((*r.ConsentsStates)[0], (ConsentState{PP, ConsentStatus::Granted}));
  EXPECT_EQ((*r.ConsentsStates)[1], (ConsentState{AN, ConsentStatus::Granted}));  // Denied before
  // The identifier view hands back the platform's answer (tracking not limited).
  EXPECT_EQ((*r.ConsentsStates)[2], (ConsentState{AD, ConsentStatus::Granted}));
  EXPECT_EQ(Consent().GetConsentStatus(AN), ConsentStatus::Granted);
  // PrivacyPolicy and Analytics share one popup.
  EXPECT_EQ(PrivacyPopupStandIn::ShownCount(), 1);
  EXPECT_FALSE(PrivacyPopupStandIn::IsOpen());
  // The popup's eight texts, in the order of the native call, reach the console of a headless run.
  for (const char* text :
       {"Important Notice", "I confirm I have read and accept the Privacy Policy and Terms of Service.",
        "Terms of Service", "Privacy Policy", "Accept & Continue", "https://example.com/terms",
        "https://example.com/privacy", "You need to accept the privacy policy first."})
    EXPECT_TRUE(Logged(text)) << text;
  rt.Frames(1);  // the receiver object goes at the end of the frame it was removed in
  EXPECT_EQ(NativeProxyUtility::FindProxyObject(PrivacyPolicyView::ProxyObjectName), nullptr);
  // Just the popup's own receiver is removed; the parent object under which receivers are kept
  // stays in the scene.
  EXPECT_NE(engine::GameObject::Find(NativeProxyUtility::kParentName), nullptr);
}

TEST_F(ConsentViewsTest, PopupWaitsUntilThePlayerAcceptsAndShowsOnlyOnceAtATime) {
  LoadConfig(kPopupConfig);
  // With wait on, the popup stays open until Accept is called, however many frames pass.
  PrivacyPopupStandIn::Configure({.wait = true});
  StartCore();

  // The view is used here without the consent service, so its result is the only thing to look at
  // and no status is stored.
  PrivacyPolicyView view;
  auto first =
      view.Show({{PP, ConsentStatus::Denied}, {ConsentType::Over16YearsOld, ConsentStatus::Unknown}});
  first.Start();
  rt.Frames(30);
  EXPECT_FALSE(first.IsDone());
  ASSERT_TRUE(PrivacyPopupStandIn::IsOpen());
  // False because the configuration switches pausing off; without that entry the popup pauses the
  // game.
  EXPECT_FALSE(PrivacyPopupStandIn::CurrentPopup()->pauseGame);
  EXPECT_NE(NativeProxyUtility::FindProxyObject(PrivacyPolicyView::ProxyObjectName), nullptr);

  // The second call ends at once with an error and leaves the first popup and its receiver alone,
  // so the first request can still finish below.
  ConsentViewResult busy = Await(view.Show({{PP, ConsentStatus::Unknown}}));
  EXPECT_EQ(busy.Error, "Can't show multiple consent screens at once");

  PrivacyPopupStandIn::Accept();
  ASSERT_TRUE(PumpUntil([&] { return first.IsDone(); }));
  // Accepting grants what was passed in, whether it was Denied or Unknown before, and keeps the
  // order of the types.
  EXPECT_EQ(*first.Result().ConsentsStates,
            (std::vector<ConsentState>{{PP, ConsentStatus::Granted},
                                       {ConsentType::Over16YearsOld, ConsentStatus::Granted}}));
  // The view has to be free again at the end, otherwise later calls would be refused as a second
  // screen.
  EXPECT_FALSE(view.IsShowing());
}

TEST_F(ConsentViewsTest, HeadlessPopupAcceptsAfterTheConfiguredEngineTime) {
  LoadConfig(kPopupConfig);
  PrivacyPopupStandIn::Configure({.wait = false, .acceptAfterSeconds = 2.0});
  StartCore();
  PrivacyPolicyView view;
  auto shown = view.Show({{PP, ConsentStatus::Unknown}});
  shown.Start();
  // The time is engine time, moved on by frames and not by the wall clock: at 1.9 s the popup is
  // still open, and 0.2 s more passes the 2.0 s mark.
  rt.RunSeconds(1.9);
  EXPECT_FALSE(shown.IsDone());
  rt.RunSeconds(0.2);
  ASSERT_TRUE(PumpUntil([&] { return shown.IsDone(); }, 3));
  EXPECT_EQ(shown.Result().ConsentsStates->at(0).ConsentStatus, ConsentStatus::Granted);
}

class FakeLocalization final : public Norvel::CoreService, public Norvel::Localization::ILocalizationService {
 public:
  // Returning the key behind a prefix lets a text show both that it came from the service and
  // which key was asked for.
  std::string GetString(std::string_view key) override { return "L:" + std::string(key); }
};

TEST_F(ConsentViewsTest, PopupTextsComeFromTheLocalizationServiceOnlyWhenAskedAndPresent) {
  struct Case {
    const char* name;
    bool useLocalizationModule;
    bool serviceInstalled;
    const char* title;
    bool errorLogged;
  };
  // Two switches decide together: the localized text needs the option and the service. A missing
  // service is reported as an error just when the option asks for it; with the option off, an
  // installed service is ignored.
  const Case cases[] = {
      {"localized", true, true, "L:pp_popup_title", false},
      {"asked for but missing", true, false, "Important Notice", true},
      {"plain texts configured", false, true, "Important Notice", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Norvel::Core::ResetForTests();
    rt.console.Clear();
    // Done before StartCore, which creates the services from the registry. The else branch is
    // needed because the first case has registered the fake and resetting the core is not relied
    // on to remove it.
    if (c.serviceInstalled)
      Norvel::ServiceTypeRegistry::RegisterService<FakeLocalization>(
          {.fullName = "Test.FakeLocalization", .interfaces = {"Norvel.Localization.ILocalizationService"}});
    else
      Norvel::ServiceTypeRegistry::Unregister("Test.FakeLocalization");
    // This configuration leaves out the pause option, which is why pauseGame is expected to be
    // true further down: pausing is the default.
    LoadConfig(std::string(R"({"core.default_pp_screen": {"useLocalizationModule": )") +
               (c.useLocalizationModule ? "true" : "false") + "}}");
    PrivacyPopupStandIn::Reset();
    PrivacyPopupStandIn::Configure({.wait = true});
    StartCore();
    {
      // The inner block ends the life of the view and its task while the popup is still open,
      // which the check after it depends on.
      PrivacyPolicyView view;
      auto shown = view.Show({{PP, ConsentStatus::Unknown}});
      shown.Start();
      // No frame has been pumped yet: Start alone takes the view as far as opening the popup.
      ASSERT_TRUE(PrivacyPopupStandIn::IsOpen());
      // Copied, so the checks do not depend on the popup staying open.
      const auto popup = *PrivacyPopupStandIn::CurrentPopup();
      EXPECT_EQ(popup.title, c.title);
      if (c.serviceInstalled && c.useLocalizationModule) {
        EXPECT_EQ(popup.cancelMessage, "L:pp_cancel_label");
        EXPECT_EQ(popup.acceptButtonLabel, "L:pp_ack_button_label");
      }
      EXPECT_TRUE(popup.pauseGame);
      // Compared with the flag and not just expected, so the message must also be absent in the
      // two cases without an error.
      EXPECT_EQ(
          Logged(
              "There is no Localization module in the project. Check your Privacy Policy View Config Node."),
          c.errorLogged);
    }
    // The view went away with its popup open: its receiver goes with it.
    rt.Frames(1);
    EXPECT_EQ(NativeProxyUtility::FindProxyObject(PrivacyPolicyView::ProxyObjectName), nullptr);
  }
  // Removes the fake so that it is not picked up by tests that run later in the same process.
  Norvel::ServiceTypeRegistry::Unregister("Test.FakeLocalization");
}

TEST_F(ConsentViewsTest, PopupThatCannotBeShownEndsWithAnError) {
  LoadConfig(kPopupConfig);
  StartCore();
  // Taken away after startup, so the failure happens in the native call that should open the
  // popup.
  ASSERT_TRUE(platform::android::JavaClassRegistry::Unregister(PrivacyPopupStandIn::kClassName));
  PrivacyPolicyView view;
  ConsentViewResult r = Await(view.Show({{PP, ConsentStatus::Unknown}}));
  // Put back before the checks, so the class is available again whatever they find.
  PrivacyPopupStandIn::Register();
  EXPECT_NE(r.Error.find("Privacy popup could not be shown"), std::string::npos) << r.Error;
  // The error names the class that could not be reached, which helps to find the cause from the
  // text alone.
  EXPECT_NE(r.Error.find("com.tarvik.privacy.PrivacyPopup"), std::string::npos) << r.Error;
  // A failed attempt must clear the showing state as well, or the view would refuse later calls.
  EXPECT_FALSE(view.IsShowing());
}

class AdvertisingIdentifierSourceTest : public PrivacyFixture {
 protected:
  // Waits for one answer of the source.
  void Initialize(AndroidAdvertisingIdentifierStatusData& data) { Await(data.WaitForInitialization()); }
};

TEST_F(AdvertisingIdentifierSourceTest, LimitAdTrackingDecidesTheConsentAndEveryChangeIsAnnounced) {
  // One object goes through all the steps, so whether a step is a change depends on the answer of
  // the step before.
  AndroidAdvertisingIdentifierStatusData data;
  std::vector<ConsentStatus> notices;
  data.ConsentStatusChanged.Add([&](ConsentStatus s) { notices.push_back(s); });

  struct Step {
    const char* name;
    std::function<void()> device;
    ConsentStatus expected;
    std::vector<ConsentStatus> notices;  // all notices so far
  };
  // A limit on tracking means Denied and no limit means Granted. The second step gets the same
  // answer again and adds no notice. In the last step the setting is still off, and the
  // command-line option alone turns the answer to Denied.
  const Step steps[] = {
      {"tracking limited in the settings",
       [] { NativeAdvertisementsStandIn::SetLimitAdTrackingSetting(true); },
       ConsentStatus::Denied,
       {ConsentStatus::Denied}},
      {"unchanged", [] {}, ConsentStatus::Denied, {ConsentStatus::Denied}},
      {"turned off",
       [] { NativeAdvertisementsStandIn::SetLimitAdTrackingSetting(false); },
       ConsentStatus::Granted,
       {ConsentStatus::Denied, ConsentStatus::Granted}},
      {"limited from the command line",
       [] { NativeAdvertisementsStandIn::Configure({.limitAdTracking = true}); },
       ConsentStatus::Denied,
       {ConsentStatus::Denied, ConsentStatus::Granted, ConsentStatus::Denied}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.device();
    // Each wait asks the device again even though a status is already cached; otherwise a changed
    // setting would not be seen.
    Initialize(data);
    EXPECT_EQ(data.GetConsentStatus(), step.expected);
    // The status is written to the settings as well as kept in memory, under the key checked after
    // the loop.
    EXPECT_EQ(engine::Settings::GetInt(data.ConsentStatusPrefKey()), static_cast<int>(step.expected));
    EXPECT_EQ(notices, step.notices);
  }
  EXPECT_EQ(data.ConsentStatusPrefKey(), "consent_status_AdvertisingIdentifier");
}

TEST_F(AdvertisingIdentifierSourceTest, ChangesReachTheConsentServiceSubscribers) {
  LoadConfig(kPopupConfig);
  StartCore();  // the first answer: tracking not limited
  EXPECT_EQ(Consent().GetConsentStatus(AD), ConsentStatus::Granted);
  // Attached after the first answer, so the change from Unknown to Granted is not among those
  // recorded.
  ChangeRecorder recorder;
  recorder.Attach(Consent());
  NativeAdvertisementsStandIn::SetLimitAdTrackingSetting(true);
  // Asking for the identifier shows the player nothing to decide here; it fetches the device's
  // current answer, which is now Denied.
  ConsentViewResult r = Await(Consent().AskForConsentAsync(AD));
  ASSERT_FALSE(r.HasError());
  // Exactly one entry: the source notices the change and the service compares states after the
  // view, yet subscribers hear of it once.
  EXPECT_EQ(recorder.changes,
            (std::vector<std::pair<ConsentType, ConsentStatus>>{{AD, ConsentStatus::Denied}}));
  EXPECT_EQ(Consent().GetConsentStatus(AD), ConsentStatus::Denied);
}

TEST_F(AdvertisingIdentifierSourceTest, TheFirstQueryStartsARequestAndSettingChangesNothing) {
  AndroidAdvertisingIdentifierStatusData data;
  auto stand_in = NativeAdvertisementsStandIn::Instance();
  const int before = stand_in->RequestCount();
  // The call does not wait. It sends the request and returns Unknown, so Unknown here may just
  // mean that no answer has come yet.
  EXPECT_EQ(data.GetConsentStatus(), ConsentStatus::Unknown);
  EXPECT_FALSE(data.IsConsentStatusCached());
  EXPECT_EQ(data.GetConsentStatus(), ConsentStatus::Unknown);  // joins the request in flight
  EXPECT_EQ(stand_in->RequestCount(), before + 1);
  ASSERT_TRUE(PumpUntil([&] { return data.IsConsentStatusCached(); }));
  // The flag falls once the answer is in, and from then on the cached status is returned.
  EXPECT_FALSE(data.isInitializing());
  EXPECT_EQ(data.GetConsentStatus(), ConsentStatus::Granted);

  data.SetConsentStatus(ConsentStatus::Denied);
  EXPECT_TRUE(Logged(
      "You can't set advertising identifier consent status on Android. This action will have no effect!"));
  // The refused value is not kept for later either: the cached answer of the platform stands.
  EXPECT_EQ(data.GetConsentStatus(), ConsentStatus::Granted);
}

TEST_F(AdvertisingIdentifierSourceTest, InAHeadlessRunTheAnswerComesAfterItsDelayOnTheEngineClock) {
  std::vector<std::pair<std::thread::id, std::int64_t>> answers;
  auto listener = platform::android::MakeJavaProxy(
      "com.norvel.advertisements.KovelProxyListener",
      [&](std::string_view, platform::android::JavaArgs) -> platform::android::JavaResult {
        // Notes the thread and the frame of the answer, the two things this test is about.
        answers.emplace_back(std::this_thread::get_id(), engine::Time::frameCount());
        return {};
      });
  auto stand_in = NativeAdvertisementsStandIn::Instance();
  // The listener has to be set before the request, because the answer is delivered through it.
  stand_in->CallMethod("setKovelProxyListener",
                       std::vector<platform::android::JavaValue>{platform::android::JavaValue(listener)});
  const std::int64_t asked = engine::Time::frameCount();
  stand_in->CallMethod("determineAdvertisingInfo", {});
  stand_in->WaitForAnswers();  // a thread would have answered by now
  // Still empty: the delay is counted on the engine clock, and no frame has run since the request.
  EXPECT_TRUE(answers.empty());
  // 30 frames are half a second at 60 frames a second, well beyond the delay of 0.1 s, which is 6
  // frames.
  rt.Frames(30);
  ASSERT_EQ(answers.size(), 1u);
  // The answer came while frames were run, on the thread that runs them.
  EXPECT_EQ(answers[0].first, std::this_thread::get_id());
  // 0.1 s at 60 frames a second: the same frame in every run.
  EXPECT_NEAR(static_cast<double>(answers[0].second - asked),
              NativeAdvertisementsStandIn::kHeadlessAnswerDelaySeconds * 60, 1);
}

TEST_F(AdvertisingIdentifierSourceTest, AnswerArrivesOnAnotherThreadAndIsHandledOnTheMainThread) {
  // Set before the requests below, since it decides whether an answer comes from a thread or from
  // the engine clock.
  NativeAdvertisementsStandIn::Configure({.answerOnThread = true});  // as a windowed run answers
  // A listener of our own sees the stand-in's raw answer.
  std::atomic<bool> answered{false};
  std::thread::id answerThread;
  std::string identifier;
  auto listener = platform::android::MakeJavaProxy(
      "com.norvel.advertisements.KovelProxyListener",
      [&](std::string_view method, platform::android::JavaArgs args) -> platform::android::JavaResult {
        EXPECT_EQ(method, "onAdvertisingIdentifierStatusReceived");
        answerThread = std::this_thread::get_id();
        identifier = args[0].As<std::string>().value_or("");
        // Written last, after the thread id and the identifier. The atomic store publishes both,
        // so the test may read them once it has seen true.
        answered = true;
        return {};
      });
  auto stand_in = NativeAdvertisementsStandIn::Instance();
  stand_in->CallMethod("setKovelProxyListener",
                       std::vector<platform::android::JavaValue>{platform::android::JavaValue(listener)});
  stand_in->CallMethod("determineAdvertisingInfo", {});
  // Returns after the answering thread has delivered, so the check that follows needs no frame and
  // no polling.
  stand_in->WaitForAnswers();
  ASSERT_TRUE(answered);
  EXPECT_NE(answerThread, std::this_thread::get_id());
  EXPECT_EQ(identifier, NativeAdvertisementsStandIn::DeviceAdvertisingIdentifier());
  // The identifier is kept in the settings, which is how later requests can give the same one.
  EXPECT_EQ(identifier, engine::Settings::GetString(NativeAdvertisementsStandIn::kIdentifierKey));

  // The consent side's listener changes nothing until the main thread dispatches it.
  AndroidAdvertisingIdentifierStatusData data;
  auto wait = data.WaitForInitialization();
  wait.Start();
  // By now the answer has been given on the other thread, so the check that follows shows that it
  // is held back, not that it is late.
  stand_in->WaitForAnswers();
  EXPECT_FALSE(data.IsConsentStatusCached());
  // Pumping runs the main thread's queue; the cached status changes there, so code on the main
  // thread needs no lock to read it.
  ASSERT_TRUE(PumpUntil([&] { return wait.IsDone(); }));
  EXPECT_TRUE(data.IsConsentStatusCached());
  // The identifier is personal data: no log line carries it.
  EXPECT_EQ(CountLines(identifier), 0);
}

}  // namespace
}  // namespace privacy_test
