// The conversion-value reporters: the plain one and the mid-core one. Each registers itself as the
// class-wide instance when created (the last one created wins). The conversion value is a measure of the
// iOS build; on this platform both are created disabled, and a disabled reporter reports nothing.
#pragma once

#include "engine/core/Component.h"

#include <string>
#include <vector>

namespace Tarvik::HyperCasual {

class ConversionReporter : public engine::Component {
 public:
  static inline ConversionReporter* instance = nullptr;
  void Awake() override { instance = this; }
  void OnDestroy() override {
    if (instance == this) instance = nullptr;
  }

  // The player's lifetime ad revenue in dollars.
  virtual void UpdateConversionValue(float lifetimeRevenue) {
    if (!enabled()) return;
    lastReportedRevenue = lifetimeRevenue;
    reported.push_back("revenue " + std::to_string(lifetimeRevenue));
  }
  virtual void IapPurchased(const std::string& purchaseId) {
    if (enabled()) reported.push_back("iap " + purchaseId);
  }
  virtual void SubscriptionPurchased(const std::string& subscriptionId) {
    if (enabled()) reported.push_back("subscription " + subscriptionId);
  }
  void ReportLifetimeRevenue(float revenue) { UpdateConversionValue(revenue); }

  float lastReportedRevenue = 0;
  std::vector<std::string> reported;  // what an enabled reporter was told, in order
};

class MidCoreConversionReporter final : public ConversionReporter {};

}  // namespace Tarvik::HyperCasual
