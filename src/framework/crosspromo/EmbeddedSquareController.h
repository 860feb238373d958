// Embedded squares: handed out from the queue without being kept; they need no host file.
#pragma once

#include "framework/crosspromo/AdUnitControllerBase.h"
#include "framework/crosspromo/EmbeddedSquare.h"

namespace Norvel::CrossPromo {

class EmbeddedSquareController final : public AdUnitControllerBase {
 public:
  using AdUnitControllerBase::AdUnitControllerBase;
  AdUnit SupportedAdUnit() const override { return AdUnit::EmbeddedSquare; }
  std::shared_ptr<IAd> GetAdForPlacement(const std::string& placement) override {
    auto creative = NextReady(placement, false, true);
    if (!creative) return nullptr;
    return std::make_shared<EmbeddedSquare>(creative->localContentAssetUrl(), true, InfoFor(placement, *creative));
  }
};

}  // namespace Norvel::CrossPromo
