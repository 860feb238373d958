// Device facts the SDK asks the platform for: the store the build is for, whether the device lacks the
// Google services, and Android system properties.
#pragma once

#include "platform/android/JavaValue.h"

#include <string>
#include <string_view>

namespace Tarvik::HyperCasual {

enum class Storefront { GooglePlayStore = 0, HuaweiAppGallery = 1 };

class AndroidUtils {
 public:
  static constexpr std::string_view kNativeUtilsClass = "com.tarvik.sdk.utils.NativeUtils";
  static constexpr std::string_view kSystemPropertiesClass = "android.os.SystemProperties";

  // HuaweiAppGallery when the application identifier ends with ".huawei".
  static Storefront GetCurrentStorefront();
  // The native utility plug-in's IsHmsOnly(), or the local parameter "FORCE_HMS" lower-cased equal to
  // "true". Computed at the first call and kept for the run.
  static bool IsHmsOnly();
  // An Android system property; empty when it cannot be read.
  static std::string GetProp(const std::string& key);
  // The native utility plug-in object (its static field "instance"); null without the plug-in.
  static platform::android::AndroidJavaObject NativeUtils();

  static void ResetForTests();  // forgets the cached answer
};

}  // namespace Tarvik::HyperCasual
