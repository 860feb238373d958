// What a click on a creative does: resolve the click tracking address by one redirect and open the store
// page (first), or open the tracking address as it is (last resort).
#pragma once

#include "framework/crosspromo/ITargets.h"

namespace Norvel::CrossPromo {

class RedirectAndOpenStoreClickTarget final : public IClickTarget {
 public:
  static constexpr std::string_view kFullName = "Norvel.CrossPromo.RedirectAndOpenStoreClickTarget";
  static constexpr std::string_view kStoreHost = "play.google.com";
  static constexpr std::string_view kMarketDetails = "market://details";

  std::int32_t Priority() const override { return 80; }
  void Initialize() override {}
  void Deinitialize() override {}
  // Each click asks with a client of its own that does not follow redirects (a client carries one
  // transfer at a time, and two clicks may overlap).
  engine::Task<bool> ExecuteClick(AdUnit adUnit, DisplayedAdInfo adInfo) override;
};

class DefaultClickTarget final : public IClickTarget {
 public:
  static constexpr std::string_view kFullName = "Norvel.CrossPromo.DefaultClickTarget";
  std::int32_t Priority() const override { return -1000; }
  void Initialize() override {}
  void Deinitialize() override {}
  engine::Task<bool> ExecuteClick(AdUnit adUnit, DisplayedAdInfo adInfo) override;
};

// Calls the creative's impression tracking address, up to three times.
class DefaultImpressionTarget final : public IImpressionTarget {
 public:
  static constexpr std::string_view kFullName = "Norvel.CrossPromo.DefaultImpressionTarget";
  static constexpr int kAttempts = 3;

  std::int32_t Priority() const override { return 0; }
  void Initialize() override {}
  void Deinitialize() override {}
  // A client per attempt, for the same reason as the click target's.
  engine::Task<bool> ExecuteImpression(AdUnit adUnit, DisplayedAdInfo adInfo) override;
};

}  // namespace Norvel::CrossPromo
