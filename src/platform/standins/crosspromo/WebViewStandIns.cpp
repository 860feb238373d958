/*
 * Plays the Java side of the cross-promotion views on the desktop: Register() gives the bridge
 * classes whose static calls open, hide or unload simulated views. A show call stores an entry in
 * one shared state and checks the creative's files; a delayed step then marks it shown or failed
 * and reports back. Banners and interstitials answer through messages to named receivers, a
 * rewarded view through the listener it was given. One mutex guards the state and is released
 * before a message, a listener call or a delayed step, since these may come back into the code
 * here.
 */
#include "platform/standins/crosspromo/WebViewStandIns.h"

#include "engine/core/Console.h"
#include "engine/core/Json.h"
#include "engine/core/Runtime.h"
#include "engine/core/Task.h"
#include "engine/core/Time.h"
#include "platform/android/JavaBridge.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace platform::standins {

using android::AndroidJavaObject;
using android::JavaClassDef;
using android::JavaClassRegistry;

namespace {

// An entry exists from the show call on, but counts as on screen once the delayed step sets
// `shown`. `closed` marks a full-screen view whose hidden report is under way, so a second close
// does nothing.
struct View {
  WebViewOnScreen screen;
  AndroidJavaObject listener;  // rewarded only
  bool shown = false;
  bool closed = false;
};

struct State {
  std::mutex mutex;
  WebViewStandInOptions options;
  std::map<std::string, View> views;  // by ad id
  std::string bannerId;               // the banner slot's current banner
  bool bannerVisible = false;
};

State& S() {
  static State state;
  return state;
}

// Without a runtime the time stands at 0, so a view's open time also comes out as 0 seconds and
// the default threshold of 4 grants no reward.
double Now() { return engine::Runtime::Exists() ? engine::Time::realtimeSinceStartup() : 0.0; }

void Say(const std::string& line) { engine::Console::Info("WebView: " + line); }

// Runs `step` after `seconds` of engine real time (at once without a runtime).
void After(double seconds, std::function<void()> step) {
  // The step runs inside the caller here, together with the steps it schedules in turn, so a
  // caller must not hold the state's mutex.
  if (!engine::Runtime::Exists()) {
    step();
    return;
  }
  // The delay and the function are parameters because a coroutine copies those into its frame;
  // captures would stay in the lambda object, which is gone by the time the wait ends.
  auto later = [](double s, std::function<void()> fn) -> engine::Task<void> {
    co_await engine::WaitForSecondsRealtime{static_cast<float>(s)};
    fn();
  };
  auto start = [later, seconds, step = std::move(step)]() mutable {
    engine::Runtime::Current().routines().Start(later(seconds, std::move(step)));
  };
  if (engine::MainThreadQueue::IsMainThread())
    start();
  else
    engine::MainThreadQueue::Post(std::move(start));
}

// Why the creative cannot be shown, or empty when both files are there.
std::string CheckFiles(const std::string& host, const std::string& content) {
  // Passing the error code makes a failing lookup return false instead of throwing, so such a path
  // counts as missing; a directory does too.
  std::error_code ec;
  if (host.empty() || !std::filesystem::is_regular_file(host, ec)) return "host file '" + host + "' is missing";
  if (content.empty() || !std::filesystem::is_regular_file(content, ec))
    return "content file '" + content + "' is missing";
  return {};
}

void Report(std::string_view kind, const std::string& id, const std::string& event, const std::string& data) {
  // The listener is copied under the lock and called after it, because its handler may open or
  // close a view and would otherwise block on the same mutex. The entry must still be in the map
  // at this point, or a rewarded view's event goes nowhere; that is why callers erase it after
  // reporting.
  AndroidJavaObject listener;
  {
    std::lock_guard lock(S().mutex);
    auto it = S().views.find(id);
    if (it != S().views.end()) listener = it->second.listener;
  }
  if (kind == "banner") {
    // `at` throws for an event without a message, so a new event needs a row here first. There is
    // none for `hidden`, so Close() has to go on refusing banners.
    static const std::map<std::string, std::string> kMessages = {{"shown", "OnBannerShown"},
                                                                 {"failed", "OnBannerFailedToShow"},
                                                                 {"click", "OnBannerClicked"},
                                                                 {"override", "OnBannerOverriden"},
                                                                 {"unloaded", "OnBannerUnloaded"}};
    android::SendMessage(std::string(WebViewStandIns::kBannerReceiver), kMessages.at(event), id);
  } else if (kind == "interstitial") {
    static const std::map<std::string, std::string> kMessages = {
        {"shown", "OnAdShown"}, {"failed", "OnAdFailedToShow"}, {"click", "OnAdClicked"}, {"hidden", "OnAdHidden"}};
    android::SendMessage(std::string(WebViewStandIns::kInterstitialReceiver), kMessages.at(event), id);
  } else if (!listener.IsNull()) {
    // The listener gets no failed event: a failed show arrives as `shown` with "false", a
    // successful one as `shown` with "true".
    const std::string eventId = event == "failed" ? "shown" : event;
    listener.TryCall("OnAdEventReceived", id, eventId, event == "failed" ? std::string("false") : data);
  }
}

void CloseView(const std::string& id, bool byViewer) {
  std::string kind;
  bool grant = false;
  {
    std::lock_guard lock(S().mutex);
    auto it = S().views.find(id);
    // After a viewer's close at 3 s the entry is gone, so the timer's close at 5 s ends here and
    // `hidden` is reported once.
    if (it == S().views.end() || it->second.closed || !it->second.shown) return;
    it->second.closed = true;
    kind = it->second.screen.kind;
    // With the default threshold of 4 s, the timer's close at 5 s grants the reward and a viewer's
    // close at 3 s does not. The threshold is read now, not at the show, so a Configure() in
    // between counts. Interstitials compute it too, but their message carries no data.
    grant = Now() - it->second.screen.openedAt >= S().options.rewardAfterSeconds;
  }
  Say(kind + " " + id + (byViewer ? " closed by the viewer" : " closed") +
      (kind == "rewarded" ? (grant ? " after its content played: reward granted" : " early: no reward") : ""));
  Report(kind, id, "hidden", grant ? "true" : "false");
  std::lock_guard lock(S().mutex);
  S().views.erase(id);
}

void OpenFullScreen(const std::string& kind, const std::string& id, const std::string& host,
                    const std::string& displayContent, AndroidJavaObject listener) {
  const std::string content = WebViewStandIns::ContentPath(displayContent);
  WebViewStandInOptions options;
  {
    std::lock_guard lock(S().mutex);
    // This show keeps the options of its call: a later Configure() changes neither its delay nor
    // its click and close timers.
    options = S().options;
    View view;
    // The open time is provisional; the delayed step sets it again, so the wait before the show
    // does not count towards the reward.
    view.screen = {kind, id, host, content, Now()};
    view.listener = std::move(listener);
    S().views[id] = std::move(view);
  }
  std::string problem = options.failShows ? std::string("shows fail (--ad-views fail)") : CheckFiles(host, content);
  After(options.shownAfterSeconds, [kind, id, problem, options] {
    if (!problem.empty()) {
      Say(kind + " " + id + " failed to show: " + problem);
      Report(kind, id, "failed", {});
      std::lock_guard lock(S().mutex);
      S().views.erase(id);
      return;
    }
    {
      std::lock_guard lock(S().mutex);
      auto it = S().views.find(id);
      if (it == S().views.end()) return;
      it->second.shown = true;
      it->second.screen.openedAt = Now();
    }
    Say(kind + " " + id + " shown full screen");
    Report(kind, id, "shown", "true");
    // Both timers start at the show. With click-after 1 and close-after 5 the click comes first;
    // with click-after 7 the entry is gone by then and Click() returns false.
    if (options.clickAfterSeconds >= 0)
      After(options.clickAfterSeconds, [id] { WebViewStandIns::Click(id); });
    if (options.closeAfterSeconds >= 0) After(options.closeAfterSeconds, [id] { CloseView(id, false); });
  });
}

void ShowBanner(const std::string& id, const std::string& host, const std::string& displayContent) {
  const std::string content = WebViewStandIns::ContentPath(displayContent);
  std::string replaced;
  WebViewStandInOptions options;
  {
    std::lock_guard lock(S().mutex);
    options = S().options;
    // Another banner in the slot gives way: its entry goes now and its override message follows
    // once the lock is released. Showing the same id again replaces the entry without that
    // message.
    if (!S().bannerId.empty() && S().bannerId != id) {
      replaced = S().bannerId;
      S().views.erase(replaced);
    }
    View view;
    view.screen = {"banner", id, host, content, Now()};
    S().views[id] = std::move(view);
    S().bannerId = id;
  }
  if (!replaced.empty()) {
    Say("banner " + replaced + " replaced by " + id);
    Report("banner", replaced, "override", {});
  }
  const std::string problem = options.failShows ? std::string("shows fail (--ad-views fail)") : CheckFiles(host, content);
  After(options.shownAfterSeconds, [id, problem, options] {
    {
      std::lock_guard lock(S().mutex);
      // The slot may have changed during the delay. If B replaces A after 0.1 s of a 0.2 s wait,
      // A's step finds B here and ends without a shown or failed message.
      if (S().bannerId != id) return;
    }
    if (!problem.empty()) {
      Say("banner " + id + " failed to show: " + problem);
      Report("banner", id, "failed", {});
      return;
    }
    {
      std::lock_guard lock(S().mutex);
      S().bannerVisible = true;
      if (auto it = S().views.find(id); it != S().views.end()) it->second.shown = true;
    }
    Say("banner " + id + " shown in the bottom strip");
    Report("banner", id, "shown", "true");
    if (options.clickAfterSeconds >= 0)
      After(options.clickAfterSeconds, [id] { WebViewStandIns::Click(id); });
  });
}

void HideBanner() {
  // The banner keeps its slot and its entry; with `shown` off, Current() leaves it out and Click()
  // refuses it. No message is sent.
  std::lock_guard lock(S().mutex);
  S().bannerVisible = false;
  if (auto it = S().views.find(S().bannerId); it != S().views.end()) it->second.shown = false;
}

void UnloadBanner() {
  std::string id;
  {
    std::lock_guard lock(S().mutex);
    id = S().bannerId;
    S().views.erase(id);
    S().bannerId.clear();
    S().bannerVisible = false;
  }
  if (id.empty()) return;
  Say("banner " + id + " unloaded");
  Report("banner", id, "unloaded", {});
}

// The device's package manager: a launch intent for each installed package.
class PackageManagerStandIn final : public android::JavaInstance {
 public:
  PackageManagerStandIn() : JavaInstance("android.content.pm.PackageManager") {
    AddMethod("getLaunchIntentForPackage", [](std::string package) -> AndroidJavaObject {
      // The list is read at each call, so a Configure() also applies to objects already handed
      // out. A package that is not listed gives a null object, as on Android.
      std::lock_guard lock(S().mutex);
      for (const auto& p : S().options.installedApps)
        if (p == package) return AndroidJavaObject(std::make_shared<android::JavaInstance>("android.content.Intent"));
      return AndroidJavaObject();
    });
  }
};

class ActivityStandIn final : public android::JavaInstance {
 public:
  ActivityStandIn() : JavaInstance(std::string(WebViewStandIns::kActivityClass)) {
    AddMethod("getPackageManager", [] { return AndroidJavaObject(std::make_shared<PackageManagerStandIn>()); });
  }
};

}  // namespace

