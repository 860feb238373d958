#include "sdk/facade/SdkRegistration.h"

#include "engine/core/Application.h"
#include "engine/core/Console.h"
#include "engine/core/Runtime.h"
#include "engine/core/Task.h"
#include "framework/core/ServiceTypeRegistry.h"
#include "platform/android/JavaClassRegistry.h"
#include "platform/standins/AnalyticsStandIn.h"
#include "platform/standins/DeviceStandIn.h"
#include "platform/standins/NativeUtilsStandIn.h"
#include "platform/standins/RemoteConfigStandIn.h"
#include "platform/standins/SocialSdk.h"
#include "sdk/facade/FirebaseCrashlyticsService.h"
#include "sdk/facade/InAppPurchasesService.h"
#include "sdk/facade/QXSDK.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Tarvik::HyperCasual {

namespace {
constexpr const char* kDefaultRemoteConfigFile = "RemoteConfig/remote_config.json";

std::vector<BackgroundPeriod>& Script() {
  static std::vector<BackgroundPeriod> periods;
  return periods;
}

bool ParseSeconds(std::string_view text, double& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc{} && end == text.data() + text.size() && std::isfinite(out) && out >= 0;
}

engine::Task<void> PlayBackgroundScript(std::vector<BackgroundPeriod> periods) {
  double clock = 0;
  for (const auto& p : periods) {
    if (p.at > clock) co_await engine::WaitForSecondsRealtime{static_cast<float>(p.at - clock)};
    QXSDK::NotifyApplicationPause(true);
    if (p.duration > 0) co_await engine::WaitForSecondsRealtime{static_cast<float>(p.duration)};
    QXSDK::NotifyApplicationPause(false);
    clock = std::max(clock, p.at) + p.duration;
  }
}
}  // namespace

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
  if (!platform::android::JavaClassRegistry::IsRegistered(platform::standins::AnalyticsStandIn::kClassName))
    platform::standins::AnalyticsStandIn::Register();
}

bool ParseBackgroundPeriods(const std::string& text, std::vector<BackgroundPeriod>& periods,
                            std::string& error) {
  periods.clear();
  std::string_view rest = text;
  for (;;) {
    const auto comma = rest.find(',');
    const std::string_view part = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const auto colon = part.find(':');
    BackgroundPeriod p;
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
    if (comma == std::string_view::npos) break;
  }
  std::sort(periods.begin(), periods.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
  return true;
}

void SetBackgroundScript(std::vector<BackgroundPeriod> periods) { Script() = std::move(periods); }

void StartSdk() {
  // Without --remote-config the remote parameters come from the data folder's sample.
  auto remote = platform::standins::RemoteConfigStandIn::Options();
  if (remote.source.empty()) {
    remote.source = (engine::Application::streamingAssetsPath() / kDefaultRemoteConfigFile).string();
    platform::standins::RemoteConfigStandIn::Configure(remote);
  }
  QXSDK::StartQXSDK();
  if (!Script().empty() && engine::Runtime::Exists())
    engine::Runtime::Current().routines().Start(PlayBackgroundScript(Script()));
}

void StopSdk() {
  QXSDK::EndRun();
  SetBackgroundScript({});
  if (const auto held = platform::standins::AnalyticsStandIn::HeldCount())
    engine::Console::Info("Analytics: " + std::to_string(held) +
                          " events were never written: the analytics consent was not decided");
  platform::standins::AnalyticsStandIn::ResetConsent();
  platform::standins::RemoteConfigStandIn::Reset();
  // The simulated social SDK starts uninitialised again, as it would in a new process.
  platform::SocialSdk::Replace(nullptr);
}

std::vector<SdkPlayOption> SdkPlayOptions() {
  using platform::standins::NativeUtilsStandIn;
  using platform::standins::RemoteConfigStandIn;
  std::vector<SdkPlayOption> options;
  options.push_back({"--background-at",
                     "the application goes to the background at SECONDS for DURATION (engine seconds; "
                     "SECONDS:DURATION[,...])",
                     [](const std::string& value) {
                       std::vector<BackgroundPeriod> periods;
                       std::string error;
                       if (!ParseBackgroundPeriods(value, periods, error)) return error;
                       SetBackgroundScript(std::move(periods));
                       return std::string();
                     }});
  options.push_back({"--remote-config", "the remote parameters: a JSON file or an http(s) address",
                     [](const std::string& value) {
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
  return options;
}

}  // namespace Tarvik::HyperCasual
