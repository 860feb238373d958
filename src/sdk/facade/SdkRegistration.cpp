#include "sdk/facade/SdkRegistration.h"

#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Json.h"
#include "engine/core/Runtime.h"
#include "engine/core/Task.h"
#include "framework/core/ServiceTypeRegistry.h"
#include "platform/android/JavaClassRegistry.h"
#include "framework/core/Core.h"
#include "platform/standins/AnalyticsStandIn.h"
#include "platform/standins/AttributionSdk.h"
#include "platform/standins/DeviceStandIn.h"
#include "platform/standins/NativeUtilsStandIn.h"
#include "platform/standins/RemoteConfigStandIn.h"
#include "platform/standins/SocialSdk.h"
#include "sdk/facade/FirebaseCrashlyticsService.h"
#include "sdk/facade/InAppPurchasesService.h"
#include "sdk/facade/QXSDK.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>

namespace Tarvik::HyperCasual {

namespace {
constexpr const char* kDefaultRemoteConfigFile = "RemoteConfig/remote_config.json";

// Built on first use and returned by reference, so callers assign to it directly. An empty list
// means that no background routine is started.
std::vector<BackgroundPeriod>& Script() {
  static std::vector<BackgroundPeriod> periods;
  return periods;
}

// The whole text must be a number: "5s", " 5" and "" fail. from_chars also accepts "inf" and
// "nan", which is why isfinite is tested. `out` may already hold the rejected number when this
// returns false ("-1" leaves -1 there), so callers must not use it then.
bool ParseSeconds(std::string_view text, double& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc{} && end == text.data() + text.size() && std::isfinite(out) && out >= 0;
}

// The purchase counterpart of Script(): filled by --purchase-at, copied by StartSdk, emptied by
// StopSdk.
std::vector<ScriptedPurchase>& Purchases() {
  static std::vector<ScriptedPurchase> purchases;
  return purchases;
}

// Expects purchases sorted by time and takes them by value: the coroutine outlives the call, and
// its own copy survives StopSdk clearing the static list. `clock` is script time, the sum of the
// waits so far. Purchases at 2, 2 and 5 wait 2 seconds, announce two without a pause, then wait 3
// more.
engine::Task<void> PlayPurchases(std::vector<ScriptedPurchase> purchases) {
  using namespace Norvel::InAppPurchases;
  double clock = 0;
  int number = 0;
  for (const auto& p : purchases) {
    if (p.at > clock) co_await engine::WaitForSecondsRealtime{static_cast<float>(p.at - clock)};
    clock = std::max(clock, p.at);
    // Looked up again after the wait, because the service may have come or gone in the meantime.
    auto* store = Norvel::Core::GetService<DesktopStoreService>();
    // A dropped purchase leaves the script running and uses up no number, since the counter moves
    // only further down.
    if (!store) {
      engine::Console::Warning("Store: no desktop store service runs; the purchase of " + p.productId + " is dropped");
      continue;
    }
    Purchase purchase;
    purchase.state = PurchaseState::Succeeded;
    // The store id is the product id behind a fixed prefix, while price and currency are the same
    // for every scripted purchase.
    purchase.product = {.id = p.productId, .storeId = "com.sandbash.rally." + p.productId, .priceTrimmed = "0.99",
                        .currencyCode = "EUR", .type = p.type};
    // The first announced purchase gets desktop-token-1 and the order id GPA.DESKTOP-1. The shared
    // number keeps tokens distinct within one playback; it starts over with the next.
    purchase.token = "desktop-token-" + std::to_string(++number);
    purchase.android = AndroidPurchaseData{"GPA.DESKTOP-" + std::to_string(number), "", "{}"};
    store->AnnouncePurchase(purchase);
  }
}

// Expects periods sorted by start. With 1:2 and 5:0 it waits 1, pauses, waits 2 and resumes with
// the clock at 3, then waits 2 more and pauses and resumes at once. Every pause is followed by its
// resume before the next period begins, so periods never nest.
engine::Task<void> PlayBackgroundScript(std::vector<BackgroundPeriod> periods) {
  double clock = 0;
  for (const auto& p : periods) {
    if (p.at > clock) co_await engine::WaitForSecondsRealtime{static_cast<float>(p.at - clock)};
    QXSDK::NotifyApplicationPause(true);
    if (p.duration > 0) co_await engine::WaitForSecondsRealtime{static_cast<float>(p.duration)};
    QXSDK::NotifyApplicationPause(false);
    // A period that should have begun during the previous one starts late and keeps its full
    // length. For 1:5 and 3:2 the clock stands at 6 after the first; the second begins there and
    // ends at max(6, 3) + 2 = 8.
    clock = std::max(clock, p.at) + p.duration;
  }
}
}  // namespace

// Each interface is registered under the same full name that the service after it lists in
// `interfaces`; the two must stay equal for the service to be tied to its interface.
void RegisterSdkTypes() {
  using Norvel::Native::DesktopCrashlyticsService;
  using Norvel::Native::IFirebaseCrashlyticsService;
  Norvel::ServiceTypeRegistry::RegisterInterface(
      {.fullName = std::string(IFirebaseCrashlyticsService::kFullName)});
  Norvel::ServiceTypeRegistry::RegisterService<DesktopCrashlyticsService>({
      .fullName = std::string(DesktopCrashlyticsService::kFullName),
      .interfaces = {std::string(IFirebaseCrashlyticsService::kFullName)},
  });
  using Norvel::InAppPurchases::DesktopStoreService;
  using Norvel::InAppPurchases::IInAppPurchasesService;
  Norvel::ServiceTypeRegistry::RegisterInterface({.fullName = std::string(IInAppPurchasesService::kFullName)});
  Norvel::ServiceTypeRegistry::RegisterService<DesktopStoreService>({
      .fullName = std::string(DesktopStoreService::kFullName),
      .interfaces = {std::string(IInAppPurchasesService::kFullName)},
  });
  platform::standins::RemoteConfigStandIn::Register();
  platform::standins::NativeUtilsStandIn::Register();
  platform::standins::DeviceStandIn::Register();
  // An analytics class already registered under this name is left in place instead of being
  // registered again.
  if (!platform::android::JavaClassRegistry::IsRegistered(platform::standins::AnalyticsStandIn::kClassName))
    platform::standins::AnalyticsStandIn::Register();
}

// Cuts the text at commas and each part at its first colon. The output is cleared at the start and
// again on an error, so a caller sees either the full list or an empty one. Empty text is an error
// too: it yields one empty part without a colon.
bool ParseBackgroundPeriods(const std::string& text, std::vector<BackgroundPeriod>& periods,
                            std::string& error) {
  periods.clear();
  std::string_view rest = text;
  for (;;) {
    const auto comma = rest.find(',');
    // Without a comma the count is npos, and substr then takes all that is left.
    const std::string_view part = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const auto colon = part.find(':');
    BackgroundPeriod p;
    // The colon test must come first: with npos, colon + 1 would wrap to 0 and the whole part
    // would be read as the duration. A part such as 1:2:3 fails because "2:3" is not a number.
    if (colon == std::string_view::npos || !ParseSeconds(part.substr(0, colon), p.at) ||
        !ParseSeconds(part.substr(colon + 1), p.duration)) {
      error =
          "--background-at expects SECONDS:DURATION (numbers of seconds, 0 or more; several separated by "
          "commas), got '" +
          std::string(part) + "'";
      periods.clear();
      return false;
    }
    periods.push_back(p);
    // The end is judged by the missing comma, not by an empty rest, so the trailing comma in
    // "3:2," produces one more, empty part and is rejected.
    if (comma == std::string_view::npos) break;
  }
  // PlayBackgroundScript moves only forward in time and relies on this order. Periods with the
  // same start may come out in either order.
  std::sort(periods.begin(), periods.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
  return true;
}

// Replaces the whole script; an empty list switches it off. A routine that is already playing
// keeps its own copy.
void SetBackgroundScript(std::vector<BackgroundPeriod> periods) { Script() = std::move(periods); }

// Follows the same scheme as ParseBackgroundPeriods, with three fields to a part. In
// "3:gold.pack:consumable" the colons are at 1 and 11, so the product id is the 9 characters from
// position 2 and the type is everything from 12 on.
bool ParseScriptedPurchases(const std::string& text, std::vector<ScriptedPurchase>& purchases, std::string& error) {
  using Norvel::InAppPurchases::ProductType;
  purchases.clear();
  std::string_view rest = text;
  for (;;) {
    const auto comma = rest.find(',');
    const std::string_view part = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const auto first = part.find(':');
    // A missing first colon makes the second npos as well, so the check below needs to test only
    // `second`.
    const auto second = first == std::string_view::npos ? first : part.find(':', first + 1);
    ScriptedPurchase p;
    bool ok = second != std::string_view::npos && ParseSeconds(part.substr(0, first), p.at);
    if (ok) {
      p.productId = std::string(part.substr(first + 1, second - first - 1));
      const std::string_view type = part.substr(second + 1);
      // The lambda takes unsigned char because isalnum is undefined for negative char values. The
      // type is matched exactly and in lower case; a fourth field would become part of it and
      // fail.
      ok = !p.productId.empty() &&
           std::all_of(p.productId.begin(), p.productId.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '.'; });
      if (type == "consumable")
        p.type = ProductType::Consumable;
      else if (type == "nonconsumable")
        p.type = ProductType::NonConsumable;
      else if (type == "subscription")
        p.type = ProductType::Subscription;
      else
        ok = false;
    }
    if (!ok) {
      error = "--purchase-at expects SECONDS:PRODUCT:consumable|nonconsumable|subscription (a product id of "
              "letters, digits, '_' and '.'; several separated by commas), got '" +
              std::string(part) + "'";
      purchases.clear();
      return false;
    }
    purchases.push_back(p);
    if (comma == std::string_view::npos) break;
  }
  // A stable sort keeps purchases of the same second in the order they were typed, and the token
  // numbers follow that order.
  std::stable_sort(purchases.begin(), purchases.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
  return true;
}

void StartSdk() {
  // Without --remote-config the remote parameters come from the data folder's sample.
  auto remote = platform::standins::RemoteConfigStandIn::Options();
  // The current options are copied, changed in one field and written back, so whatever else was
  // configured stays.
  if (remote.source.empty()) {
    remote.source = (engine::Application::streamingAssetsPath() / kDefaultRemoteConfigFile).string();
    platform::standins::RemoteConfigStandIn::Configure(remote);
  }
  // Comes after the remote source is settled, so that the SDK does not start with an empty one.
  QXSDK::StartQXSDK();
  // Routines need a runtime to run on; without one the scripts are skipped silently. The lists are
  // passed as copies and stay filled until StopSdk.
  if (!Script().empty() && engine::Runtime::Exists())
    engine::Runtime::Current().routines().Start(PlayBackgroundScript(Script()));
  if (!Purchases().empty() && engine::Runtime::Exists())
    engine::Runtime::Current().routines().Start(PlayPurchases(Purchases()));
}

void StopSdk() {
  QXSDK::EndRun();
  SetBackgroundScript({});
  Purchases().clear();
  // Counted before ResetConsent, while the run's consent state still stands. Zero held events
  // print nothing.
  if (const auto held = platform::standins::AnalyticsStandIn::HeldCount())
    engine::Console::Info("Analytics: " + std::to_string(held) +
                          " events were never written: the analytics consent was not decided");
  platform::standins::AnalyticsStandIn::ResetConsent();
  platform::standins::RemoteConfigStandIn::Reset();
  // The simulated social SDK starts uninitialised again, as it would in a new process.
  platform::SocialSdk::Replace(nullptr);
  platform::AttributionSdk::Replace(nullptr);  // and the attribution SDK forgets what a run scripted
}

// The callbacks capture nothing and work on static state, so the list can be built more than once.
// A returned text is the error to show, and an empty one means the value was taken.
std::vector<SdkPlayOption> SdkPlayOptions() {
  using platform::standins::NativeUtilsStandIn;
  using platform::standins::RemoteConfigStandIn;
  std::vector<SdkPlayOption> options;
  options.push_back({"--background-at",
                     "the application goes to the background at SECONDS for DURATION (engine seconds; "
                     "SECONDS:DURATION[,...])",
                     [](const std::string& value) {
                       // Parsed into a local first, so a bad value leaves an earlier script
                       // untouched. A second good value replaces the first instead of adding to
                       // it.
                       std::vector<BackgroundPeriod> periods;
                       std::string error;
                       if (!ParseBackgroundPeriods(value, periods, error)) return error;
                       SetBackgroundScript(std::move(periods));
                       return std::string();
                     }});
  options.push_back({"--remote-config", "the remote parameters: a JSON file or an http(s) address",
                     [](const std::string& value) {
                       // rfind with position 0 is a prefix test. Anything that does not start with
                       // one of the two schemes is treated as a file path.
                       const bool address = value.rfind("http://", 0) == 0 || value.rfind("https://", 0) == 0;
                       // With the error code, exists() reports a failed lookup as false instead of
                       // throwing.
                       std::error_code ec;
                       if (!address && !std::filesystem::exists(value, ec))
                         return "there is no file '" + value + "' (give a JSON file or an http(s) address)";
                       // A folder, a device or a fifo.
                       if (std::string error; !RemoteConfigStandIn::CheckSource(value, error))
                         return error;
                       auto o = RemoteConfigStandIn::Options();
                       o.source = value;
                       RemoteConfigStandIn::Configure(o);
                       return std::string();
                     }});
  options.push_back({"--no-google-services", "the simulated device has no Google services",
                     [](const std::string&) {
                       auto o = NativeUtilsStandIn::Options();
                       o.hmsOnly = true;
                       NativeUtilsStandIn::Configure(o);
                       return std::string();
                     },
                     true});
  options.push_back({"--conversion-data",
                     "the attribution SDK's conversion data (JSON text; default {\"af_status\":\"Organic\"})",
                     [](const std::string& value) {
                       nlohmann::json data;
                       std::string why;
                       // The bounds are checked first so that a text beyond them is answered with
                       // the specific reason in `why`. A text that then fails to parse gets the
                       // fixed message with an example.
                       if (!engine::json::WithinBounds(value, why, "the conversion data", {1u << 20, 16}))
                         return why;
                       if (!engine::json::Parse(value, data, why, "the conversion data", {1u << 20, 16}))
                         return std::string("the conversion data are not JSON; give an object such as "
                                            "{\"af_status\":\"Non-organic\",\"media_source\":\"x\"}");
                       // Valid JSON such as [1] or 5 gets this far and is turned away here.
                       if (!data.is_object())
                         return std::string("the conversion data must be a JSON object, such as "
                                            "{\"af_status\":\"Organic\"}");
                       if (auto* sdk = platform::AttributionSdk::StandIn()) sdk->conversionData = value;
                       return std::string();
                     }});
  options.push_back({"--conversion-after",
                     "engine seconds after the attribution start at which the conversion data arrive "
                     "(negative: never; default 1)",
                     [](const std::string& value) {
                       double seconds = 0;
                       // ParseSeconds does not fit here because it refuses negative numbers, and
                       // -1 is a valid value that means the data never arrive.
                       auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
                       if (ec != std::errc{} || end != value.data() + value.size() || !std::isfinite(seconds))
                         return "--conversion-after expects a number of seconds, got '" + value + "'";
                       if (auto* sdk = platform::AttributionSdk::StandIn()) sdk->conversionDelaySeconds = seconds;
                       return std::string();
                     }});
  options.push_back({"--purchase-at",
                     "the desktop store announces a purchase at SECONDS "
                     "(SECONDS:PRODUCT:consumable|nonconsumable|subscription[,...])",
                     [](const std::string& value) {
                       std::vector<ScriptedPurchase> purchases;
                       std::string error;
                       if (!ParseScriptedPurchases(value, purchases, error)) return error;
                       Purchases() = std::move(purchases);
                       return std::string();
                     }});
  return options;
}

}  // namespace Tarvik::HyperCasual
