// The device's culture and region, read from the platform locale ("java.util.Locale") once when the
// application loads. The metadata service localizes its addresses by the culture's language; the ad-server
// connector sends the region and language codes.
#pragma once

#include "framework/privacy/CultureInfo.h"

namespace Norvel::Metadata {

class SystemLocaleProvider {
 public:
  static constexpr std::string_view kLocaleJavaClass = "java.util.Locale";

  // The device culture; the invariant culture before the load-time read. Readable from any thread.
  static Metadata::CultureInfo CultureInfo();
  static void SetCultureInfo(const Metadata::CultureInfo& culture);
  // The device region; the process's current region before the load-time read.
  static Metadata::RegionInfo RegionInfo();
  static void SetRegionInfo(const Metadata::RegionInfo& region);

  // The load-time read (an application start-up hook). A language that names no culture ends it with an
  // error line; what was set before stays.
  static void Initialize();
  // Back to the values before the load-time read (tests).
  static void ResetForTests();
};

}  // namespace Norvel::Metadata
