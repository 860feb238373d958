/*
 * Answers questions about the device and the build from the application identifier, from Java
 * classes and from a local parameter. Each Java lookup first asks the registry whether the class
 * is there, so a missing class gives a null object or an empty text. Only the IsHmsOnly answer is
 * cached.
 */
#include "sdk/facade/AndroidUtils.h"

#include "engine/core/Application.h"
#include "platform/android/AndroidJavaClass.h"
#include "platform/android/JavaClassRegistry.h"
#include "sdk/facade/QXSDK.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace Tarvik::HyperCasual {

namespace jni = platform::android;

namespace {
std::optional<bool>& CachedHmsOnly() {
  static std::optional<bool> value;
  return value;
}
std::string Lower(std::string s) {
  // Going through unsigned char matters: std::tolower is undefined for negative char values.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
}  // namespace

Storefront AndroidUtils::GetCurrentStorefront() {
  constexpr std::string_view kHuaweiSuffix = ".huawei";
  const std::string id = engine::Application::identifier();
  // The length test comes first because the subtraction is unsigned and would wrap around for an
  // identifier shorter than the suffix. The comparison is case-sensitive.
  const bool huawei = id.size() >= kHuaweiSuffix.size() &&
                      id.compare(id.size() - kHuaweiSuffix.size(), kHuaweiSuffix.size(), kHuaweiSuffix) == 0;
  return huawei ? Storefront::HuaweiAppGallery : Storefront::GooglePlayStore;
}

jni::AndroidJavaObject AndroidUtils::NativeUtils() {
  if (!jni::JavaClassRegistry::IsRegistered(kNativeUtilsClass)) return {};
  return jni::AndroidJavaClass(std::string(kNativeUtilsClass)).GetStatic<jni::AndroidJavaObject>("instance");
}

bool AndroidUtils::IsHmsOnly() {
  constexpr const char* kForceHms = "FORCE_HMS";
  auto& cached = CachedHmsOnly();
  if (cached) return *cached;
  bool hmsOnly = false;
  // A missing plug-in or a result that is not a bool counts as false, which lets the local
  // parameter decide. The parameter can only turn the answer to true, not overrule a true from the
  // plug-in.
  if (auto plugin = NativeUtils()) hmsOnly = plugin.TryCall("IsHmsOnly").As<bool>().value_or(false);
  if (!hmsOnly) hmsOnly = Lower(QXSDK::GetLocalParameter(kForceHms)) == "true";
  if (QXSDK::instance) cached = hmsOnly;  // before the start-up the local parameter is not read yet
  return hmsOnly;
}

std::string AndroidUtils::GetProp(const std::string& key) {
  if (!jni::JavaClassRegistry::IsRegistered(kSystemPropertiesClass)) return {};
  return jni::AndroidJavaClass(std::string(kSystemPropertiesClass))
      .TryCallStatic("get", key)
      .As<std::string>()
      .value_or("");
}

void AndroidUtils::ResetForTests() { CachedHmsOnly().reset(); }

}  // namespace Tarvik::HyperCasual
