// Desktop stand-ins of the cross-promotion web views ("com.tarvik.crosspromotion.WebViewBanner",
// "WebViewInterstitial", "WebViewRewarded") and of the engine activity's package manager that the
// installed-app filter asks.
//
// A web view reads the host HTML file and the content file it is given; when either is missing it
// reports a failed show. Otherwise it reports the show after a short delay on the engine's clock, and
// the interstitial and rewarded views close themselves after `closeAfterSeconds` (the rewarded one
// granting the reward only when that was long enough to play its content, `rewardAfterSeconds`). The
// window draws what is on screen from Current(); headless runs report every step on the console, so the
// same run gives the same lines every time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::standins {

struct WebViewStandInOptions {
  double shownAfterSeconds = 0.2;   // engine real time from the show call to the "shown" report
  double closeAfterSeconds = 5;     // full-screen views close themselves then; < 0: they stay open
  double rewardAfterSeconds = 4;    // a rewarded view open this long grants the reward
  double clickAfterSeconds = -1;    // >= 0: the viewer clicks the creative then (one click)
  bool failShows = false;           // every show is reported as failed
  std::vector<std::string> installedApps;  // package names the simulated device has
};

// What a web view shows right now, for the window.
struct WebViewOnScreen {
  std::string kind;  // "banner", "interstitial", "rewarded"
  std::string adId;
  std::string hostPath;
  std::string contentPath;
  double openedAt = 0;  // engine real time
};

class WebViewStandIns {
 public:
  static constexpr std::string_view kBannerClass = "com.tarvik.crosspromotion.WebViewBanner";
  static constexpr std::string_view kInterstitialClass = "com.tarvik.crosspromotion.WebViewInterstitial";
  static constexpr std::string_view kRewardedClass = "com.tarvik.crosspromotion.WebViewRewarded";
  static constexpr std::string_view kActivityClass = "com.sandbash.engine.EngineActivity";
  static constexpr std::string_view kBannerReceiver = "core_CrossPromo_banners";
  static constexpr std::string_view kInterstitialReceiver = "core_CrossPromo_Interstitials";

  static void Register();
  static void Configure(WebViewStandInOptions options);
  static WebViewStandInOptions Options();
  static std::vector<WebViewOnScreen> Current();

  // The player's actions on what is on screen (the window's close button and clicks, tests).
  static bool Click(std::string_view adId);
  static bool Close(std::string_view adId);
  // "installed=a,b;close-after=3;click-after=1;fail" as the --ad-views play option takes it.
  static bool ParseOptions(std::string_view text, WebViewStandInOptions& options, std::string& error);
  // The content file a show call's display content ({"$asset_path_0$": "..."}) names; empty when none.
  static std::string ContentPath(const std::string& displayContent);
};

}  // namespace platform::standins
