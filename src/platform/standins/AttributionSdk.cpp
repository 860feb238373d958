#include "platform/standins/AttributionSdk.h"

#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "platform/android/MessageReceiver.h"
#include "platform/standins/Later.h"

namespace platform {

namespace {
std::shared_ptr<IAttributionSdk>& Slot() {
  static std::shared_ptr<IAttributionSdk> sdk = std::make_shared<AttributionSdkStandIn>();
  return sdk;
}
}  // namespace

void AttributionSdkStandIn::Answer(double delay, std::string object, std::string method, std::string text) {
  // Zero passes this check, and RunLater then delivers on the main thread at once, before the
  // calling method returns.
  if (delay < 0 || object.empty()) return;
  std::weak_ptr<int> alive = alive_;
  standins::RunLater(delay, [alive, object = std::move(object), method = std::move(method),
                             text = std::move(text)] {
    if (!alive.expired()) android::DeliverMessage(object, method, text);
  });
}

void AttributionSdkStandIn::InitSDK(const std::string& /*devKey*/, const std::string& appId,
                                    const std::string& callbackObject) {
  appId_ = appId;
  callbackObject_ = callbackObject;
  initialized_ = true;
}

void AttributionSdkStandIn::SetCustomerUserId(const std::string& id) { customerUserIds.push_back(id); }

void AttributionSdkStandIn::StartSDK() {
  starts.push_back(appId_);
  engine::Console::Info("Attribution: started for " + appId_);
  // The text is copied now; changing conversionData or conversionError later affects only later
  // starts.
  if (conversionError.empty())
    Answer(conversionDelaySeconds, callbackObject_, kConversionSuccess, conversionData);
  else
    Answer(conversionDelaySeconds, callbackObject_, kConversionFail, conversionError);
}

std::string AttributionSdkStandIn::GetAppsFlyerId() { return initialized_ ? appsFlyerId : std::string(); }

void AttributionSdkStandIn::UpdateServerUninstallToken(const std::string& token) {
  uninstallTokens.push_back(token);
}

void AttributionSdkStandIn::SendEvent(const std::string& name, const AttributionValues& values) {
  events.push_back({name, values});
}

void AttributionSdkStandIn::ValidateAndSendInAppPurchase(const AttributionPurchase& purchase,
                                                         const std::string& callbackObject) {
  purchases.push_back(purchase);
  // The answer goes to the object passed with this call, not the one from InitSDK. Price "4.99"
  // and currency "EUR" give {"result":true,"price":"4.99","currency":"EUR"}.
  if (validationError.empty())
    Answer(validationDelaySeconds, callbackObject, kValidateSuccess,
           R"({"result":true,"price":")" + purchase.price + R"(","currency":")" + purchase.currency + "\"}");
  else
    Answer(validationDelaySeconds, callbackObject, kValidateFail, validationError);
}

void AttributionSdkStandIn::AttributeAndOpenStore(const std::string& appId, const std::string& campaign,
                                                  const AttributionValues& parameters) {
  storeOpens.push_back({appId, campaign, parameters});
  if (openStorePages) engine::Application::OpenURL("https://play.google.com/store/apps/details?id=" + appId);
}

void AttributionSdkStandIn::SetAdditionalData(const AttributionValues& data) { additionalData.push_back(data); }

IAttributionSdk& AttributionSdk::Current() { return *Slot(); }

void AttributionSdk::Replace(std::shared_ptr<IAttributionSdk> sdk) {
  // References from Current() and pointers from StandIn() do not keep the old object alive, so
  // fetch them again after a replacement.
  Slot() = sdk ? std::move(sdk) : std::make_shared<AttributionSdkStandIn>();
}

AttributionSdkStandIn* AttributionSdk::StandIn() {
  // Null when another implementation is installed.
  return dynamic_cast<AttributionSdkStandIn*>(Slot().get());
}

}  // namespace platform
