// Show and hide of the three web-view ad kinds: the calls into the native web views.
#include "framework/core/Log.h"
#include "framework/crosspromo/Banner.h"
#include "framework/crosspromo/Interstitial.h"
#include "framework/crosspromo/Rewarded.h"
#include "framework/crosspromo/RewardedController.h"
#include "platform/android/AndroidJavaClass.h"

namespace Norvel::CrossPromo {

using platform::android::AndroidJavaClass;

// Only starts the show. Shown or ShowFailed follows when the native event comes back through the
// controller with this identifier.
void Banner::Show() {
  if (!CanBeUsed()) return;
  const std::string content = DisplayContent();
  Log::Info("[CP] Show banner with id " + identifier() + ".\nHost asset " + localHostAssetUrl() + "\nContents:" +
            content);
  AndroidJavaClass(std::string(kJavaClass)).CallStatic("ShowBanner", identifier(), localHostAssetUrl(), content);
}

// Does not mark the banner destroyed, so Show works again afterwards.
void Banner::Hide() {
  Log::Info("[CP] Hide banner");
  AndroidJavaClass(std::string(kJavaClass)).CallStatic("HideBanner");
  Hidden.Invoke();
}

void Banner::Destroy() {
  // Marked before the native call, so Show is refused from here on.
  MarkDestroyed();
  AndroidJavaClass(std::string(kJavaClass)).CallStatic("UnloadBanner");
}

void Interstitial::Show() {
  if (!CanBeUsed()) return;
  const std::string content = DisplayContent();
  Log::Info("[CP] Show interstitial with id " + identifier() + ".\nHost asset " + localHostAssetUrl() +
            "\nContents:" + content);
  AndroidJavaClass(std::string(kJavaClass))
      .CallStatic("ShowInterstitial", identifier(), localHostAssetUrl(), content);
}

void Interstitial::Hide() {
  // Handlers run before the ad is marked, so they still see it as not destroyed.
  Hidden.Invoke();
  MarkDestroyed();
}

void Rewarded::Show() {
  if (!CanBeUsed()) return;
  const std::string content = DisplayContent();
  Log::Info("[CP] Show rewarded with id " + identifier() + ".\nHost asset " + localHostAssetUrl() + "\nContents:" +
            content);
  // Unlike the other kinds, this call passes a listener along; its events arrive in
  // RewardedController::HandleAdEvent.
  AndroidJavaClass(std::string(kJavaClass))
      .CallStatic("ShowRewarded", identifier(), localHostAssetUrl(), content, MakeRewardedAndroidListener());
}

void Rewarded::HideWithResult(bool grantReward) {
  // The ad is marked and the result stored before any handler runs, so handlers see the final
  // state. HiddenWithResult comes before Hidden, so the reward is known first.
  MarkDestroyed();
  grantReward_ = grantReward;
  HiddenWithResult.Invoke(grantReward);
  Hidden.Invoke();
}

}  // namespace Norvel::CrossPromo