void WebViewStandIns::Register() {
  JavaClassDef banner;
  banner.Static("ShowBanner", [](std::string id, std::string host, std::string content) { ShowBanner(id, host, content); })
      .Static("HideBanner", [] { HideBanner(); })
      .Static("UnloadBanner", [] { UnloadBanner(); });
  JavaClassRegistry::Register(std::string(kBannerClass), std::move(banner));

  JavaClassDef interstitial;
  interstitial.Static("ShowInterstitial", [](std::string id, std::string host, std::string content) {
    OpenFullScreen("interstitial", id, host, content, {});
  });
  JavaClassRegistry::Register(std::string(kInterstitialClass), std::move(interstitial));

  JavaClassDef rewarded;
  rewarded.Static("ShowRewarded", [](std::string id, std::string host, std::string content, AndroidJavaObject listener) {
    OpenFullScreen("rewarded", id, host, content, std::move(listener));
  });
  JavaClassRegistry::Register(std::string(kRewardedClass), std::move(rewarded));

  JavaClassDef activity;
  activity.StaticField("currentActivity", AndroidJavaObject(std::make_shared<ActivityStandIn>()));
  JavaClassRegistry::Register(std::string(kActivityClass), std::move(activity));
}

void WebViewStandIns::Configure(WebViewStandInOptions options) {
  std::lock_guard lock(S().mutex);
  S().options = std::move(options);
}

