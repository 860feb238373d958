#include "platform/standins/AttributionSdk.h"

#include "engine/core/Console.h"
#include "platform/standins/Later.h"

namespace platform {

namespace {
std::shared_ptr<IAttributionSdk>& Slot() {
  static std::shared_ptr<IAttributionSdk> sdk = std::make_shared<AttributionSdkStandIn>();
  return sdk;
}
}  // namespace

void AttributionSdkStandIn::Start(const std::string& appId, const std::string& /*devKey*/, bool gdprConsent,
                                  std::function<void(const std::string&)> onConversionData) {
  starts.push_back(appId + " gdpr=" + (gdprConsent ? "true" : "false"));
  engine::Console::Info("Attribution: started for " + appId);
  if (conversionDelaySeconds < 0) return;
  std::weak_ptr<int> alive = alive_;
  standins::RunLater(conversionDelaySeconds,
                     [alive, data = conversionData, done = std::move(onConversionData)] {
                       if (!alive.expired() && done) done(data);
                     });
}

void AttributionSdkStandIn::SetAdditionalData(const std::map<std::string, std::string>& data) {
  additionalData.push_back(data);
}

IAttributionSdk& AttributionSdk::Current() { return *Slot(); }

void AttributionSdk::Replace(std::shared_ptr<IAttributionSdk> sdk) {
  Slot() = sdk ? std::move(sdk) : std::make_shared<AttributionSdkStandIn>();
}

AttributionSdkStandIn* AttributionSdk::StandIn() {
  return dynamic_cast<AttributionSdkStandIn*>(Slot().get());
}

}  // namespace platform
