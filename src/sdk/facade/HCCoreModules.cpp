/*
 * Holds a fixed table of names and version texts and looks entries up by name. The table mixes SDK
 * modules with three facts about the application itself, its version, product name and identifier,
 * so one lookup serves both.
 */
#include "sdk/facade/HCCoreModules.h"

namespace Tarvik::HyperCasual {

const std::vector<std::pair<std::string, std::string>>& HCCoreModules::Modules() {
  // Built on the first call and shared afterwards, so the returned reference stays valid between
  // calls. A vector of pairs keeps the written order for callers that list the entries.
  static const std::vector<std::pair<std::string, std::string>> modules = {
      {"norvel_core", "3.12.0.412/beta"},
      {"norvel_filtered_logger", "2.4.1.133/beta"},
      {"norvel_utilities", "3.12.0.412/beta"},
      {"norvel_config", "3.12.0.412/beta"},
      {"norvel_privacy", "2.9.3.207/beta"},
      {"norvel_privacy_popup", "1.6.0.88/beta"},
      {"norvel_advertisements", "1.8.2.61/beta"},
      {"norvel_metadata", "1.3.0.45/beta"},
      {"norvel_assets", "2.7.1.190/beta"},
      {"norvel_asset_cache", "2.7.1.190/beta"},
      {"norvel_cross_promo", "4.2.0.356/beta"},
      {"norvel_cross_promo_vopa", "4.2.0.356/beta"},
      {"norvel_native_bridge", "1.11.4.97/beta"},
      {"norvel_native_crashlytics", "1.2.0.30/beta"},
      {"norvel_native_messaging", "1.2.0.30/beta"},
      {"norvel_serializer", "2.0.3.71/beta"},
      {"norvel_tessel_host", "1.5.0.52/beta"},
      {"norvel_states", "1.9.0.80/beta"},
      {"norvel_data", "2.3.2.102/beta"},
      {"norvel_localization", "1.7.1.66/beta"},
      {"qxsdk_core", "1.33.1.905/beta"},
      {"qxsdk_remote_config", "1.33.1.905/beta"},
      {"qxsdk_analytics", "1.33.1.905/beta"},
      {"qxsdk_attribution", "1.33.1.905/beta"},
      {"qxsdk_ads_applovin", "1.33.1.905/beta"},
      {"qxsdk_ads_huawei", "1.33.1.905/beta"},
      {"qxsdk_tester_gui", "1.33.1.905/beta"},
      {"Bundle Version", "0.1.13"},
      {"Product Name", "Sandbash Rally"},
      {"Application Identifier", "com.sandbash.rally"},
  };
  return modules;
}

std::string HCCoreModules::Get(const std::string& key) {
  for (const auto& [k, v] : Modules())
    if (k == key) return v;
  // An unknown name gives an empty string, not an error.
  return {};
}

}  // namespace Tarvik::HyperCasual
