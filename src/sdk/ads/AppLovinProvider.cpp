/*
 * Passes ad requests on to the mediation SDK and turns the SDK's callbacks into the provider's own
 * events. Initialize comes first: it picks the SDK instance and reads the ad unit ids, and the
 * SDK's initialized event then adds the remaining listeners and starts the first loads. From there
 * rewarded videos and interstitials each run a cycle of load, show, close or failure, and load
 * again, with growing pauses after failed loads. Rewarded shows are numbered, because a reward can
 * arrive after its ad has closed or even after the next show has begun; EndOfVideo settles each
 * closed show by its number.
 */
#include "sdk/ads/AppLovinProvider.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "platform/standins/AttributionSdk.h"
#include "platform/standins/SocialSdk.h"
#include "sdk/facade/FirebaseAnalytics.h"
#include "sdk/facade/QXSDK.h"

#include <algorithm>
#include <cmath>

namespace Tarvik::HyperCasual {

namespace {
constexpr const char* kInitStartLine = "START Init AppLovin";
constexpr const char* kInitEndLine = "END Init AppLivin";
constexpr const char* kAdPlatform = "appLovinMAX";
constexpr const char* kCurrency = "USD";
constexpr const char* kImpressionEvent = "ad_impression";
constexpr const char* kCustomImpressionEvent = "custom_ad_impression";
}  // namespace

// The order matters. The caching flag and ids must be in place before the SDK starts, because
// OnSdkInitialized loads with them at once. The SDK instance must be set before ChangeConsent,
// which uses it unchecked, and consent and user id are handed over before InitializeSdk.
void AppLovinProvider::Initialize(bool autoCaching) {
  engine::Console::Info(kInitStartLine);
  // 2. the lifetime revenue
  auto& trackerObject = engine::GameObject::Create(
      engine::GameObjectDef{.name = AdImpressionTrackerComponent::kObjectName, .parent = &transform()});
  auto& tracker = trackerObject.AddComponent<AdImpressionTrackerComponent>();
  tracker.tracker.GetLifetimeRevenue();
  impressionTracker = &tracker;
  // 3. the ids
  autoInterstitialCaching = autoCaching;
  const std::string sdkKey = QXSDK::GetLocalParameter(kSdkKeyParameter);
  videoId = QXSDK::GetLocalParameter(kVideoIdParameter);
  interstitialId = QXSDK::GetLocalParameter(kInterstitialIdParameter);
  bannerId = QXSDK::GetLocalParameter(kBannerIdParameter);
  // An instance set earlier is kept. Unsubscribe later works on this same one, even if another has
  // become current meanwhile.
  if (!sdk_) sdk_ = platform::MediationSdk::Current();
  // 4. consent
  ChangeConsent(consent);
  // 5. the user id: the attribution SDK's device identifier
  sdk_->SetUserId(platform::AttributionSdk::Current().GetAppsFlyerId());
  // 6. the SDK itself
  sdk_->OnSdkInitializedEvent.Add(this, &AppLovinProvider::OnSdkInitialized);
  sdk_->SetSdkKey(sdkKey);
  // The listener is already in place here, so an initialized event raised inside this call is not
  // missed.
  sdk_->InitializeSdk();
  engine::Console::Info(kInitEndLine);
}

// Needs the SDK instance. The do-not-sell flag is the inverse of consent: true sends consent true
// and do-not-sell false. Refusing leaves the social SDK's processing options as they were.
void AppLovinProvider::ChangeConsent(bool hasConsent) {
  if (hasConsent) platform::SocialSdk::Current().SetDataProcessingOptions({});
  consent = hasConsent;
  sdk_->SetHasUserConsent(consent);
  sdk_->SetDoNotSell(!consent);
}

void AppLovinProvider::OnSdkInitialized() {
  // Removed first, so that a repeated initialized event cannot add the listeners below twice and
  // double every callback.
  sdk_->OnSdkInitializedEvent.Remove(this, &AppLovinProvider::OnSdkInitialized);
  sdk_->Interstitial.OnAdRevenuePaidEvent.Add(this, &AppLovinProvider::OnAdRevenuePaid);
  sdk_->Rewarded.OnAdRevenuePaidEvent.Add(this, &AppLovinProvider::OnAdRevenuePaid);
  sdk_->Banner.OnAdRevenuePaidEvent.Add(this, &AppLovinProvider::OnAdRevenuePaid);
  sdk_->OnRewardedInterstitialAdRevenuePaidEvent.Add(this, &AppLovinProvider::OnAdRevenuePaid);
  SetupRewarded();
  SetupInterstitial();
  SetupBanner();
}

void AppLovinProvider::SetupRewarded() {
  auto& r = sdk_->Rewarded;
  r.OnAdLoadedEvent.Add(this, &AppLovinProvider::OnRewardedLoaded);
  r.OnAdLoadFailedEvent.Add(this, &AppLovinProvider::OnRewardedLoadFailed);
  r.OnAdDisplayFailedEvent.Add(this, &AppLovinProvider::OnRewardedDisplayFailed);
  r.OnAdDisplayedEvent.Add(this, &AppLovinProvider::OnRewardedDisplayed);
  r.OnAdClickedEvent.Add(this, &AppLovinProvider::OnRewardedClicked);
  r.OnAdHiddenEvent.Add(this, &AppLovinProvider::OnRewardedHidden);
  r.OnAdReceivedRewardEvent.Add(this, &AppLovinProvider::OnRewardedReceivedReward);
  // Requested last, so the result finds its handlers even if it comes during the call.
  LoadRewardedAd();
}

void AppLovinProvider::SetupInterstitial() {
  auto& i = sdk_->Interstitial;
  i.OnAdLoadedEvent.Add(this, &AppLovinProvider::OnInterstitialLoaded);
  i.OnAdLoadFailedEvent.Add(this, &AppLovinProvider::OnInterstitialLoadFailed);
  i.OnAdDisplayFailedEvent.Add(this, &AppLovinProvider::OnInterstitialDisplayFailed);
  i.OnAdHiddenEvent.Add(this, &AppLovinProvider::OnInterstitialHidden);
  i.OnAdDisplayedEvent.Add(this, &AppLovinProvider::OnInterstitialDisplayed);
  i.OnAdClickedEvent.Add(this, &AppLovinProvider::OnInterstitialClicked);
  // With automatic caching off, the first load waits for StartCachingInterstitial.
  if (autoInterstitialCaching) CacheInterstitial();
}

// The banner is created once here; ShowBanner and HideBanner then address it by the same id.
void AppLovinProvider::SetupBanner() {
  sdk_->Banner.OnAdClickedEvent.Add(this, &AppLovinProvider::OnBannerClicked);
  sdk_->Banner.OnAdLoadFailedEvent.Add(this, &AppLovinProvider::OnBannerLoadFailed);
  sdk_->CreateBanner(bannerId, platform::BannerPosition::BottomCenter);
}

// Mirrors the Add calls of Initialize, OnSdkInitialized and the three setup methods. A listener
// added there needs its removal here, or the SDK would call into a destroyed component. Without an
// SDK instance nothing was ever subscribed.
void AppLovinProvider::Unsubscribe() {
  if (!sdk_) return;
  sdk_->OnSdkInitializedEvent.Remove(this, &AppLovinProvider::OnSdkInitialized);
  for (auto* e : {&sdk_->Interstitial.OnAdRevenuePaidEvent, &sdk_->Rewarded.OnAdRevenuePaidEvent,
                  &sdk_->Banner.OnAdRevenuePaidEvent, &sdk_->OnRewardedInterstitialAdRevenuePaidEvent})
    e->Remove(this, &AppLovinProvider::OnAdRevenuePaid);
  auto& r = sdk_->Rewarded;
  r.OnAdLoadedEvent.Remove(this, &AppLovinProvider::OnRewardedLoaded);
  r.OnAdLoadFailedEvent.Remove(this, &AppLovinProvider::OnRewardedLoadFailed);
  r.OnAdDisplayFailedEvent.Remove(this, &AppLovinProvider::OnRewardedDisplayFailed);
  r.OnAdDisplayedEvent.Remove(this, &AppLovinProvider::OnRewardedDisplayed);
  r.OnAdClickedEvent.Remove(this, &AppLovinProvider::OnRewardedClicked);
  r.OnAdHiddenEvent.Remove(this, &AppLovinProvider::OnRewardedHidden);
  r.OnAdReceivedRewardEvent.Remove(this, &AppLovinProvider::OnRewardedReceivedReward);
  auto& i = sdk_->Interstitial;
  i.OnAdLoadedEvent.Remove(this, &AppLovinProvider::OnInterstitialLoaded);
  i.OnAdLoadFailedEvent.Remove(this, &AppLovinProvider::OnInterstitialLoadFailed);
  i.OnAdDisplayFailedEvent.Remove(this, &AppLovinProvider::OnInterstitialDisplayFailed);
  i.OnAdHiddenEvent.Remove(this, &AppLovinProvider::OnInterstitialHidden);
  i.OnAdDisplayedEvent.Remove(this, &AppLovinProvider::OnInterstitialDisplayed);
  i.OnAdClickedEvent.Remove(this, &AppLovinProvider::OnInterstitialClicked);
  sdk_->Banner.OnAdClickedEvent.Remove(this, &AppLovinProvider::OnBannerClicked);
  sdk_->Banner.OnAdLoadFailedEvent.Remove(this, &AppLovinProvider::OnBannerLoadFailed);
}

void AppLovinProvider::OnDestroy() { Unsubscribe(); }

double AppLovinProvider::RetryDelaySeconds(double attempt) {
  // Past the cap the power is not even computed: a long offline spell would overflow it.
  if (!(attempt < 2 * std::log2(kMaxRetrySeconds))) return kMaxRetrySeconds;
  // The delay grows by the square root of two per attempt: attempts 1, 2, 3 and 4 wait about 1.41,
  // 2, 2.83 and 4 seconds. The check above compares with the attempt at which the power reaches
  // the cap, which for a cap of 64 would be 12.
  return std::min(kMaxRetrySeconds, std::pow(2.0, attempt / 2.0));
}

// ---------------------------------------------------------------- rewarded

void AppLovinProvider::LoadRewardedAd() {
  // Announced before the SDK is asked, so listeners hear of the request before its result.
  GetVideoRequestEvent.Invoke();
  if (sdk_) sdk_->LoadRewardedAd(videoId);
}

void AppLovinProvider::OnRewardedLoaded(const std::string&, const platform::MediationAdInfo&) {
  retryAttempt = 0;
  VideoCachedSuccessfulEvent.Invoke();
}

void AppLovinProvider::OnRewardedLoadFailed(const std::string&, const platform::MediationError&) {
  VideoCachedFailEvent.Invoke();
  // Counted before the delay is computed, so the first failure waits as attempt 1. A successful
  // load sets the counter back to 0.
  retryAttempt += 1;
  StartRoutine(RetryRewarded(RetryDelaySeconds(retryAttempt)));
}

engine::Task<void> AppLovinProvider::RetryRewarded(double seconds) {
  co_await engine::WaitForSecondsRealtime{static_cast<float>(seconds)};
  LoadRewardedAd();
}

bool AppLovinProvider::IsVideoAvailable(const std::string&) {
  // The placement plays no part: readiness belongs to the ad unit.
  return SdkInitialized() && sdk_->IsRewardedAdReady(videoId);
}

void AppLovinProvider::ShowVideo(const std::string& placement) {
  // A refused request leaves the show number and last placement alone, so an earlier show still
  // awaiting its outcome is not disturbed.
  if (!IsVideoAvailable(placement)) {
    // The failure is this call's: analytics file it under the placement asked for.
    StartRoutine(FailVideoAtEndOfFrame(placement));
    return;
  }
  // All of this is set before the SDK call, because the display callbacks read the placement and
  // show number and may come during it. Show number 0 is kept to mean no show.
  lastVideoPlacement = placement;
  isVideoShowed = true;
  ++videoShow_;
  wasRewarded = false;
  sdk_->ShowRewardedAd(videoId, placement);
}

// The newest displayed show whose ad the reward names; without a match, the newest displayed show still
// waiting for its outcome (a video is watched before its reward), else the show on screen.
std::uint64_t AppLovinProvider::RewardOwner(const platform::MediationAdInfo& ad) const {
  auto same = [&](const platform::MediationAdInfo& a) {
    return a.adUnitIdentifier == ad.adUnitIdentifier && a.creativeIdentifier == ad.creativeIdentifier &&
           a.networkName == ad.networkName && a.placement == ad.placement;
  };
  // Slot 0 holds the newest displayed show and slot 1 the one before. With shows 5 and 4 stored, a
  // reward whose ad details fit only show 4 goes to 4 even while 5 is playing. If both fit, 5 gets
  // it.
  for (const auto& d : displayed_)
    if (d.show != 0 && same(d.ad)) return d.show;
  if (displayed_[0].show > decidedShow_) return displayed_[0].show;
  // Reached when the reward comes before the display callback of the current show.
  return isVideoShowed ? videoShow_ : 0;
}

// The event comes at the end of the frame and not inside ShowVideo. The placement is a copy, since
// the caller's string may be gone by then.
engine::Task<void> AppLovinProvider::FailVideoAtEndOfFrame(std::string placement) {
  co_await engine::WaitForEndOfFrame{};
  VideoFailEvent.Invoke(placement);
}

void AppLovinProvider::OnRewardedDisplayed(const std::string&, const platform::MediationAdInfo& info) {
  // A repeated display callback for the same show must not shift the slots, or it would push out
  // the previous show.
  if (displayed_[0].show != videoShow_) {
    displayed_[1] = std::move(displayed_[0]);
    displayed_[0] = {videoShow_, info};
  }
  VideoDisplayEvent.Invoke(lastVideoPlacement);
}

void AppLovinProvider::OnRewardedClicked(const std::string&, const platform::MediationAdInfo&) {
  VideoClickEvent.Invoke();
}

void AppLovinProvider::OnRewardedReceivedReward(const std::string&, const platform::MediationReward&,
                                                const platform::MediationAdInfo& info) {
  // Only records the reward; the success event is left to EndOfVideo. If show 3 is decided, a
  // later reward for 3 is dropped because 3 <= 3.
  const std::uint64_t owner = RewardOwner(info);
  if (owner == 0 || owner <= decidedShow_) return;  // its show has already ended as cancelled
  rewardedShow_ = owner;
  // A late reward for the previous show must not mark the current one as rewarded.
  wasRewarded = owner == videoShow_;
}

// Settles the show at once, without the wait of EndOfVideo, and withdraws a reward already noted
// for it.
void AppLovinProvider::OnRewardedDisplayFailed(const std::string&, const platform::MediationError&,
                                               const platform::MediationAdInfo&) {
  wasRewarded = false;
  if (rewardedShow_ == videoShow_) rewardedShow_ = 0;
  decidedShow_ = std::max(decidedShow_, videoShow_);
  VideoFailEvent.Invoke(lastVideoPlacement);
  isVideoShowed = false;
  LoadRewardedAd();
}

void AppLovinProvider::OnRewardedHidden(const std::string&, const platform::MediationAdInfo&) {
  // The number is passed along because a new show may begin during the wait and advance
  // videoShow_.
  StartRoutine(EndOfVideo(videoShow_));
  isVideoShowed = false;
  LoadRewardedAd();
}

// The reward callback may come a moment after the close: wait for it before deciding.
engine::Task<void> AppLovinProvider::EndOfVideo(std::uint64_t show) {
  co_await engine::WaitForSecondsRealtime{static_cast<float>(kEndOfVideoWaitSeconds)};
  const bool rewarded = rewardedShow_ == show;
  if (rewarded) rewardedShow_ = 0;
  // Never moves backwards: if show 5 failed to display while show 4 was still waiting, the value
  // stays 5.
  decidedShow_ = std::max(decidedShow_, show);
  if (show == videoShow_) wasRewarded = false;
  // The show's state is settled before either event, so a listener may start the next video from
  // its handler.
  if (rewarded)
    VideoSuccessEvent.Invoke();
  else
    VideoCaneceledEvent.Invoke();
}

// ---------------------------------------------------------------- interstitial

void AppLovinProvider::CacheInterstitial() {
  // Before the SDK is ready the request is dropped, not remembered.
  if (!SdkInitialized()) return;
  sdk_->LoadInterstitial(interstitialId);
  GetInterstitialRequestEvent.Invoke();
}

void AppLovinProvider::StartCachingInterstitial() {
  // With automatic caching on, SetupInterstitial starts the loading itself and this call would
  // only repeat it.
  if (!autoInterstitialCaching) CacheInterstitial();
}

void AppLovinProvider::OnInterstitialLoaded(const std::string&, const platform::MediationAdInfo&) {
  retryInterstitialAttempt = 0;
  InterstitialCachedSuccessfulEvent.Invoke();
}

void AppLovinProvider::OnInterstitialLoadFailed(const std::string&, const platform::MediationError&) {
  InterstitialCachedFailEvent.Invoke();
  // Same delays as for rewarded videos but a separate counter, so failures of one kind do not slow
  // the other.
  retryInterstitialAttempt += 1;
  StartRoutine(RetryInterstitial(RetryDelaySeconds(retryInterstitialAttempt)));
}

engine::Task<void> AppLovinProvider::RetryInterstitial(double seconds) {
  co_await engine::WaitForSecondsRealtime{static_cast<float>(seconds)};
  CacheInterstitial();
}

bool AppLovinProvider::IsInterstitialReady(const std::string&) {
  return SdkInitialized() && sdk_->IsInterstitialReady(interstitialId);
}

void AppLovinProvider::ShowAdWithLocation(const std::string& placement) {
  // An interstitial that is not ready is skipped without an event, unlike ShowVideo, which reports
  // a failure.
  if (!IsInterstitialReady(placement)) return;
  // Stored before the call because OnInterstitialDisplayed passes it on.
  lastInterstitialPlacement = placement;
  sdk_->ShowInterstitial(interstitialId, placement);
  isAdShow = true;
}

void AppLovinProvider::OnInterstitialDisplayed(const std::string&, const platform::MediationAdInfo&) {
  InterstitialDisplayEvent.Invoke(lastInterstitialPlacement);
}

void AppLovinProvider::OnInterstitialClicked(const std::string&, const platform::MediationAdInfo&) {
  InterstitialClickedEvent.Invoke();
}

void AppLovinProvider::OnInterstitialDisplayFailed(const std::string&, const platform::MediationError&,
                                                   const platform::MediationAdInfo&) {
  isAdShow = false;
  AdFailEvent.Invoke();
  CacheInterstitial();
}

void AppLovinProvider::OnInterstitialHidden(const std::string&, const platform::MediationAdInfo&) {
  // Cleared before the event, so listeners already see that no interstitial is showing. The next
  // load follows whether or not automatic caching is on.
  isAdShow = false;
  EndOfAdEvent.Invoke();
  CacheInterstitial();
}

// ---------------------------------------------------------------- banner

void AppLovinProvider::ShowBanner() {
  if (!SdkInitialized()) return;
  // Shown first, then announced: a listener that hides it again (a cross-promotion turn) has the last word.
  sdk_->ShowBanner(bannerId);
  BannerShowEvent.Invoke();
}

void AppLovinProvider::HideBanner() {
  // Before the SDK is ready there is no banner to hide, and no event is raised either.
  if (!SdkInitialized()) return;
  sdk_->HideBanner(bannerId);
  BannerHideEvent.Invoke();
}

void AppLovinProvider::OnBannerClicked(const std::string& adUnitId, const platform::MediationAdInfo&) {
  ClickOnBannerEvent.Invoke(adUnitId);
}

// Neither retries nor raises an event, unlike the load failures of the two full-screen kinds.
void AppLovinProvider::OnBannerLoadFailed(const std::string&, const platform::MediationError&) {}

// ---------------------------------------------------------------- revenue

void AppLovinProvider::OnAdRevenuePaid(const std::string& adUnitId, const platform::MediationAdInfo& info) {
  // Only the exact text "TRUE" stops the lifetime total from growing; the analytics events below
  // go out either way. The tracker is looked up each time because its object may already be gone.
  if (QXSDK::GetParameter(kDisableImpressionDataParameter) != "TRUE")
    if (auto* t = impressionTracker.Get()) t->tracker.IncreaseLifetimeRevenue(info.revenue);
  const AnalyticsParameters parameters = {
      {"ad_platform", std::string(kAdPlatform)},
      {"ad_source", info.networkName},
      {"ad_format", info.placement},
      {"ad_unit_name", adUnitId},
      {"currency", std::string(kCurrency)},
      {"value", info.revenue},
  };
  // Both events carry the one parameter list, so their values cannot differ.
  FirebaseAnalytics::LogEvent(kImpressionEvent, parameters);
  FirebaseAnalytics::LogEvent(kCustomImpressionEvent, parameters);
}

}  // namespace Tarvik::HyperCasual
