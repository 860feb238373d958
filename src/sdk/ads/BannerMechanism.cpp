/*
 * Decides who fills the banner slot and for how long. ShowBanner starts a turn: it clears the
 * slot, reads the remote settings again, restarts the timer and picks a cross-promotion or
 * provider banner from `count`. HideBanner ends a turn, and Update chains the two once the refresh
 * time has passed. Full-screen ad events set `interstitialOnScreen`, which blocks new turns, while
 * `bannerShouldBeShowed` remembers that the game still wants a banner. Awake has to run first,
 * because it subscribes to those events and sets the weak reference used for main-thread work.
 */
#include "sdk/ads/BannerMechanism.h"

#include "engine/core/Console.h"
#include "engine/core/Time.h"
#include "framework/crosspromo/WebViewAd.h"
#include "sdk/ads/CrossPromoAds.h"
#include "sdk/ads/IntervalParameter.h"
#include "sdk/facade/FirebaseRemoteConfig.h"
#include "sdk/facade/QXSDK.h"

#include <string>

namespace Tarvik::HyperCasual {

namespace {
constexpr const char* kRefreshParseWarning = "vopa banner time refresh parse error: ";
constexpr const char* kIntervalParseWarning = "vopa banner configuration could not be parsed: ";

double Now() { return engine::Time::realtimeSinceStartup(); }
}  // namespace

void BannerMechanism::Awake() {
  self_ = this;
  instance = this;
  QXSDK::InterstitialCloseEvent.Add(this, &BannerMechanism::AfterFullscreenAd);
  QXSDK::InterstitialFailEvent.Add(this, &BannerMechanism::AfterFullscreenAd);
  QXSDK::VideoCancelEvent.Add(this, &BannerMechanism::AfterFullscreenAd);
  QXSDK::VideoFailEvent.Add(this, &BannerMechanism::AfterFullscreenAd);
  QXSDK::VideoSuccessEvent.Add(this, &BannerMechanism::AfterFullscreenAd);
  // Any full-screen ad on screen hides the banner, also one the facade could not foresee (a
  // cross-promotion video standing in for a mediated one that was not loaded).
  QXSDK::InterstitialDisplayEvent.Add(this, &BannerMechanism::FullscreenAdShowed);
  QXSDK::VideoDisplayEvent.Add(this, &BannerMechanism::FullscreenAdShowed);
}

void BannerMechanism::OnDestroy() {
  for (auto* e : {&QXSDK::InterstitialCloseEvent, &QXSDK::InterstitialFailEvent, &QXSDK::VideoCancelEvent,
                  &QXSDK::VideoFailEvent, &QXSDK::VideoSuccessEvent})
    e->Remove(this, &BannerMechanism::AfterFullscreenAd);
  QXSDK::InterstitialDisplayEvent.Remove(this, &BannerMechanism::FullscreenAdShowed);
  QXSDK::VideoDisplayEvent.Remove(this, &BannerMechanism::FullscreenAdShowed);
  if (auto* p = adsProvider.Get()) p->BannerShowEvent.Remove(this, &BannerMechanism::CatchBanner);
  if (currentlyDisplayedCrossPromoBanner)
    currentlyDisplayedCrossPromoBanner->Shown.Remove(this, &BannerMechanism::OnCrossPromoBannerShown);
  // Cleared only if it still points here, so a mechanism that woke later keeps its registration.
  if (instance == this) instance = nullptr;
}

// The old provider is unsubscribed first, or its late banners would still reach CatchBanner. Null
// is accepted: ShowBanner then waits for a provider to appear.
void BannerMechanism::SetAdsProvider(IAdsProvider* provider) {
  if (auto* previous = adsProvider.Get())
    previous->BannerShowEvent.Remove(this, &BannerMechanism::CatchBanner);
  adsProvider = provider;
  if (provider) provider->BannerShowEvent.Add(this, &BannerMechanism::CatchBanner);
}

// An unreadable text keeps the value of the previous turn; an empty one goes back to the default
// of 20 seconds.
void BannerMechanism::ReadRefreshTime() {
  const std::string text = FirebaseRemoteConfig::GetValueForKey(kRefreshTimeParameter);
  if (text.empty()) {
    refreshTimer = kDefaultRefreshSeconds;
  } else {
    std::string error;
    if (auto seconds = ParseSecondsText(text, error))
      refreshTimer = *seconds;
    else
      engine::Console::Warning(kRefreshParseWarning + error);
  }
  // A refresh time of none (or less) would reload the banner every frame.
  if (refreshTimer <= 0) refreshTimer = kDefaultRefreshSeconds;
}

void BannerMechanism::ReadInterval() {
  const std::string text = FirebaseRemoteConfig::GetValueForKey(kIntervalParameter);
  if (text.empty()) {
    interval = 0;
    return;
  }
  std::string error;
  if (auto value = ParseIntervalText(text, error)) {
    interval = *value;
  } else {
    // Unlike the refresh time, an unreadable interval is not carried over: 0 switches the
    // cross-promotion turns off.
    interval = 0;
    engine::Console::Warning(kIntervalParseWarning + error);
  }
}

void BannerMechanism::ShowBanner() {
  // 1.
  if (!QXSDK::InitializationComplete() || bannerOnScreen || interstitialOnScreen) return;
  // 2.
  HideBanner(true);
  // Set after HideBanner(true), which has just cleared it.
  bannerShouldBeShowed = true;
  // 3. and 4.
  ReadRefreshTime();
  timerRunning = true;
  timer = Now();
  ReadInterval();
  auto* provider = adsProvider.Get();
  // 5. the cross-promotion turn
  if (interval > 0 && count % interval == 0) {
    // With an interval of 3, counts 0, 3 and 6 come here and 1, 2, 4 and 5 go to the provider. The
    // turn is counted even if GetAd returns null, so the rotation moves on.
    vopaOnScreen = true;
    // A banner the native view replaced meanwhile cannot be shown again: take a new one.
    if (auto kept =
            std::dynamic_pointer_cast<Norvel::CrossPromo::WebViewAd>(currentlyDisplayedCrossPromoBanner);
        kept && kept->isDestroyed()) {
      currentlyDisplayedCrossPromoBanner.reset();
      // The new banner starts with its full time; the old one's seconds would retire it early.
      vopaBannerTime = 0;
    }
    if (!currentlyDisplayedCrossPromoBanner)
      currentlyDisplayedCrossPromoBanner = CrossPromoAds::GetAd(Norvel::CrossPromo::AdUnit::Banner);
    if (auto banner = currentlyDisplayedCrossPromoBanner) {
      // Subscribed before Show, so a report made during that call is not missed. HideBanner above
      // removed the previous subscription, which keeps it to one per banner.
      banner->Shown.Add(this, &BannerMechanism::OnCrossPromoBannerShown);
      banner->Show();
    }
    if (provider) provider->HideBanner();
    bannerOnScreen = true;
    count += 1;
    return;
  }
  // 6. the provider's turn
  if (provider) {
    provider->ShowBanner();
    bannerOnScreen = true;
    count += 1;
    return;
  }
  if (!bannerQueued) {
    // Only one routine may wait, even if Update starts further turns before a provider exists.
    bannerQueued = true;
    StartRoutine(WaitForProvider());
  }
}

engine::Task<void> BannerMechanism::WaitForProvider() {
  for (;;) {
    if (auto* provider = adsProvider.Get()) {
      provider->ShowBanner();
      bannerQueued = false;
      co_return;
    }
    co_await engine::WaitForSecondsRealtime{static_cast<float>(kProviderWaitSeconds)};
  }
}

void BannerMechanism::Update() {
  if (!timerRunning || Now() - timer <= refreshTimer) return;
  // Without an interval there is nothing to rotate, so the provider's banner stays up. Otherwise
  // HideBanner must come first, because ShowBanner returns at once while `bannerOnScreen` is set;
  // passing false keeps the game's wish.
  if (interval != 0) {
    HideBanner(false);
    ShowBanner();
  }
}

void BannerMechanism::HideBanner(bool userAction) {
  // 1.
  if (vopaOnScreen) vopaBannerTime += Now() - timer;
  // 2. and 3.
  if (userAction) bannerShouldBeShowed = false;
  bannerOnScreen = false;
  vopaOnScreen = false;
  timerRunning = false;
  // 4.
  if (auto banner = currentlyDisplayedCrossPromoBanner) {
    banner->Shown.Remove(this, &BannerMechanism::OnCrossPromoBannerShown);
    // The time adds up over turns. With a refresh time of 20, a banner hidden after 8 seconds is
    // kept and reused; 13 more seconds make 21, and it is destroyed. The local pointer keeps the
    // object alive after the member is reset.
    if (vopaBannerTime > refreshTimer) {
      currentlyDisplayedCrossPromoBanner.reset();
      vopaBannerTime = 0;
      banner->Destroy();
    } else {
      banner->Hide();
    }
  }
  // 5.
  if (auto* provider = adsProvider.Get()) provider->HideBanner();
}

void BannerMechanism::FullscreenAdShowed() {
  interstitialOnScreen = true;
  if (bannerOnScreen) HideBanner(false);
}

void BannerMechanism::AfterFullscreenAd() {
  interstitialOnScreen = false;
  // Brings the banner back as a new turn, so `count` advances. A second closing event for the same
  // ad finds the banner on screen and does nothing.
  if (bannerShouldBeShowed && !bannerOnScreen) ShowBanner();
}

void BannerMechanism::CatchBanner() {
  // A provider may finish loading and show its banner after the turn has passed to
  // cross-promotion; hiding it stops the two from overlapping.
  if (!vopaOnScreen) return;
  if (auto* provider = adsProvider.Get()) provider->HideBanner();
}

void BannerMechanism::OnCrossPromoBannerShown() {
  // The work may run a frame later, when this component may be gone, so it captures the weak
  // reference and not `this`.
  OnMainThread([self = self_] {
    if (auto* m = self.Get()) m->BannerShown.Invoke();
  });
}

}  // namespace Tarvik::HyperCasual
