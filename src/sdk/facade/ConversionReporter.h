// The conversion reporters of the start-up: the plain one and the mid-core one. Each registers itself as
// the class-wide instance when created; on Android both are created disabled and report nothing.
#pragma once

#include "engine/core/Component.h"

namespace Tarvik::HyperCasual {

class ConversionReporter : public engine::Component {
 public:
  static inline ConversionReporter* instance = nullptr;
  void Awake() override { instance = this; }
  void OnDestroy() override {
    if (instance == this) instance = nullptr;
  }
  // The player's lifetime ad revenue in dollars; nothing while the reporter is disabled.
  virtual void ReportLifetimeRevenue(float revenue) {
    if (enabled()) lastReportedRevenue = revenue;
  }
  float lastReportedRevenue = 0;
};

class MidCoreConversionReporter final : public ConversionReporter {};

}  // namespace Tarvik::HyperCasual
