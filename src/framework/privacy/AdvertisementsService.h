// The advertisements service: reads the device's advertising identifier through the platform's provider.
#pragma once

#include "framework/core/CoreService.h"
#include "framework/privacy/AdvertisingIdentifierStatusProvider.h"
#include "framework/privacy/IAdvertisementsService.h"

#include <memory>
#include <string_view>

namespace Norvel::Advertisements {

class AdvertisementsService final : public CoreService, public IAdvertisementsService {
 public:
  static constexpr std::string_view kFullName = "Norvel.Advertisements.AdvertisementsService";

  // Creates the first provider registered for the running platform (an error is logged when there is none).
  AdvertisementsService();
  ~AdvertisementsService() override;

  // Without a provider: logs an error and gives null.
  engine::Task<AdvertisingIdentifierStatusPtr> GetAdvertisingIdentifierStatusAsync() override;

  AdvertisingIdentifierStatusProvider* advertisingIdentifierStatusProvider() const {
    return advertisingIdentifierStatusProvider_.get();
  }

 private:
  std::unique_ptr<AdvertisingIdentifierStatusProvider> advertisingIdentifierStatusProvider_;
};

}  // namespace Norvel::Advertisements
