#include "platform/standins/SocialSdk.h"

#include "engine/core/Console.h"
#include "platform/standins/Later.h"

namespace platform {

namespace {
std::shared_ptr<ISocialSdk>& Slot() {
  static std::shared_ptr<ISocialSdk> sdk = std::make_shared<SocialSdkStandIn>();
  return sdk;
}
}  // namespace

void SocialSdkStandIn::Init(const std::string& appId, const std::string& locale,
                            std::function<void()> onInitComplete) {
  initCalls.push_back(appId + " " + locale);
  engine::Console::Info("SocialSdk: init app " + appId + " (" + locale + ")");
  if (initDelaySeconds < 0) return;
  std::weak_ptr<int> alive = alive_;
  standins::RunLater(initDelaySeconds, [this, alive, done = std::move(onInitComplete)] {
    if (alive.expired()) return;
    initialized_ = true;
    if (done) done();
  });
}

void SocialSdkStandIn::SetDataProcessingOptions(const std::vector<std::string>& options) {
  dataProcessingOptions.push_back(options);
}

void SocialSdkStandIn::SetAdvertiserTrackingEnabled(bool enabled) { advertiserTracking.push_back(enabled); }

ISocialSdk& SocialSdk::Current() { return *Slot(); }

// Drops the slot's share of the old SDK, so a reference from an earlier Current() should not be
// kept across this call.
void SocialSdk::Replace(std::shared_ptr<ISocialSdk> sdk) {
  Slot() = sdk ? std::move(sdk) : std::make_shared<SocialSdkStandIn>();
}

SocialSdkStandIn* SocialSdk::StandIn() { return dynamic_cast<SocialSdkStandIn*>(Slot().get()); }

}  // namespace platform
