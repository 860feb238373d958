#include "sdk/facade/AppsFlyerProvider.h"

#include "engine/core/Console.h"
#include "platform/standins/AttributionSdk.h"

namespace Tarvik::HyperCasual {

void AppsFlyerProvider::Initialize(const std::string& appId, const std::string& devKey) {
  if (initialized_) return;
  initialized_ = true;
  engine::WeakRef<AppsFlyerProvider> self(this);
  platform::AttributionSdk::Current().Start(appId, devKey, hasGdprConsent, [self](const std::string& data) {
    if (auto* p = self.Get()) p->OnConversionData(data, false);
  });
  StartRoutine(engine::LambdaTask([this]() -> engine::Task<void> {
    co_await engine::WaitForSecondsRealtime{static_cast<float>(kConversionDataTimeoutSeconds)};
    OnConversionData({}, true);
  }));
}

void AppsFlyerProvider::OnConversionData(const std::string& data, bool timedOut) {
  if (announced_) return;
  announced_ = true;
  if (timedOut) {
    engine::Console::Info("AppsFlyerProvider: no conversion data within 10 s");
  } else {
    conversionData_ = data;
  }
  hasConversionData_ = true;
  ReceivedConversionData.Invoke();
}

void AppsFlyerProvider::SetAdditionalData(const std::map<std::string, std::string>& data) {
  platform::AttributionSdk::Current().SetAdditionalData(data);
}

}  // namespace Tarvik::HyperCasual
