// How the application brings the ads library in: the provider and mechanism components the facade
// creates on its child objects, the desktop stand-ins of the mediation SDK and the Huawei ads plug-in,
// and their play options.
#pragma once

#include "sdk/facade/SdkRegistration.h"

#include <string>
#include <vector>

namespace Tarvik::HyperCasual {

// Installs the factories of AppLovinProvider, HuaweiAdsService and the three mechanisms beside what
// other libraries installed, and registers the Huawei ads plug-in's stand-in. Idempotent.
void RegisterAdsComponents();
// The start of a run: plays the scripted ad requests (--ad-requests) and reports the facade's ad events
// on the console. The end of a run: the stand-ins' per-run state goes, so the next run starts afresh.
void StartAdsStandIns();
void StopAdsStandIns();

// One show or hide the way a tester would ask for it, at engine seconds since the start.
struct AdRequest {
  double at = 0;
  std::string action;  // interstitial, rewarded, banner, hide-banner, cache-interstitial, debugger
  std::string placement;
};
// The placement of a full-screen request that names none: every show reaches the SDK with a placement.
inline constexpr const char* kDefaultInterstitialPlacement = "DefaultInterstitial";
inline constexpr const char* kDefaultRewardedPlacement = "DefaultRewardedVideo";
// "SECONDS:ACTION[:PLACEMENT][,...]"; false with `error` naming the bad part. An interstitial or rewarded
// request without a placement (or with an empty one) gets the default of its kind.
bool ParseAdRequests(const std::string& text, std::vector<AdRequest>& requests, std::string& error);
void SetAdRequestScript(std::vector<AdRequest> requests);

// What the ad stand-ins show right now ("banner+rewarded"), empty when nothing: the progress lines' "ads=".
std::string AdsOnScreenStatus();

// --mediation (fill rates, load and video times, what the viewer does) and --ad-requests.
std::vector<SdkPlayOption> AdsPlayOptions();

}  // namespace Tarvik::HyperCasual
