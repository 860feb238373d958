#include "sdk/ads/InterstitialMechanism.h"

#include "sdk/ads/BannerMechanism.h"
#include "sdk/ads/CrossPromoAds.h"
#include "sdk/ads/IntervalParameter.h"
#include "sdk/facade/FirebaseRemoteConfig.h"
#include "sdk/facade/QXSDK.h"

namespace Tarvik::HyperCasual {

using Norvel::CrossPromo::AdUnit;

void InterstitialMechanism::Awake() { self_ = this; }

void InterstitialMechanism::Initialize() {
  GetConfiguration();
  // Keeps a repeated Initialize from subscribing twice, which would run GetConfiguration twice per
  // fetch.
  if (!FirebaseRemoteConfig::FirebaseRemoteConfigFetchedSuccessfulEvent.Contains(
          this, &InterstitialMechanism::GetConfiguration))
    FirebaseRemoteConfig::FirebaseRemoteConfigFetchedSuccessfulEvent.Add(
        this, &InterstitialMechanism::GetConfiguration);
}

void InterstitialMechanism::OnDestroy() {
  FirebaseRemoteConfig::FirebaseRemoteConfigFetchedSuccessfulEvent.Remove(
      this, &InterstitialMechanism::GetConfiguration);
  if (auto* p = adsProvider.Get()) {
    p->EndOfAdEvent.Remove(this, &InterstitialMechanism::OnInterstitialClose);
    p->InterstitialClickedEvent.Remove(this, &InterstitialMechanism::OnInterstitialClick);
    p->InterstitialDisplayEvent.Remove(this, &InterstitialMechanism::OnInterstitialDisplay);
    p->AdFailEvent.Remove(this, &InterstitialMechanism::OnInterstitialFail);
  }
  DestroyCpInterstitial();
}

void InterstitialMechanism::GetConfiguration() {
  const std::string text = QXSDK::GetParameter(kIntervalParameter);
  if (text.empty()) return;
  const auto interval = ParseInterval(text);
  cpInterstitialInterval = interval.value_or(-1);
  if (interval && *interval > 0 && !cpInterstitial) LoadCpInterstitial();
}

void InterstitialMechanism::SetAdsProvider(IAdsProvider* provider) {
  // The first provider stays: while one is held, later calls are ignored, so the handlers are not
  // added to a second one.
  if (adsProvider || !provider) return;
  adsProvider = provider;
  provider->EndOfAdEvent.Add(this, &InterstitialMechanism::OnInterstitialClose);
  provider->InterstitialClickedEvent.Add(this, &InterstitialMechanism::OnInterstitialClick);
  provider->InterstitialDisplayEvent.Add(this, &InterstitialMechanism::OnInterstitialDisplay);
  provider->AdFailEvent.Add(this, &InterstitialMechanism::OnInterstitialFail);
}

void InterstitialMechanism::StartCachingInterstitial() {
  if (auto* p = adsProvider.Get()) p->StartCachingInterstitial();
}

bool InterstitialMechanism::IsInterstitialReady(const std::string& placement) {
  if (auto* p = adsProvider.Get(); p && p->IsInterstitialReady(placement)) return true;
  return IsCpInterstitalReady();
}

// Not a pure query: it tries to load an ad when none is held, so asking may change cpInterstitial.
bool InterstitialMechanism::IsCpInterstitalReady() {
  if (!cpInterstitial) LoadCpInterstitial();
  return cpInterstitial != nullptr;
}

void InterstitialMechanism::LoadCpInterstitial() {
  if (cpInterstitialInterval < 0) return;
  cpInterstitial = CrossPromoAds::GetAd(AdUnit::Interstitial);
  if (!cpInterstitial) return;
  cpInterstitial->Clicked.Add(this, &InterstitialMechanism::OnInterstitialCpClick);
  cpInterstitial->Shown.Add(this, &InterstitialMechanism::OnInterstitialCpDisplay);
  cpInterstitial->Hidden.Add(this, &InterstitialMechanism::OnInterstitialCpClose);
  cpInterstitial->ShowFailed.Add(this, &InterstitialMechanism::OnInterstitialCpFail);
}

// The handlers come off and the member is emptied before Destroy, so anything the ad reports while
// being destroyed finds neither a handler here nor a half-dead ad in cpInterstitial.
void InterstitialMechanism::DestroyCpInterstitial() {
  if (!cpInterstitial) return;
  cpInterstitial->Clicked.Remove(this, &InterstitialMechanism::OnInterstitialCpClick);
  cpInterstitial->Shown.Remove(this, &InterstitialMechanism::OnInterstitialCpDisplay);
  cpInterstitial->Hidden.Remove(this, &InterstitialMechanism::OnInterstitialCpClose);
  cpInterstitial->ShowFailed.Remove(this, &InterstitialMechanism::OnInterstitialCpFail);
  auto ad = std::move(cpInterstitial);
  cpInterstitial.reset();
  ad->Destroy();
}

// With an interval of 3 and the counter at 0, two provider shows raise it to 2; on the third
// request 2 + 1 >= 3 gives the turn to cross-promotion. If no such ad is ready the provider serves
// and the counter grows on, so the turn stays due at the next request.
void InterstitialMechanism::ShowInterstitial(const std::string& placement) {
  lastPlacement = placement;
  // 2. the cross-promotion turn
  if (cpInterstitialInterval >= 1 && normalAdsCounter + 1 >= cpInterstitialInterval &&
      IsCpInterstitalReady()) {
    ShowCpInterstitial();
    return;
  }
  // 3. the provider
  if (auto* p = adsProvider.Get(); p && p->IsInterstitialReady(placement)) {
    normalAdsCounter += 1;
    p->ShowAdWithLocation(placement);
    return;
  }
  // 4. the fallback
  if (cpInterstitialInterval >= 0 && IsCpInterstitalReady()) {
    ShowCpInterstitial();
    return;
  }
  StartRoutine(FailAtEndOfFrame());
}

void InterstitialMechanism::ShowCpInterstitial() {
  normalAdsCounter = 0;
  auto ad = cpInterstitial;  // Show may report at once and destroy it meanwhile
  ad->Show();
}

// Waiting lets ShowInterstitial return to its caller before the failure is announced.
engine::Task<void> InterstitialMechanism::FailAtEndOfFrame() {
  co_await engine::WaitForEndOfFrame{};
  InterstitialFailEvent.Invoke();
}

void InterstitialMechanism::OnInterstitialDisplay(const std::string& placement) {
  InterstitialDisplayEvent.Invoke(placement);
}

void InterstitialMechanism::OnInterstitialClose() {
  if (showBannerAgain) {
    QXSDK::ShowBanner();
    showBannerAgain = false;
  }
  InterstitialCloseEvent.Invoke();
}

void InterstitialMechanism::OnInterstitialFail() { InterstitialFailEvent.Invoke(); }
void InterstitialMechanism::OnInterstitialClick() { InterstitialClickEvent.Invoke(); }

void InterstitialMechanism::OnInterstitialCpClick() {
  OnMainThread([self = self_] {
    if (auto* m = self.Get()) m->InterstitialClickEvent.Invoke();
  });
}

// The handler holds a weak reference, because the component may be gone by the time the main
// thread runs it. A visible banner is hidden and remembered in showBannerAgain, so that closing
// restores only a banner that was there.
void InterstitialMechanism::OnInterstitialCpDisplay() {
  OnMainThread([self = self_] {
    auto* m = self.Get();
    if (!m) return;
    if (BannerMechanism::BannerOnScreen()) {
      QXSDK::HideBanner();
      m->showBannerAgain = true;
    }
    m->InterstitialDisplayEvent.Invoke(m->lastPlacement);
  });
}

void InterstitialMechanism::OnInterstitialCpClose() {
  OnMainThread([self = self_] {
    if (auto* m = self.Get()) m->StartRoutine(m->CpCloseAtEndOfFrame());
  });
}

void InterstitialMechanism::OnInterstitialCpFail() {
  OnMainThread([self = self_] {
    if (auto* m = self.Get()) m->StartRoutine(m->CpFailAtEndOfFrame());
  });
}

// The wait keeps the ad from being destroyed inside its own Hidden notice. It is dropped before
// the close event, so a listener that asks for readiness causes a fresh load instead of finding
// the used ad.
engine::Task<void> InterstitialMechanism::CpCloseAtEndOfFrame() {
  co_await engine::WaitForEndOfFrame{};
  DestroyCpInterstitial();
  if (showBannerAgain) {
    QXSDK::ShowBanner();
    showBannerAgain = false;
  }
  InterstitialCloseEvent.Invoke();
}

engine::Task<void> InterstitialMechanism::CpFailAtEndOfFrame() {
  co_await engine::WaitForEndOfFrame{};
  DestroyCpInterstitial();
  InterstitialFailEvent.Invoke();
}

}  // namespace Tarvik::HyperCasual