WebViewStandInOptions WebViewStandIns::Options() {
  std::lock_guard lock(S().mutex);
  return S().options;
}

std::vector<WebViewOnScreen> WebViewStandIns::Current() {
  std::lock_guard lock(S().mutex);
  std::vector<WebViewOnScreen> out;
  // Views waiting for their delay and views whose hidden report is running are left out. The map
  // orders the rest by ad id, not by opening time.
  for (const auto& [id, view] : S().views)
    if (view.shown && !view.closed) out.push_back(view.screen);
  return out;
}

bool WebViewStandIns::Click(std::string_view adId) {
  std::string kind;
  const std::string id(adId);
  {
    std::lock_guard lock(S().mutex);
    auto it = S().views.find(id);
    if (it == S().views.end() || !it->second.shown) return false;
    kind = it->second.screen.kind;
  }
  Say(kind + " " + id + " clicked");
  Report(kind, id, "click", {});
  return true;
}

bool WebViewStandIns::Close(std::string_view adId) {
  const std::string id(adId);
  {
    std::lock_guard lock(S().mutex);
    auto it = S().views.find(id);
    // Banners have no close action; they leave through UnloadBanner() or a replacement.
    if (it == S().views.end() || it->second.screen.kind == "banner") return false;
  }
  CloseView(id, true);
  return true;
}

