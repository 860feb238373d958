// Desktop stand-in of the device as the SDK sees it through the Java bridge: the current activity
// ("com.sandbash.player.GameActivity", static field "currentActivity") with its package manager (which
// apps are installed), its display metrics, and the screens it was asked to start ("android.content.Intent"
// objects). The installed apps and the screen come from DeviceOptions; tests set their own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::standins {

struct DeviceOptions {
  std::vector<std::string> installedPackages;  // answer getLaunchIntentForPackage with an intent
  // A 1080 x 2340 phone at 400 dpi (about 6.4 inches).
  int widthPixels = 1080;
  int heightPixels = 2340;
  float xdpi = 400;
  float ydpi = 400;
  bool displayMetricsReadable = true;  // false: reading the metrics fails
};

class DeviceStandIn {
 public:
  static constexpr std::string_view kActivityClass = "com.sandbash.player.GameActivity";
  static constexpr std::string_view kIntentClass = "android.content.Intent";

  static void Register();
  static void Configure(const DeviceOptions& options);  // takes effect at once
  static DeviceOptions Options();
  // Intent actions passed to startActivity, in order.
  static std::vector<std::string> StartedActivities();
  static void Reset();  // default options, nothing started
};

}  // namespace platform::standins
