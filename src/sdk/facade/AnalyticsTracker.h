// Analytics of advertising: displayed, filled and failed ads, milestone counts of displayed ads, and
// whether the device is a phone. Lives on the facade's child object "AnalyticsTracker".
#pragma once

#include "engine/core/Component.h"
#include "sdk/facade/AdsInterfaces.h"

#include <array>
#include <memory>
#include <string>

namespace Norvel::Web {
class CoreWebClient;
}

namespace Tarvik::HyperCasual {

struct ScreenMetrics {
  int widthPixels = 0;
  int heightPixels = 0;
  float xdpi = 0;
  float ydpi = 0;
};

class AnalyticsTracker final : public engine::Component {
 public:
  static constexpr const char* kObjectName = "AnalyticsTracker";
  static constexpr const char* kDisplayedAdsCountKey = "hc_displayed_ads_count";
  // The local parameter naming the page fetched to tell a failed ad from a device without a network.
  static constexpr const char* kConnectivityCheckUrlKey = "CONNECTIVITY_CHECK_URL";
  static constexpr const char* kDefaultConnectivityCheckUrl = "https://www.gstatic.com/generate_204";
  static constexpr std::array<int, 7> trackedNumbers = {5, 10, 25, 50, 75, 100, 200};
  static constexpr double kTabletDiagonalInches = 7.0;

  ~AnalyticsTracker() override;

  void TrackDisplay(AdType adType, const std::string& placement = "");
  void TrackFill(AdType adType);
  // Checks the connectivity first (without blocking); logs "ad_fail" only when the device is online.
  void TrackAdFail(AdType adType, const std::string& placement);
  void TrackNoTablet();
  static bool IsLimitedAdTracking() { return false; }

  // The tablet test on given metrics: a diagonal of 7 inches or more.
  static bool IsTablet(const ScreenMetrics& metrics);
  // The current activity's display metrics; none when they cannot be read.
  static std::optional<ScreenMetrics> ReadScreenMetrics();

 private:
  engine::Task<void> CheckConnectionAndReportFail(AdType adType, std::string placement);
  std::shared_ptr<Norvel::Web::CoreWebClient> client_;
};

// The player's lifetime ad revenue (US dollars) across runs, and the threshold events it passes.
class AdImpressionTracker {
 public:
  static constexpr const char* kLifetimeRevenueKey = "HC_LIFETIME_REVENUE";
  static constexpr std::array<double, 7> revenueFloors = {0.1, 0.2, 0.3, 0.4, 0.5, 1, 2};

  double lifetimeRevenue = 0;
  std::size_t actualFloor = 0;

  void GetLifetimeRevenue();
  void IncreaseLifetimeRevenue(std::optional<double> revenue);
  // `impressionDict` present: the impression's data arrived (its revenue may still be missing).
  void TrackImpression(bool impressionDict, const std::string& adMediation, std::optional<double> revenue);
  void SaveLifetimeRevenue();

  // "ad_revenue_over_" + the threshold with '.' as '_' ("0_1", ..., "1", "2").
  static std::string FloorEventName(double floor);
};

}  // namespace Tarvik::HyperCasual
