// The attribution SDK as the program uses it, and its desktop stand-in. The SDK answers by name, on the
// main thread, at the object it was given as callback receiver (platform::android::DeliverMessage):
// "onConversionDataSuccess" / "onConversionDataFail" once after the start, and "didFinishValidateReceipt"
// / "didFinishValidateReceiptWithError" after each purchase validation. The stand-in records every call
// and answers after a scriptable delay of engine real time.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

using AttributionValues = std::map<std::string, std::string>;

// What the SDK needs to validate a store purchase with the store and count its revenue.
struct AttributionPurchase {
  std::string publicKey;  // the store's licence key of the application
  std::string signature;
  std::string purchaseData;  // the store's original purchase JSON
  std::string price;
  std::string currency;
  AttributionValues additionalParameters;
};

class IAttributionSdk {
 public:
  virtual ~IAttributionSdk() = default;
  virtual void InitSDK(const std::string& devKey, const std::string& appId, const std::string& callbackObject) = 0;
  virtual void SetCustomerUserId(const std::string& id) = 0;
  virtual void StartSDK() = 0;
  // The SDK's identifier of this installation; empty before InitSDK.
  virtual std::string GetAppsFlyerId() = 0;
  virtual void UpdateServerUninstallToken(const std::string& token) = 0;
  virtual void SendEvent(const std::string& name, const AttributionValues& values) = 0;
  virtual void ValidateAndSendInAppPurchase(const AttributionPurchase& purchase,
                                            const std::string& callbackObject) = 0;
  // Attributes a cross-promotion click, then opens the store page of `appId`.
  virtual void AttributeAndOpenStore(const std::string& appId, const std::string& campaign,
                                     const AttributionValues& parameters) = 0;
  virtual void SetAdditionalData(const AttributionValues& data) = 0;
};

class AttributionSdkStandIn final : public IAttributionSdk {
 public:
  static constexpr const char* kConversionSuccess = "onConversionDataSuccess";
  static constexpr const char* kConversionFail = "onConversionDataFail";
  static constexpr const char* kValidateSuccess = "didFinishValidateReceipt";
  static constexpr const char* kValidateFail = "didFinishValidateReceiptWithError";

  // Conversion data: delivered this long after StartSDK (negative: never); `conversionError` non-empty
  // delivers that failure instead.
  double conversionDelaySeconds = 1.0;
  std::string conversionData = R"({"af_status":"Organic"})";
  std::string conversionError;
  // Purchase validation: answered this long after the request, as a success unless `validationError`.
  double validationDelaySeconds = 0.5;
  std::string validationError;
  std::string appsFlyerId = "1700000000000-0000000000000000001";
  // Whether AttributeAndOpenStore also asks the operating system to open the store page.
  bool openStorePages = false;

  void InitSDK(const std::string& devKey, const std::string& appId, const std::string& callbackObject) override;
  void SetCustomerUserId(const std::string& id) override;
  void StartSDK() override;
  std::string GetAppsFlyerId() override;
  void UpdateServerUninstallToken(const std::string& token) override;
  void SendEvent(const std::string& name, const AttributionValues& values) override;
  void ValidateAndSendInAppPurchase(const AttributionPurchase& purchase, const std::string& callbackObject) override;
  void AttributeAndOpenStore(const std::string& appId, const std::string& campaign,
                             const AttributionValues& parameters) override;
  void SetAdditionalData(const AttributionValues& data) override;

  // What the program told it. The developer key is never recorded.
  std::vector<std::string> starts;  // the application id of each StartSDK
  std::vector<std::string> customerUserIds;
  std::vector<std::string> uninstallTokens;
  struct SentEvent {
    std::string name;
    AttributionValues values;
  };
  std::vector<SentEvent> events;
  std::vector<AttributionPurchase> purchases;
  struct StoreOpen {
    std::string appId, campaign;
    AttributionValues parameters;
  };
  std::vector<StoreOpen> storeOpens;
  std::vector<AttributionValues> additionalData;

 private:
  void Answer(double delay, std::string object, std::string method, std::string text);
  std::string appId_;
  std::string callbackObject_;
  bool initialized_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class AttributionSdk {
 public:
  static IAttributionSdk& Current();
  static void Replace(std::shared_ptr<IAttributionSdk> sdk);  // null: a fresh stand-in
  static AttributionSdkStandIn* StandIn();
};

}  // namespace platform
