/*
 * Turns ad displays, fills and failures into Firebase events and keeps two totals in Settings
 * across runs: the number of ads displayed and the lifetime ad revenue. A failure is logged only
 * after an asynchronous connectivity check. On the revenue side, GetLifetimeRevenue has to run
 * before the first increase, because a fresh object starts at zero and each increase saves its
 * total over the stored one.
 */
#include "sdk/facade/AnalyticsTracker.h"

#include "engine/core/Console.h"
#include "engine/core/Settings.h"
#include "platform/android/AndroidJavaClass.h"
#include "platform/android/JavaClassRegistry.h"
#include "platform/http/CoreWebClient.h"
#include "sdk/facade/FirebaseAnalytics.h"
#include "sdk/facade/QXSDK.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Tarvik::HyperCasual {

namespace jni = platform::android;

namespace {
constexpr const char* kActivityClass = "com.sandbash.player.GameActivity";
constexpr const char* kNoInternetWarning = "No internet connection";
}  // namespace

AnalyticsTracker::~AnalyticsTracker() = default;

void AnalyticsTracker::TrackDisplay(AdType adType, const std::string& placement) {
  // Banners stay out of the displayed count as well as out of the events.
  if (adType == AdType::banner) return;
  FirebaseAnalytics::LogEvent("ad",
                              {{"ad_type", std::string(AdTypeName(adType))}, {"ad_location", placement}});
  if (adType == AdType::rewarded) FirebaseAnalytics::LogEvent("ad_video", {{"ad_location", placement}});
  // Interstitial and rewarded ads share this count. It is saved across runs, so each milestone is
  // met by a single display: a stored 9 becomes 10 and logs "ads_10", while the next display gives
  // 11 and logs no milestone.
  const int count = engine::Settings::GetInt(kDisplayedAdsCountKey, 0) + 1;
  engine::Settings::SetInt(kDisplayedAdsCountKey, count);
  engine::Settings::Save();
  if (std::find(trackedNumbers.begin(), trackedNumbers.end(), count) != trackedNumbers.end())
    FirebaseAnalytics::LogEvent("ads_" + std::to_string(count));
}

void AnalyticsTracker::TrackFill(AdType adType) {
  if (adType == AdType::banner) return;
  FirebaseAnalytics::LogEvent("ad_fill", {{"ad_type", std::string(AdTypeName(adType))}});
}

void AnalyticsTracker::TrackAdFail(AdType adType, const std::string& placement) {
  if (adType == AdType::banner) return;
  StartRoutine(CheckConnectionAndReportFail(adType, placement));
}

// The placement is taken by value because the coroutine goes on after the caller's string may be
// gone.
engine::Task<void> AnalyticsTracker::CheckConnectionAndReportFail(AdType adType, std::string placement) {
  co_await engine::WaitForEndOfFrame{};
  std::string url = QXSDK::GetLocalParameter(kConnectivityCheckUrlKey);
  if (url.empty()) url = kDefaultConnectivityCheckUrl;
  // One client per check: checks may overlap when several ads fail in a row.
  auto client = std::make_shared<Norvel::Web::CoreWebClient>();
  engine::TaskCompletionSource<bool> online;
  // A false return is settled as offline at once, so the await below cannot wait for a callback
  // that never comes.
  if (!client->SendAsync({.url = url}, [online](const Norvel::Web::WebResult& r) mutable {
        online.SetResult(r.Succeeded());
      }))
    online.SetResult(false);
  client_ = client;
  const bool ok = co_await online.GetTask();
  // A later check may have put its own client into the field meanwhile, so only this check's
  // client is cleared. The local pointer keeps this one alive during the await.
  if (client_ == client) client_.reset();
  if (!ok) {
    engine::Console::Warning(kNoInternetWarning);
    co_return;
  }
  FirebaseAnalytics::LogEvent("ad_fail",
                              {{"ad_type", std::string(AdTypeName(adType))}, {"ad_location", placement}});
}

bool AnalyticsTracker::IsTablet(const ScreenMetrics& m) {
  // Without a positive density there is no size in inches, and the device counts as no tablet.
  if (m.xdpi <= 0 || m.ydpi <= 0) return false;
  // Pixels divided by dots per inch give inches. 1200 x 1920 at 240 dpi is 5 x 8 inches, a
  // diagonal of about 9.4: a tablet. 1080 x 2400 at 400 dpi is 2.7 x 6 inches, about 6.6: not one.
  const double h = m.heightPixels / static_cast<double>(m.ydpi);
  const double w = m.widthPixels / static_cast<double>(m.xdpi);
  return std::sqrt(h * h + w * w) >= kTabletDiagonalInches;
}

