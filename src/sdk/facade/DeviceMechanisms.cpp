/*
 * Answers two questions by asking Java objects: whether an app can be launched on this device, and
 * which country the device reports. The app check walks from the current activity to its package
 * manager, and a step that yields nothing ends it with false. The country goes from the native
 * plug-in through upper-casing into a table search, where a missing answer ends as an empty
 * string.
 */
#include "sdk/facade/DeviceMechanisms.h"

#include "platform/android/AndroidJavaClass.h"
#include "platform/android/JavaClassRegistry.h"
#include "platform/standins/Iso3166Table.h"
#include "sdk/facade/AndroidUtils.h"
#include "sdk/facade/AsciiText.h"

#include <algorithm>

namespace Tarvik::HyperCasual {

namespace jni = platform::android;

namespace {
constexpr const char* kActivityClass = "com.sandbash.player.GameActivity";
}

void WhitelistMechanism::OnDestroy() {
  // Clears the pointer only if it still names this object, so a newer holder is kept.
  if (instance == this) instance = nullptr;
}

bool WhitelistMechanism::HasApp(const std::string& package) {
  if (!jni::JavaClassRegistry::IsRegistered(kActivityClass)) return false;
  auto activity = jni::AndroidJavaClass(kActivityClass).GetStatic<jni::AndroidJavaObject>("currentActivity");
  if (!activity) return false;
  auto pm = activity.TryCall("getPackageManager").As<jni::AndroidJavaObject>();
  if (!pm || pm->IsNull()) return false;
  auto intent = pm->TryCall("getLaunchIntentForPackage", package).As<jni::AndroidJavaObject>();
  // No result and a null Java reference both count as not installed; null is Android's ordinary
  // answer for a package without a launchable activity.
  return intent && !intent->IsNull();
}

bool WhitelistMechanism::IsFbInstalled() const {
  return std::any_of(kFacebookPackages.begin(), kFacebookPackages.end(),
                     [](const char* p) { return HasApp(p); });
}

std::string DeviceRegionMechanism::Alpha3ToAlpha2(std::string_view alpha3) {
  const auto& table = platform::kIso3166Alpha3ToAlpha2;
  // The binary search needs the table sorted by ascending alpha3, and case matters, so callers
  // pass upper case.
  auto it = std::lower_bound(
      table.begin(), table.end(), alpha3,
      [](const platform::Iso3166Row& row, std::string_view key) { return row.alpha3 < key; });
  // The search stops at the first row not below the key, which may be another country; hence the
  // equality test.
  return it != table.end() && it->alpha3 == alpha3 ? std::string(it->alpha2) : std::string();
}

std::string DeviceRegionMechanism::GetDeviceLocalization() const {
  auto plugin = AndroidUtils::NativeUtils();
  if (!plugin) return {};
  return Alpha3ToAlpha2(AsciiUpper(plugin.TryCall("getISOCountry").As<std::string>().value_or("")));
}

}  // namespace Tarvik::HyperCasual
