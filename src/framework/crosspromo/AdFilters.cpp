/*
 * Looks up a launch intent for the promoted app through the running activity's package manager,
 * and withholds the creative only when one comes back.
 */
#include "framework/crosspromo/AdFilters.h"

#include "platform/android/AndroidJavaClass.h"

namespace Norvel::CrossPromo {

using platform::android::AndroidJavaClass;
using platform::android::AndroidJavaObject;

bool LocalAdFilter::CanShowAd(const AdFilterArgs& args) {
  const AndroidJavaClass activityClass{std::string(kActivityClass)};
  if (!activityClass.IsAvailable()) return true;
  const auto activity = activityClass.GetStaticField(kCurrentActivityField).As<AndroidJavaObject>();
  if (!activity || activity->IsNull()) return true;
  const auto packageManager = activity->TryCall("getPackageManager").As<AndroidJavaObject>();
  if (!packageManager || packageManager->IsNull()) return true;
  const auto intent = packageManager->TryCall("getLaunchIntentForPackage", args.bundleId);
  // A null intent also lets the creative through, so an installed app that has nothing to launch
  // does not block it.
  if (!intent.ok()) return true;
  const auto launch = intent.As<AndroidJavaObject>();
  return !launch || launch->IsNull();
}

}  // namespace Norvel::CrossPromo
