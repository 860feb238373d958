// The device's advertising identifier for the services that need it (the ad-server connector). Ask only
// after the consent service has settled the AdvertisingIdentifier consent.
//
//   if (auto* ads = Norvel::Core::GetService<Norvel::Advertisements::IAdvertisementsService>()) {
//     auto status = co_await ads->GetAdvertisingIdentifierStatusAsync();   // null: no provider
//     if (status && status->IsSupported()) Use(status->AdvertisingIdentifier());
//   }
#pragma once

#include "engine/core/Task.h"
#include "framework/privacy/AdvertisingIdentifierStatusProvider.h"

#include <string_view>

namespace Norvel::Advertisements {

class IAdvertisementsService {
 public:
  static constexpr std::string_view kFullName = "Norvel.Advertisements.IAdvertisementsService";

  virtual ~IAdvertisementsService() = default;
  // The provider's answer; null when this platform has no provider (an error is logged).
  virtual engine::Task<AdvertisingIdentifierStatusPtr> GetAdvertisingIdentifierStatusAsync() = 0;
};

}  // namespace Norvel::Advertisements
