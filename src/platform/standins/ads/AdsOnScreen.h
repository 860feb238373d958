// What the desktop ad stand-ins (the mediation SDK's and the Huawei plug-in's) have on screen, for the
// window to draw each frame, and the viewer's actions on it (the close button, a click), for the window
// and a tester overlay. Main thread.
//
//   for (const auto& ad : platform::standins::AdsOnScreen())
//     if (ad.kind != "banner") DrawFullScreenAd(ad.networkName, ad.countdownEndsAt - now);
#pragma once

#include "platform/standins/ads/MediationSdk.h"

#include <string_view>
#include <vector>

namespace platform::standins {

std::vector<MediationOnScreen> AdsOnScreen();
// "interstitial", "rewarded", "debugger" (close) or "banner" too (click); false when none is on screen.
bool CloseAdOnScreen(std::string_view kind);
bool ClickAdOnScreen(std::string_view kind);

}  // namespace platform::standins
