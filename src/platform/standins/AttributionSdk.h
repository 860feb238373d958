// The attribution SDK as the program uses it, and its desktop stand-in: it records its start and the
// additional data it is given, and delivers conversion data after `conversionDelaySeconds` of engine real
// time (never, with a negative delay), on the main thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class IAttributionSdk {
 public:
  virtual ~IAttributionSdk() = default;
  // `onConversionData` gets the conversion data as JSON text, on the main thread.
  virtual void Start(const std::string& appId, const std::string& devKey, bool gdprConsent,
                     std::function<void(const std::string&)> onConversionData) = 0;
  virtual void SetAdditionalData(const std::map<std::string, std::string>& data) = 0;
};

class AttributionSdkStandIn final : public IAttributionSdk {
 public:
  double conversionDelaySeconds = 1.0;
  std::string conversionData = R"({"af_status":"Organic"})";

  void Start(const std::string& appId, const std::string& devKey, bool gdprConsent,
             std::function<void(const std::string&)> onConversionData) override;
  void SetAdditionalData(const std::map<std::string, std::string>& data) override;

  std::vector<std::string> starts;  // "appId gdpr=true|false" (the key is not recorded)
  std::vector<std::map<std::string, std::string>> additionalData;

 private:
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class AttributionSdk {
 public:
  static IAttributionSdk& Current();
  static void Replace(std::shared_ptr<IAttributionSdk> sdk);  // null: a fresh stand-in
  static AttributionSdkStandIn* StandIn();
};

}  // namespace platform
