#include "sdk/ads/AdsRegistration.h"

#include "sdk/facade/TesterGUI.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "platform/android/JavaClassRegistry.h"
#include "platform/standins/ads/AdsOnScreen.h"
#include "platform/standins/ads/HuaweiAdsStandIn.h"
#include "platform/standins/ads/MediationSdk.h"
#include "sdk/ads/AdStandInViewer.h"
#include "sdk/ads/AppLovinProvider.h"
#include "sdk/ads/BannerMechanism.h"
#include "sdk/ads/HuaweiAdsService.h"
#include "sdk/ads/InterstitialMechanism.h"
#include "sdk/ads/RewardedMechanism.h"
#include "sdk/facade/QXSDK.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace Tarvik::HyperCasual {

namespace {

// ParseAdRequests accepts exactly these words and Perform branches on the same ones. A word added
// here alone would parse and be logged, then do nothing.
constexpr const char* kActions[] = {"interstitial", "rewarded",           "banner",
                                    "hide-banner",  "cache-interstitial", "debugger"};

// A local static is built on first use, so callers do not depend on the initialization order of
// other globals.
std::vector<AdRequest>& Script() {
  static std::vector<AdRequest> requests;
  return requests;
}

void Say(const std::string& line) {
  char at[32];
  std::snprintf(at, sizeof at, "%.2f", engine::Time::realtimeSinceStartup());
  engine::Console::Info(std::string("ads: t=") + at + " " + line);
}

// The request is logged before the call, so its line precedes any event the call raises at once.
// Only the two full-screen actions use the placement; one given with another action is just
// logged.
void Perform(const AdRequest& r) {
  Say("request " + r.action + (r.placement.empty() ? "" : " at " + r.placement));
  if (r.action == "interstitial") {
    QXSDK::ShowInterstitial(r.placement);
  } else if (r.action == "rewarded") {
    QXSDK::ShowRewarded(r.placement);
  } else if (r.action == "banner") {
    QXSDK::ShowBanner();
  } else if (r.action == "hide-banner") {
    QXSDK::HideBanner();
  } else if (r.action == "cache-interstitial") {
    QXSDK::StartCachingInterstitial();
  } else if (r.action == "debugger") {
    platform::MediationSdk::Current()->ShowMediationDebugger();
  }
}

// The list is taken by value because the routine lives on after its caller returns. The clock
// holds scheduled time, not measured time: requests at 2, 2 and 5 wait 2, 0 and 3 seconds, and any
// overshoot of a wait carries over to the later ones.
engine::Task<void> PlayScript(std::vector<AdRequest> requests) {
  double clock = 0;
  for (const auto& r : requests) {
    if (r.at > clock) co_await engine::WaitForSecondsRealtime{static_cast<float>(r.at - clock)};
    clock = std::max(clock, r.at);
    Perform(r);
  }
}

// What the game would hear, on the console.
void ReportFacadeEvents() {
  const std::pair<engine::Event<>*, const char*> events[] = {
      {&QXSDK::InterstitialDisplayEvent, "interstitial displayed"},
      {&QXSDK::InterstitialClickEvent, "interstitial clicked"},
      {&QXSDK::InterstitialCloseEvent, "interstitial closed"},
      {&QXSDK::InterstitialFailEvent, "interstitial failed"},
      {&QXSDK::VideoDisplayEvent, "rewarded displayed"},
      {&QXSDK::VideoClickEvent, "rewarded clicked"},
      {&QXSDK::VideoSuccessEvent, "rewarded: reward earned"},
      {&QXSDK::VideoCancelEvent, "rewarded closed without reward"},
      {&QXSDK::VideoFailEvent, "rewarded failed"},
      {&QXSDK::BannerDisplayEvent, "banner displayed"},
      {&QXSDK::InitializationStartEvent, "ads provider starting"},
  };
  // Each listener owns its text, since the table is gone by the time an event fires.
  for (const auto& [event, text] : events) event->Add([text = std::string(text)] { Say(text); });
}

}  // namespace

// All or nothing: one bad part empties the list and returns false. Empty text gives an empty list
// and true. A trailing comma is accepted, but an empty part before another comma is an error.
bool ParseAdRequests(const std::string& text, std::vector<AdRequest>& requests, std::string& error) {
  requests.clear();
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view part = rest.substr(0, comma);
    // The last part needs its own case: npos + 1 wraps to 0, so substr would return the same text
    // again and the loop would never end.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const auto colon = part.find(':');
    AdRequest r;
    bool ok = colon != std::string_view::npos;
    if (ok) {
      const std::string_view seconds = part.substr(0, colon);
      auto [end, ec] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), r.at);
      // The number must use up the whole field, so "5s" fails. from_chars also reads "inf" and
      // "nan", which the finite check turns away.
      ok = ec == std::errc{} && end == seconds.data() + seconds.size() && std::isfinite(r.at) && r.at >= 0;
      const std::string_view tail = part.substr(colon + 1);
      const auto second = tail.find(':');
      // Only the second colon splits: "3:interstitial:a:b" gives the placement "a:b".
      r.action = std::string(tail.substr(0, second));
      if (second != std::string_view::npos) r.placement = std::string(tail.substr(second + 1));
      if (r.placement.empty() && r.action == "interstitial") r.placement = kDefaultInterstitialPlacement;
      if (r.placement.empty() && r.action == "rewarded") r.placement = kDefaultRewardedPlacement;
      ok = ok && std::find(std::begin(kActions), std::end(kActions), r.action) != std::end(kActions);
    }
    if (!ok) {
      error =
          "--ad-requests expects SECONDS:ACTION[:PLACEMENT] (ACTION: interstitial, rewarded, banner, "
          "hide-banner, cache-interstitial, debugger; several separated by commas), got '" +
          std::string(part) + "'";
      requests.clear();
      return false;
    }
    requests.push_back(std::move(r));
  }
  // Playback needs ascending times. Equal times keep their written order:
  // "5:banner,2:interstitial,5:hide-banner" plays the interstitial, then the banner, then its
  // hiding.
  std::stable_sort(requests.begin(), requests.end(),
                   [](const auto& a, const auto& b) { return a.at < b.at; });
  return true;
}

