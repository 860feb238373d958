// Attribution as far as the start-up relies on it: the component on the child object
// "AppsFlyerProvider" starts the attribution SDK with the player's consent and announces the conversion
// data once they arrive, or at the latest 10 seconds (real time) after the start.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Event.h"

#include <map>
#include <string>

namespace Tarvik::HyperCasual {

class AppsFlyerProvider final : public engine::Component {
 public:
  static constexpr const char* kObjectName = "AppsFlyerProvider";
  static constexpr double kConversionDataTimeoutSeconds = 10.0;

  bool hasGdprConsent = false;
  engine::Event<> ReceivedConversionData;

  void Initialize(const std::string& appId, const std::string& devKey);
  bool HasConversionData() const { return hasConversionData_; }
  const std::string& conversionData() const { return conversionData_; }
  bool initialized() const { return initialized_; }
  void SetAdditionalData(const std::map<std::string, std::string>& data);

 private:
  void OnConversionData(const std::string& data, bool timedOut);
  bool initialized_ = false;
  bool hasConversionData_ = false;
  bool announced_ = false;
  std::string conversionData_;
};

}  // namespace Tarvik::HyperCasual
