/*
 * Keeps one process-wide culture and region behind a mutex and fills them from Java's default
 * locale. Initialize stores through the same setters as other callers, and the getters give a
 * fallback while a value is unset, so reading before it has run is allowed.
 */
#include "framework/privacy/SystemLocaleProvider.h"

#include "framework/core/Log.h"
#include "platform/android/AndroidJavaClass.h"

#include <mutex>
#include <optional>

namespace Norvel::Metadata {

namespace {

// std::mutex is not recursive: a method that holds it must not call another accessor of the
// provider.
struct LocaleState {
  std::mutex mutex;
  std::optional<Metadata::CultureInfo> culture;  // unset: the invariant culture
  std::optional<Metadata::RegionInfo> region;    // unset: the current region
};
LocaleState& State() {
  static LocaleState state;
  return state;
}

}  // namespace

Metadata::CultureInfo SystemLocaleProvider::CultureInfo() {
  std::lock_guard lock(State().mutex);
  return State().culture ? *State().culture : Metadata::CultureInfo::InvariantCulture();
}

void SystemLocaleProvider::SetCultureInfo(const Metadata::CultureInfo& culture) {
  std::lock_guard lock(State().mutex);
  State().culture = culture;
}

Metadata::RegionInfo SystemLocaleProvider::RegionInfo() {
  {
    // The inner block releases the lock before the fallback is fetched, so only the stored value
    // is read under it.
    std::lock_guard lock(State().mutex);
    if (State().region) return *State().region;
  }
  return Metadata::RegionInfo::CurrentRegion();
}

void SystemLocaleProvider::SetRegionInfo(const Metadata::RegionInfo& region) {
  std::lock_guard lock(State().mutex);
  State().region = region;
}

void SystemLocaleProvider::ResetForTests() {
  std::lock_guard lock(State().mutex);
  State().culture.reset();
  State().region.reset();
}

void SystemLocaleProvider::Initialize() {
  namespace android = platform::android;
  const android::AndroidJavaClass localeClass{std::string(kLocaleJavaClass)};
  const android::JavaObject locale = localeClass.CallStatic<android::JavaObject>("getDefault");
  if (locale.IsNull()) {
    SetCultureInfo(Metadata::CultureInfo::CurrentCulture());
    SetRegionInfo(Metadata::RegionInfo::CurrentRegion());
    return;
  }

  // The region is stored before the culture is tried, so an unsupported language still leaves the
  // new region in place.
  const std::string country = locale.Call<std::string>("getCountry");
  auto region = Metadata::RegionInfo::TryCreate(country);
  SetRegionInfo(region ? *region : Metadata::RegionInfo::CurrentRegion());

  const std::string language = locale.Call<std::string>("getLanguage");
  // Language de with country AT tries de-AT first, then plain de.
  auto culture = Metadata::CultureInfo::TryCreate(language + "-" + country);
  if (!culture) culture = Metadata::CultureInfo::TryCreate(language);
  if (!culture) {
    Log::ErrorFormat("SystemLocaleProvider: culture '{0}' is not supported; the device culture stays '{1}'.",
                     language, CultureInfo().Name());
    return;
  }
  SetCultureInfo(*culture);
}

}  // namespace Norvel::Metadata