void SetAdRequestScript(std::vector<AdRequest> requests) { Script() = std::move(requests); }

// A weak reference, so a viewer destroyed elsewhere reads as absent and the next start creates a
// new one.
static engine::WeakRef<engine::GameObject>& Viewer() {
  static engine::WeakRef<engine::GameObject> viewer;
  return viewer;
}

// Does nothing without a runtime. The viewer is created even when no script is set; the event
// report and the routine need a script.
void StartAdsStandIns() {
  if (!engine::Runtime::Exists()) return;
  if (!Viewer()) {
    auto& viewer = engine::GameObject::Create(AdStandInViewer::kObjectName);
    viewer.DontDestroyOnLoad();
    viewer.AddComponent<AdStandInViewer>();
    Viewer() = &viewer;
  }
  if (Script().empty()) return;
  ReportFacadeEvents();
  engine::Runtime::Current().routines().Start(PlayScript(Script()));
}

// The button handler looks up the mediation SDK at each press, so it follows a later replacement
// of the instance.
void RegisterAdsComponents() {
  // The tester overlay's "Applovin ShowMediationDebugger" button opens the mediation's debugging screen.
  TesterGUI::showMediationDebugger = [] { platform::MediationSdk::Current()->ShowMediationDebugger(); };
  // Works on a copy of the installed set: other providers' entries stay, and the same keys are
  // overwritten when this runs again.
  AdsComponentFactories factories = AdsComponents::Current();
  factories.interstitialMechanism = [](engine::GameObject& o) {
    return &o.AddComponent<InterstitialMechanism>();
  };
  factories.rewardedMechanism = [](engine::GameObject& o) { return &o.AddComponent<RewardedMechanism>(); };
  factories.bannerMechanism = [](engine::GameObject& o) { return &o.AddComponent<BannerMechanism>(); };
  factories.providers["AppLovinProvider"] = [](engine::GameObject& o) {
    return &o.AddComponent<AppLovinProvider>();
  };
  factories.providers["HuaweiAdsService"] = [](engine::GameObject& o) {
    return &o.AddComponent<HuaweiAdsService>();
  };
  AdsComponents::Install(std::move(factories));
  // Tests may have put their own plug-in under the name.
  if (!platform::android::JavaClassRegistry::IsRegistered(platform::standins::HuaweiAdsStandIn::kClassName))
    platform::standins::HuaweiAdsStandIn::Register();
}

// Can run after the runtime has gone: the viewer is then not destroyed, only its reference
// dropped. The plug-in is registered unconditionally here, whereas RegisterAdsComponents leaves a
// name already taken alone.
void StopAdsStandIns() {
  if (auto* viewer = Viewer().Get(); viewer && engine::Runtime::Exists()) engine::DestroyImmediate(*viewer);
  Viewer().Reset();
  SetAdRequestScript({});
  platform::MediationSdk::Replace(nullptr);
  platform::standins::HuaweiAdsStandIn::Register();
}

std::string AdsOnScreenStatus() {
  std::string status;
  // Kinds keep the order of AdsOnScreen, which AdStandInViewer walks backwards, so the last name
  // is the topmost ad.
  for (const auto& ad : platform::standins::AdsOnScreen()) status += (status.empty() ? "" : "+") + ad.kind;
  return status;
}

// Each handler returns an empty string on success and the error text otherwise.
std::vector<SdkPlayOption> AdsPlayOptions() {
  std::vector<SdkPlayOption> options;
  options.push_back(
      {"--mediation",
       "the simulated ad networks: fill=SHARE (or interstitial-fill, rewarded-fill, banner-fill), init=S, load=S, "
       "video=S, close-after=S, click-after=S, seed=N, watch or close-early; separated by ';'",
       [](const std::string& value) {
         // Parsing starts from the options in force, and nothing is configured or replaced unless
         // the whole text parses.
         auto o = platform::MediationSdk::Options();
         std::string error;
         if (!platform::MediationSdk::ParseOptions(value, o, error)) return error;
         platform::MediationSdk::Configure(o);
         platform::MediationSdk::Replace(nullptr);
         platform::standins::HuaweiAdsStandIn::Register();
         return std::string();
       }});
  options.push_back(
      {"--ad-requests",
       "ask for ads as a tester would: SECONDS:ACTION[:PLACEMENT][,...] with ACTION interstitial, "
       "rewarded, banner, hide-banner, cache-interstitial or debugger (engine seconds; a full-screen ad "
       "without PLACEMENT is shown at DefaultInterstitial or DefaultRewardedVideo)",
       [](const std::string& value) {
         std::vector<AdRequest> requests;
         std::string error;
         // A bad value leaves the script set before it untouched; a good one replaces it whole.
         if (!ParseAdRequests(value, requests, error)) return error;
         SetAdRequestScript(std::move(requests));
         return std::string();
       }});
  return options;
}

}  // namespace Tarvik::HyperCasual
