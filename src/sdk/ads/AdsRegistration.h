// How the application brings the ads library in: the provider and mechanism components the facade
// creates on its child objects, the desktop stand-ins of the mediation SDK and the Huawei ads plug-in,
// and their play options.
#pragma once

#include "sdk/facade/SdkRegistration.h"

#include <vector>

namespace Tarvik::HyperCasual {

// Installs the factories of AppLovinProvider, HuaweiAdsService and the three mechanisms beside what
// other libraries installed, and registers the Huawei ads plug-in's stand-in. Idempotent.
void RegisterAdsComponents();
// The end of a run: the stand-ins' per-run state goes, so the next run starts with fresh ones.
void StopAdsStandIns();
// --mediation (fill rates, load and video times, what the viewer does).
std::vector<SdkPlayOption> AdsPlayOptions();

}  // namespace Tarvik::HyperCasual
