// Attribution: the component on the child object "AppsFlyerProvider" starts the attribution SDK, learns
// whether the install came from a campaign (conversion data, at the latest 10 seconds of real time after
// the start) and records it as analytics user properties, hands the push token over for uninstall
// measurement, and reports the store's successful purchases for validation and revenue. The attribution
// SDK calls the methods below by name on this object.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "platform/android/MessageReceiver.h"

#include <map>
#include <string>

namespace Norvel::InAppPurchases {
struct Purchase;
}

namespace Tarvik::HyperCasual {

class AppsFlyerProvider final : public engine::Component, public platform::android::MessageReceiver {
 public:
  static constexpr const char* kObjectName = "AppsFlyerProvider";
  static constexpr double kConversionDataTimeoutSeconds = 10.0;
  static constexpr const char* kAdSourceKey = "QXSDK_ad_source";
  static constexpr const char* kSubscriptionFlagPrefix = "SUB_";

  bool hasGdprConsent = false;
  bool coreIapEventsBound = false;
  static inline engine::Event<> PurchaseValidateSuccess;
  static inline engine::Event<> PurchaseValidateFail;
  engine::Event<> ReceivedConversionData;

  AppsFlyerProvider();
  void OnDestroy() override;

  void Initialize(const std::string& appId, const std::string& devKey);
  void SetConsent(bool hasConsent) { hasGdprConsent = hasConsent; }
  void ChangeConsent(bool changeConsent) { hasGdprConsent = changeConsent; }
  void AttributeAndOpenStore(const std::string& appId, const std::string& campaign,
                             const std::map<std::string, std::string>& parameters);
  void SetUninstallToken(const std::string& token);
  void SetAdditionalData(const std::map<std::string, std::string>& data);

  void TrackPurchase(const Norvel::InAppPurchases::Purchase& purchase);
  void TrackRegularPurchase(const Norvel::InAppPurchases::Purchase& purchase);
  void TrackSubscription(const Norvel::InAppPurchases::Purchase& purchase);

  // The attribution SDK's callbacks.
  void onConversionDataSuccess(const std::string& conversionData);
  void onConversionDataFail(const std::string& error);
  void onAppOpenAttribution(const std::string& attributionData);
  void onAppOpenAttributionFailure(const std::string& error);
  void onInviteLinkGenerated(const std::string& link);
  void onInviteLinkGeneratedFailure(const std::string& error);
  void onOpenStoreLinkGenerated(const std::string& link);
  void didFinishValidateReceipt(const std::string& result);
  void didFinishValidateReceiptWithError(const std::string& error);

  bool HasConversionData() const { return hasConversionData_; }
  bool initialized() const { return initialized_; }

  static void ResetForTests();  // drops the class-wide handlers

 private:
  void BindCoreIapEvents();
  void UnbindCoreIapEvents();
  void Announce();
  bool initialized_ = false;
  bool hasConversionData_ = false;
  bool conversionArrived_ = false;  // data or a failure came from the SDK (the time-out stays quiet then)
  bool tokenSubscribed_ = false;
};

}  // namespace Tarvik::HyperCasual