std::string WebViewStandIns::ContentPath(const std::string& displayContent) {
  nlohmann::json j;
  std::string error;
  if (!engine::json::Parse(displayContent, j, error, "the display content", {1u << 20, 16}) || !j.is_object())
    return {};
  auto it = j.find("$asset_path_0$");
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Settings are written as they are read, so after a failure `options` may be partly changed:
// "close-after=3;foo" returns false with closeAfterSeconds already 3. Settings not named keep
// their values, and a repeated one takes the last.
bool WebViewStandIns::ParseOptions(std::string_view text, WebViewStandInOptions& options, std::string& error) {
  std::stringstream in{std::string(text)};
  std::string item;
  while (std::getline(in, item, ';')) {
    if (item.empty()) continue;
    const auto eq = item.find('=');
    const std::string key = item.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : item.substr(eq + 1);
    auto number = [&](double& out) {
      try {
        std::size_t used = 0;
        out = std::stod(value, &used);
        // "3s" is refused because stod uses 1 of its 2 characters; the negated comparison also
        // refuses NaN. Negative numbers pass, as they switch the click and close timers off.
        if (used != value.size() || !(out < 1e6)) throw std::invalid_argument(value);
        return true;
      } catch (...) {
        error = "--ad-views: " + key + " needs a number of seconds below 1000000, not '" + value + "'";
        return false;
      }
    };
    if (key == "installed") {
      options.installedApps.clear();
      std::stringstream apps(value);
      std::string app;
      while (std::getline(apps, app, ','))
        if (!app.empty()) options.installedApps.push_back(app);
    } else if (key == "close-after") {
      if (!number(options.closeAfterSeconds)) return false;
    } else if (key == "reward-after") {
      if (!number(options.rewardAfterSeconds)) return false;
    } else if (key == "click-after") {
      if (!number(options.clickAfterSeconds)) return false;
    } else if (key == "shown-after") {
      if (!number(options.shownAfterSeconds)) return false;
    } else if (key == "fail" && value.empty()) {
      options.failShows = true;
    } else {
      error = "--ad-views: unknown setting '" + key +
              "' (use installed=a,b; close-after=S; reward-after=S; click-after=S; shown-after=S; fail)";
      return false;
    }
  }
  return true;
}

}  // namespace platform::standins
