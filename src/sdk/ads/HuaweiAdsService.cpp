/*
 * Bridges the provider interface to a Java plug-in object. Initialize fetches that object, creates
 * the receiver the plug-in reports to, and starts the first loads; until then queries answer false
 * and plug-in calls do nothing. Requests go out through PluginFlag and PluginCall, and results
 * come back as named messages that HuaweiAdsComponent maps to the On... methods. Those raise the
 * provider events and, for interstitials and rewarded videos, schedule the next load through
 * LoadAfter, whose delay grows with failures and resets on success.
 */
#include "sdk/ads/HuaweiAdsService.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "sdk/facade/QXSDK.h"

#include <algorithm>
#include <cctype>

namespace Tarvik::HyperCasual {

namespace jni = platform::android;

namespace {
constexpr const char* kTraceFormat = "{0}::";
constexpr const char* kInterstitialIdParameter = "HUAWEI_ADS_INTERSTITIAL_ID";
constexpr const char* kVideoIdParameter = "HUAWEI_ADS_VIDEO_ID";
constexpr const char* kBannerIdParameter = "HUAWEI_ADS_BANNER_ID";
constexpr const char* kTestModeParameter = "HUAWEI_ADS_TEST_MODE";

std::string Lower(std::string s) {
  // The parameter is unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char can hold.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
}  // namespace

void HuaweiAdsService::Trace(const char* name) {
  // Builds lines such as "HuaweiAdsService::ShowVideo". The format must contain "{0}": without it
  // find returns npos and replace throws.
  std::string line = kTraceFormat;
  line.replace(line.find("{0}"), 3, kClassName);
  engine::Console::Info(line + name);
}

// A missing plug-in object reads as false, so callers see "not loaded" or "not shown" and need no
// null check of their own.
bool HuaweiAdsService::PluginFlag(const char* method) const {
  return !javaObject.IsNull() && javaObject.Call<bool>(method);
}

void HuaweiAdsService::PluginCall(const char* method) const {
  if (!javaObject.IsNull()) javaObject.Call(method);
}

void HuaweiAdsService::Initialize(bool autoInterstitialCaching) {
  Trace("Initialize");
  shouldAutoloadInterstitials = autoInterstitialCaching;
  javaClass.emplace(kPluginClass);
  javaObject = javaClass->CallStatic<jni::AndroidJavaObject>("getInstance");
  callbackObjectName = javaClass->GetStatic<std::string>(kCallbackObjectField);
  // Both are needed: the instance takes the calls, and the name is where its answers arrive.
  if (javaObject.IsNull() || callbackObjectName.empty()) {
    engine::Console::Error(std::string("HuaweiAdsService: the plug-in ") + kPluginClass +
                           " gave no instance or no callback object; Huawei ads stay off in this run");
    return;
  }
  // Under the provider's own object, so the receiver survives level loads with the SDK.
  auto& receiver =
      engine::GameObject::Create(engine::GameObjectDef{.name = callbackObjectName, .parent = &transform()});
  // AddComponent runs the constructor that registers the message names. Service is set before
  // "initialize" is called, so the plug-in's first reports already have a target.
  receiver.AddComponent<HuaweiAdsComponent>().Service = this;
  interstitialId = QXSDK::GetLocalParameter(kInterstitialIdParameter);
  videoId = QXSDK::GetLocalParameter(kVideoIdParameter);
  bannerId = QXSDK::GetLocalParameter(kBannerIdParameter);
  javaObject.Call("initialize", interstitialId, videoId, bannerId);
  // "True" and "TRUE" count as well; any other value, or none, leaves the plug-in's own test
  // setting untouched.
  if (Lower(QXSDK::GetLocalParameter(kTestModeParameter)) == "true") javaObject.Call("setTestMode", true);
  javaObject.Call("setConsent", hasConsent);
  // Interstitials load ahead only on request, whereas a rewarded video is always loaded.
  if (shouldAutoloadInterstitials) StartLoadingNextInterstitial();
  StartLoadingNextVideo();
}

void HuaweiAdsService::SetConsent(bool consent) {
  Trace("SetConsent");
  // Only stored here; Initialize passes it to the plug-in, so consent has to be set before that
  // call.
  hasConsent = consent;
}

void HuaweiAdsService::StartCachingInterstitial() {
  Trace("StartCachingInterstitial");
  StartLoadingNextInterstitial();
}

void HuaweiAdsService::StartLoadingNextInterstitial() {
  // An ad that is already loaded is kept, and no routine is started.
  if (PluginFlag("isInterstitialLoaded")) return;
  StartRoutine(LoadAfter(interstitialLoadDelay, true));
}

void HuaweiAdsService::StartLoadingNextVideo() {
  if (PluginFlag("isRewardedVideoLoaded")) return;
  StartRoutine(LoadAfter(videoLoadDelay, false));
}

void HuaweiAdsService::LoadVideo() {
  Trace("LoadVideo");
  PluginCall("loadRewardedVideo");
}

// The delay is taken by value, so a later change to the load delay fields does not affect a wait
// already under way.
engine::Task<void> HuaweiAdsService::LoadAfter(double seconds, bool interstitial) {
  co_await engine::WaitForSecondsRealtime{static_cast<float>(seconds)};
  if (interstitial)
    PluginCall("loadInterstitial");
  else
    LoadVideo();
}

bool HuaweiAdsService::IsInterstitialReady(const std::string&) {
  Trace("IsInterstitialReady");
  return PluginFlag("isInterstitialLoaded");
}

bool HuaweiAdsService::IsVideoAvailable(const std::string&) {
  Trace("IsVideoAvailable");
  return PluginFlag("isRewardedVideoLoaded");
}

bool HuaweiAdsService::IsVideoShowed() {
  Trace("IsVideoShowed");
  return PluginFlag("isRewardedVideoShown");
}

// Same answer as IsVideoShowed, but without writing a trace line.
bool HuaweiAdsService::IsRewardedVideoShowing() const { return PluginFlag("isRewardedVideoShown"); }

void HuaweiAdsService::ShowAdWithLocation(const std::string&) {
  Trace("ShowAdWithLocation");
  // Placements are ignored, since there is one unit. If nothing is loaded, no ad is shown and no
  // event is raised; a load starts at once, without the retry delay, unless one is already
  // running.
  if (PluginFlag("isInterstitialLoaded"))
    PluginCall("showInterstitial");
  else if (!PluginFlag("isInterstitialLoading"))
    PluginCall("loadInterstitial");
}

void HuaweiAdsService::ShowVideo(const std::string&) {
  Trace("ShowVideo");
  if (PluginFlag("isRewardedVideoLoaded"))
    PluginCall("showRewardedVideo");
  else
    OnVideoFailed();
}

void HuaweiAdsService::ShowBanner() {
  Trace("ShowBanner");
  // Works in two steps when no banner is loaded: this call starts the load, and
  // OnBannerLoadSucceeded calls ShowBanner again, which then finds it loaded and shows it.
  PluginCall(PluginFlag("isBannerLoaded") ? "showBanner" : "loadBanner");
}

void HuaweiAdsService::HideBanner() {
  Trace("HideBanner");
  PluginCall("hideBanner");
}

// ---------------------------------------------------------------- callbacks

void HuaweiAdsService::OnInterstitialLoadSucceeded() {
  Trace("OnInterstitialLoadSucceeded");
  InterstitialCachedSuccessfulEvent.Invoke();
  // A later failure starts the doubling afresh from 0.5 seconds.
  interstitialLoadDelay = STARTING_INTERSTITIAL_LOAD_DELAY;
}
void HuaweiAdsService::OnInterstitialLoadFailed() {
  Trace("OnInterstitialLoadFailed");
  InterstitialCachedFailEvent.Invoke();
  // Doubled before the retry is scheduled, so the first retry waits 1 second, the second 2, and
  // from the seventh failure on 64. The delay also grows with automatic loading off, and the next
  // StartCachingInterstitial then waits that long.
  interstitialLoadDelay = std::min(interstitialLoadDelay * 2, MAX_LOAD_DELAY);
  if (shouldAutoloadInterstitials) StartLoadingNextInterstitial();
}
void HuaweiAdsService::OnInterstitialOpened() {
  Trace("OnInterstitialOpened");
  InterstitialDisplayEvent.Invoke(interstitialId);
}
void HuaweiAdsService::OnInterstitialClicked() {
  Trace("OnInterstitialClicked");
  InterstitialClickedEvent.Invoke();
}
void HuaweiAdsService::OnInterstitialClosed() {
  Trace("OnInterstitialClosed");
  EndOfAdEvent.Invoke();
  if (shouldAutoloadInterstitials) StartLoadingNextInterstitial();
}
void HuaweiAdsService::OnInterstitialFailed() {
  Trace("OnInterstitialFailed");
  AdFailEvent.Invoke();
}
void HuaweiAdsService::OnVideoLoadSucceeded() {
  Trace("OnVideoLoadSucceeded");
  VideoCachedSuccessfulEvent.Invoke();
  videoLoadDelay = STARTING_VIDEO_LOAD_DELAY;
}
void HuaweiAdsService::OnVideoLoadFailed() {
  Trace("OnVideoLoadFailed");
  VideoCachedFailEvent.Invoke();
  videoLoadDelay = std::min(videoLoadDelay * 2, MAX_LOAD_DELAY);
  // Retries regardless of `shouldAutoloadInterstitials`, which governs interstitials alone.
  StartLoadingNextVideo();
}
void HuaweiAdsService::OnVideoOpened() {
  Trace("OnVideoOpened");
  VideoDisplayEvent.Invoke(videoId);
}
void HuaweiAdsService::OnVideoClicked() {
  Trace("OnVideoClicked");
  VideoClickEvent.Invoke();
}
void HuaweiAdsService::OnVideoClosed() {
  Trace("OnVideoClosed");
  // Raises no event: the outcome is reported by OnVideoRewarded or OnVideoCancelled, and closing
  // only starts the next load.
  StartLoadingNextVideo();
}
// Finishing the video grants nothing by itself; success is raised from OnVideoRewarded.
void HuaweiAdsService::OnVideoFinished() { Trace("OnVideoFinished"); }
void HuaweiAdsService::OnVideoCancelled() {
  Trace("OnVideoCancelled");
  VideoCaneceledEvent.Invoke();
}
void HuaweiAdsService::OnVideoRewarded() {
  Trace("OnVideoRewarded");
  VideoSuccessEvent.Invoke();
}
void HuaweiAdsService::OnVideoFailed() {
  Trace("OnVideoFailed");
  // Reached from the plug-in and directly from ShowVideo; before Initialize the id passed along is
  // still empty.
  VideoFailEvent.Invoke(videoId);
}
void HuaweiAdsService::OnBannerLoadSucceeded() {
  Trace("OnBannerLoadSucceeded");
  ShowBanner();
}
// No retry is scheduled; the next ShowBanner asks for a load again.
void HuaweiAdsService::OnBannerLoadFailed() { Trace("OnBannerLoadFailed"); }
void HuaweiAdsService::OnBannerOpened() {
  Trace("OnBannerOpened");
  BannerShowEvent.Invoke();
}
void HuaweiAdsService::OnBannerClicked() {
  Trace("OnBannerClicked");
  ClickOnBannerEvent.Invoke(bannerId);
}
void HuaweiAdsService::OnBannerClosed() {
  Trace("OnBannerClosed");
  BannerHideEvent.Invoke();
}
void HuaweiAdsService::OnBannerFailed() {
  Trace("OnBannerFailed");
  BannerIsNotShownEvent.Invoke();
}

// ---------------------------------------------------------------- the callback object

HuaweiAdsComponent::HuaweiAdsComponent() {
  using S = HuaweiAdsService;
  // The strings must match the names the plug-in sends, letter for letter. A new callback needs a
  // row here as well as its method in the service.
  const std::pair<const char*, void (S::*)()> callbacks[] = {
      {"OnInterstitialLoadSucceeded", &S::OnInterstitialLoadSucceeded},
      {"OnInterstitialLoadFailed", &S::OnInterstitialLoadFailed},
      {"OnInterstitialOpened", &S::OnInterstitialOpened},
      {"OnInterstitialClicked", &S::OnInterstitialClicked},
      {"OnInterstitialClosed", &S::OnInterstitialClosed},
      {"OnInterstitialFailed", &S::OnInterstitialFailed},
      {"OnVideoLoadSucceeded", &S::OnVideoLoadSucceeded},
      {"OnVideoLoadFailed", &S::OnVideoLoadFailed},
      {"OnVideoOpened", &S::OnVideoOpened},
      {"OnVideoClicked", &S::OnVideoClicked},
      {"OnVideoClosed", &S::OnVideoClosed},
      {"OnVideoFinished", &S::OnVideoFinished},
      {"OnVideoCancelled", &S::OnVideoCancelled},
      {"OnVideoRewarded", &S::OnVideoRewarded},
      {"OnVideoFailed", &S::OnVideoFailed},
      {"OnBannerLoadSucceeded", &S::OnBannerLoadSucceeded},
      {"OnBannerLoadFailed", &S::OnBannerLoadFailed},
      {"OnBannerOpened", &S::OnBannerOpened},
      {"OnBannerClicked", &S::OnBannerClicked},
      {"OnBannerClosed", &S::OnBannerClosed},
      {"OnBannerFailed", &S::OnBannerFailed},
  };
  // `method = method` makes a copy under the same name, because C++17 does not allow a structured
  // binding to be captured directly.
  for (const auto& [name, method] : callbacks)
    RegisterMessage(name, [this, method = method](const std::string&) {
      // The message text is ignored, and a message that arrives after the service is gone is
      // dropped.
      if (auto* service = Service.Get()) (service->*method)();
    });
}

}  // namespace Tarvik::HyperCasual
