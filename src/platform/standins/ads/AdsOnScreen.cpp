#include "platform/standins/ads/AdsOnScreen.h"

#include "platform/standins/ads/HuaweiAdsStandIn.h"

namespace platform::standins {

std::vector<MediationOnScreen> AdsOnScreen() {
  std::vector<MediationOnScreen> screen;
  if (auto* mediation = MediationSdk::StandIn()) screen = mediation->OnScreen();
  for (auto& ad : HuaweiAdsStandIn::OnScreen()) screen.push_back(std::move(ad));
  return screen;
}

// Mediation is asked first; Huawei's only if that closed nothing, so one call never closes in
// both.
bool CloseAdOnScreen(std::string_view kind) {
  auto* mediation = MediationSdk::StandIn();
  return (mediation && mediation->Close(kind)) || HuaweiAdsStandIn::Close(kind);
}

bool ClickAdOnScreen(std::string_view kind) {
  auto* mediation = MediationSdk::StandIn();
  return (mediation && mediation->Click(kind)) || HuaweiAdsStandIn::Click(kind);
}

}  // namespace platform::standins
