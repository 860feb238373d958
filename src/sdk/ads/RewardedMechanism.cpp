/*
 * Decides whether a rewarded request goes to the provider or to a cross-promotion ad, and passes
 * the outcome on as one set of video events. Provider notices are forwarded directly; those of a
 * cross-promotion ad go through the main-thread queue first. When such an ad closes, GrantReward
 * decides between success and cancellation at the end of the frame, and the ad is then replaced.
 * Remote configuration can change the interval while the game runs, and the counter of provider
 * shows is measured against it on each request.
 */
#include "sdk/ads/RewardedMechanism.h"

#include "sdk/ads/CrossPromoAds.h"
#include "sdk/ads/IntervalParameter.h"
#include "sdk/facade/FirebaseRemoteConfig.h"
#include "sdk/facade/QXSDK.h"

namespace Tarvik::HyperCasual {

using Norvel::CrossPromo::AdUnit;

void RewardedMechanism::Awake() { self_ = this; }

void RewardedMechanism::Initialize() {
  GetConfiguration();
  // Initialize may be called again; the check keeps GetConfiguration subscribed once.
  if (!FirebaseRemoteConfig::FirebaseRemoteConfigFetchedSuccessfulEvent.Contains(
          this, &RewardedMechanism::GetConfiguration))
    FirebaseRemoteConfig::FirebaseRemoteConfigFetchedSuccessfulEvent.Add(
        this, &RewardedMechanism::GetConfiguration);
}

// Everything subscribed in Initialize, SetAdsProvider and LoadCpRewarded is taken back here, as
// those events can outlive this component.
void RewardedMechanism::OnDestroy() {
  FirebaseRemoteConfig::FirebaseRemoteConfigFetchedSuccessfulEvent.Remove(
      this, &RewardedMechanism::GetConfiguration);
  if (auto* p = adsProvider.Get()) {
    p->VideoCachedSuccessfulEvent.Remove(this, &RewardedMechanism::OnVideoCachedSuccessfulEvent);
    p->VideoDisplayEvent.Remove(this, &RewardedMechanism::OnVideoDisplayEvent);
    p->VideoSuccessEvent.Remove(this, &RewardedMechanism::OnVideoSuccessEvent);
    p->VideoFailEvent.Remove(this, &RewardedMechanism::OnVideoFailEvent);
    p->VideoCaneceledEvent.Remove(this, &RewardedMechanism::OnVideoCanceledEvent);
    p->VideoClickEvent.Remove(this, &RewardedMechanism::OnVideoClickEvent);
  }
  DestroyCpRewarded();
}

// An empty text leaves the interval as it was, while "abc" turns it into -1 and stops further
// cross-promotion loads. An ad already held is kept in either case.
void RewardedMechanism::GetConfiguration() {
  const std::string text = QXSDK::GetParameter(kIntervalParameter);
  if (text.empty()) return;
  const auto interval = ParseInterval(text);
  cpRewardedInterval = interval.value_or(-1);
  if (interval && *interval > 0 && !cpRewarded) LoadCpRewarded();
}

void RewardedMechanism::SetAdsProvider(IAdsProvider* provider) {
  // Ignores null and, while a provider is held, any further one, so each handler is added once.
  if (adsProvider || !provider) return;
  adsProvider = provider;
  provider->VideoCachedSuccessfulEvent.Add(this, &RewardedMechanism::OnVideoCachedSuccessfulEvent);
  provider->VideoDisplayEvent.Add(this, &RewardedMechanism::OnVideoDisplayEvent);
  provider->VideoSuccessEvent.Add(this, &RewardedMechanism::OnVideoSuccessEvent);
  provider->VideoFailEvent.Add(this, &RewardedMechanism::OnVideoFailEvent);
  provider->VideoCaneceledEvent.Add(this, &RewardedMechanism::OnVideoCanceledEvent);
  provider->VideoClickEvent.Add(this, &RewardedMechanism::OnVideoClickEvent);
}

bool RewardedMechanism::IsRewardedReady(const std::string& placement) {
  if (auto* p = adsProvider.Get()) return p->IsVideoAvailable(placement);
  return IsCpRewardedReady();
}

bool RewardedMechanism::IsCpRewardedReady() {
  if (!cpRewarded) LoadCpRewarded();
  return cpRewarded != nullptr;
}

bool RewardedMechanism::IsRewardedShowed() {
  auto* p = adsProvider.Get();
  return p && p->IsVideoShowed();
}

// A negative interval means no cross-promotion ads, so cpRewarded stays as it is and readiness
// depends on what is already held.
void RewardedMechanism::LoadCpRewarded() {
  if (cpRewardedInterval < 0) return;
  // GrantReward is needed when the ad closes, so an ad that is not a Rewarded becomes null here
  // and counts as no ad.
  cpRewarded =
      std::dynamic_pointer_cast<Norvel::CrossPromo::Rewarded>(CrossPromoAds::GetAd(AdUnit::Rewarded));
  if (!cpRewarded) return;
  cpRewarded->Clicked.Add(this, &RewardedMechanism::OnCpRewardedClick);
  cpRewarded->Shown.Add(this, &RewardedMechanism::OnCpRewardedShown);
  cpRewarded->Hidden.Add(this, &RewardedMechanism::OnCpRewardedHidden);
  cpRewarded->ShowFailed.Add(this, &RewardedMechanism::OnCpRewardedFail);
}

void RewardedMechanism::DestroyCpRewarded() {
  if (!cpRewarded) return;
  cpRewarded->Clicked.Remove(this, &RewardedMechanism::OnCpRewardedClick);
  cpRewarded->Shown.Remove(this, &RewardedMechanism::OnCpRewardedShown);
  cpRewarded->Hidden.Remove(this, &RewardedMechanism::OnCpRewardedHidden);
  cpRewarded->ShowFailed.Remove(this, &RewardedMechanism::OnCpRewardedFail);
  // The member is empty before Destroy runs, so code reached from there cannot pick up the dying
  // ad; the local pointer keeps it alive for the call.
  auto ad = std::move(cpRewarded);
  cpRewarded.reset();
  ad->Destroy();
}

void RewardedMechanism::ShowRewarded(const std::string& placement) {
  lastPlacement = placement;
  // 2. the cross-promotion turn
  if (cpRewardedInterval >= 1 && normalAdsCounter + 1 >= cpRewardedInterval && IsCpRewardedReady()) {
    ShowCpRewarded();
    return;
  }
  // 3. the fallback, or nothing at all
  auto* p = adsProvider.Get();
  if (!p || !p->IsVideoAvailable(placement)) {
    if (cpRewardedInterval >= 0 && IsCpRewardedReady()) {
      ShowCpRewarded();
      return;
    }
    StartRoutine(FailAtEndOfFrame());
    return;
  }
  // 4. the provider
  normalAdsCounter += 1;
  // The request was counted just before, so it uses up a provider turn even if the video then
  // fails, which a provider may report from inside ShowVideo.
  p->ShowVideo(placement);
}

void RewardedMechanism::ShowCpRewarded() {
  normalAdsCounter = 0;
  auto ad = cpRewarded;  // Show may report at once and replace it meanwhile
  ad->Show();
}

engine::Task<void> RewardedMechanism::FailAtEndOfFrame() {
  co_await engine::WaitForEndOfFrame{};
  // Reads lastPlacement after the wait, so a second request in the same frame changes the
  // placement reported here.
  OnVideoFailEvent(lastPlacement);
}

void RewardedMechanism::OnVideoCachedSuccessfulEvent() { VideoCachedSuccessfulEvent.Invoke(); }
void RewardedMechanism::OnVideoDisplayEvent(const std::string& placement) {
  VideoDisplayEvent.Invoke(placement);
}
void RewardedMechanism::OnVideoSuccessEvent() { VideoSuccessEvent.Invoke(); }
void RewardedMechanism::OnVideoFailEvent(const std::string& placement) { VideoFailEvent.Invoke(placement); }
void RewardedMechanism::OnVideoCanceledEvent() { VideoCanceledEvent.Invoke(); }
void RewardedMechanism::OnVideoClickEvent() { VideoClickEvent.Invoke(); }

void RewardedMechanism::OnCpRewardedClick() {
  OnMainThread([self = self_] {
    if (auto* m = self.Get()) m->OnVideoClickEvent();
  });
}

void RewardedMechanism::OnCpRewardedShown() {
  OnMainThread([self = self_] {
    if (auto* m = self.Get()) m->OnVideoDisplayEvent(m->lastPlacement);
  });
}

void RewardedMechanism::OnCpRewardedHidden() {
  // The ad that closed decides the reward, whatever replaces it before the end of the frame.
  OnMainThread([self = self_] {
    // The current ad is handed over as a shared pointer, which the routine keeps until it has
    // asked for the reward.
    if (auto* m = self.Get()) m->StartRoutine(m->CpHiddenAtEndOfFrame(m->cpRewarded));
  });
}

void RewardedMechanism::OnCpRewardedFail() {
  OnMainThread([self = self_] {
    if (auto* m = self.Get()) m->StartRoutine(m->CpFailAtEndOfFrame());
  });
}

// The outcome is announced before the ad is destroyed, so GrantReward is asked of a live ad. A
// missing ad counts as cancelled. The next ad is requested right away, so it can be ready before
// the next request.
engine::Task<void> RewardedMechanism::CpHiddenAtEndOfFrame(std::shared_ptr<Norvel::CrossPromo::Rewarded> ad) {
  co_await engine::WaitForEndOfFrame{};
  if (ad && ad->GrantReward())
    OnVideoSuccessEvent();
  else
    OnVideoCanceledEvent();
  DestroyCpRewarded();
  LoadCpRewarded();
}

// Waiting keeps the ad from being destroyed within its own ShowFailed notice. The failed ad is
// then exchanged for a new one, so a later request does not try it again.
engine::Task<void> RewardedMechanism::CpFailAtEndOfFrame() {
  co_await engine::WaitForEndOfFrame{};
  OnVideoFailEvent(lastPlacement);
  DestroyCpRewarded();
  LoadCpRewarded();
}

}  // namespace Tarvik::HyperCasual