std::optional<ScreenMetrics> AnalyticsTracker::ReadScreenMetrics() {
  if (!jni::JavaClassRegistry::IsRegistered(kActivityClass)) return std::nullopt;
  auto activity = jni::AndroidJavaClass(kActivityClass).GetStatic<jni::AndroidJavaObject>("currentActivity");
  if (!activity) return std::nullopt;
  auto metrics = activity.TryCall("getDisplayMetrics").As<jni::AndroidJavaObject>();
  if (!metrics || metrics->IsNull()) return std::nullopt;
  ScreenMetrics m;
  auto w = metrics->GetField("widthPixels").As<std::int32_t>();
  auto h = metrics->GetField("heightPixels").As<std::int32_t>();
  auto x = metrics->GetField("xdpi").As<float>();
  auto y = metrics->GetField("ydpi").As<float>();
  // One unreadable field discards the whole reading, so no caller sees half-filled metrics.
  if (!w || !h || !x || !y) return std::nullopt;
  m.widthPixels = *w;
  m.heightPixels = *h;
  m.xdpi = *x;
  m.ydpi = *y;
  return m;
}

void AnalyticsTracker::TrackNoTablet() {
  const auto metrics = ReadScreenMetrics();
  // Metrics that cannot be read count as no tablet, so the event is logged then too.
  const bool tablet = metrics && IsTablet(*metrics);
  if (!tablet) FirebaseAnalytics::LogEventOnce("no_tablet");
}

// ---- AdImpressionTracker ----

void AdImpressionTracker::GetLifetimeRevenue() {
  lifetimeRevenue = 0;
  if (!engine::Settings::HasKey(kLifetimeRevenueKey)) return;
  const std::string text = engine::Settings::GetString(kLifetimeRevenueKey);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "1.5x" stops the parser early and leaves the total at 0. The
  // finiteness test is needed because from_chars also accepts "inf" and "nan".
  if (ec == std::errc{} && end == text.data() + text.size() && std::isfinite(value)) lifetimeRevenue = value;
}

std::string AdImpressionTracker::FloorEventName(double floor) {
  char buffer[32];
  // Gives the shortest text that reads back as the same number, so 0.1 becomes "0.1" and then
  // "0_1", and 1 stays "1".
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, floor);
  std::string text(buffer, ec == std::errc{} ? end : buffer);
  std::replace(text.begin(), text.end(), '.', '_');
  return "ad_revenue_over_" + text;
}

void AdImpressionTracker::IncreaseLifetimeRevenue(std::optional<double> revenue) {
  // A single NaN or infinity would spoil the stored total for good. A missing revenue adds
  // nothing, yet the unchanged total is still reported and saved.
  if (revenue && std::isfinite(*revenue)) lifetimeRevenue += *revenue;
  QXSDK::ReportRevenueToConversionReporter(static_cast<float>(lifetimeRevenue));
  // One increase can pass several floors: going from 0.15 to 0.35 logs those of 0.2 and 0.3. A
  // total equal to a floor has not passed it. The index is not saved, so a new object walks the
  // earlier floors again, through LogEventOnce.
  while (actualFloor < revenueFloors.size() && lifetimeRevenue > revenueFloors[actualFloor]) {
    FirebaseAnalytics::LogEventOnce(FloorEventName(revenueFloors[actualFloor]));
    ++actualFloor;
  }
  SaveLifetimeRevenue();
}

void AdImpressionTracker::TrackImpression(bool impressionDict, const std::string& /*adMediation*/,
                                          std::optional<double> revenue) {
  if (impressionDict) IncreaseLifetimeRevenue(revenue);
}

void AdImpressionTracker::SaveLifetimeRevenue() {
  char buffer[32];
  // The shortest round-trip form does not depend on the locale and loses no precision when
  // GetLifetimeRevenue parses it again.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, lifetimeRevenue);
  if (ec != std::errc{}) return;
  engine::Settings::SetString(kLifetimeRevenueKey,
                              std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
  engine::Settings::Save();
}

}  // namespace Tarvik::HyperCasual
