// Desktop stand-in of the publisher's native utility plug-in ("com.tarvik.sdk.utils.NativeUtils", the
// plug-in object in its static field "instance"): getISOCountry() gives the device's three-letter country
// (from the process locale's country, or the one configured), IsHmsOnly() whether the device lacks the
// Google services (`--no-google-services`).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::standins {

struct NativeUtilsOptions {
  std::optional<std::string> isoCountry;  // the alpha-3 code to report; none: from the locale
  bool hmsOnly = false;
};

class NativeUtilsStandIn {
 public:
  static constexpr std::string_view kClassName = "com.tarvik.sdk.utils.NativeUtils";

  static void Register();
  static void Configure(const NativeUtilsOptions& options);
  static NativeUtilsOptions Options();
  // The alpha-3 code of a two-letter country ("AT" -> "AUT"); empty when it is none.
  static std::string Alpha3Of(std::string_view alpha2);
};

}  // namespace platform::standins
