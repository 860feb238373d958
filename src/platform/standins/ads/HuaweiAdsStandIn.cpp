/*
 * Plays a Huawei ads plug-in behind a registered Java class. Register puts a fresh Plugin in one
 * global slot and adds methods that hold it weakly, so registering again retires the previous one.
 * Loads and shows change the Plugin's flags under its mutex and schedule their callbacks through
 * Send, which checks at the due time that the instance is still current and, for most stages of a
 * full-screen ad, that the same ad is still open. Close and Click act on the current instance and
 * deliver their messages directly.
 */
#include "platform/standins/ads/HuaweiAdsStandIn.h"

#include "engine/core/Console.h"
#include "engine/core/Time.h"
#include "platform/android/JavaClassRegistry.h"
#include "platform/android/JavaInstance.h"
#include "platform/android/MessageReceiver.h"
#include "platform/standins/Later.h"

#include <memory>
#include <mutex>
#include <optional>
#include <random>

namespace platform::standins {

namespace jni = platform::android;

namespace {

// One plug-in instance. Calls may come from any thread; the answers run on the main thread.
struct Plugin {
  // Guards the fields below except options, which are filled in before the instance is published
  // and only read afterwards.
  std::mutex mutex;
  MediationStandInOptions options;
  std::mt19937 random;
  std::vector<std::string> setup;
  // Goes from empty to loading, then to loaded or back to empty. Showing a full-screen ad empties
  // its unit again, whereas the banner stays loaded when hidden.
  struct Unit {
    bool loading = false;
    bool loaded = false;
  };
  Unit interstitial, rewarded, banner;
  bool bannerVisible = false;
  double bannerShownAt = 0;
  // Shared by both full-screen kinds, so an open interstitial also blocks a rewarded video.
  std::optional<MediationOnScreen> showing;
  bool showingRewarded = false;  // the rewarded video reached its end
  // Tells one show from the next: if show 1 is closed and show 2 opened, the callbacks still
  // queued for show 1 find id 2 and stay silent.
  std::uint64_t showId = 0;
};

std::shared_ptr<Plugin>& Current() {
  static std::shared_ptr<Plugin> plugin;
  return plugin;
}
std::mutex& CurrentMutex() {
  static std::mutex m;
  return m;
}
// Returns an owning copy, so the caller's instance lives on even if Register replaces it after the
// lock is released. Null before the first Register.
std::shared_ptr<Plugin> Get() {
  std::lock_guard lock(CurrentMutex());
  return Current();
}

void Report(const std::string& line) { engine::Console::Info("[huawei ads] " + line); }

// The callback after `seconds` of engine time, when the instance is still the registered one.
void Send(const std::shared_ptr<Plugin>& plugin, double seconds, std::string method,
          std::function<bool(Plugin&)> before = {}) {
  std::weak_ptr<Plugin> weak = plugin;
  RunLater(seconds, [weak, method = std::move(method), before = std::move(before)] {
    auto p = weak.lock();
    // The lock fails once the instance is destroyed; the comparison also stops one that was
    // replaced but is still held somewhere.
    if (!p || p != Get()) return;
    // The hook runs with the plug-in's mutex held, so it must not lock it again; returning false
    // cancels the message. The lock ends with this block, which lets the receiver call the plug-in
    // from its handler.
    if (before) {
      std::lock_guard lock(p->mutex);
      if (!before(*p)) return;
    }
    jni::DeliverMessage(HuaweiAdsStandIn::kCallbackObjectName, method, "");
  });
}

// The unit is passed as a pointer to member, so the delayed hook can find the same unit in the
// instance it is given instead of holding a reference into one that may be gone.
void Load(const std::shared_ptr<Plugin>& p, Plugin::Unit Plugin::*unit, const std::string& name,
          const std::string& succeeded, const std::string& failed, double rate) {
  bool fills = false;
  {
    std::lock_guard lock(p->mutex);
    auto& u = (*p).*unit;
    // A repeated request gets no callback of its own and draws no random number.
    if (u.loading || u.loaded) return;
    u.loading = true;
    // The draw lies from 0 up to but not including 1, so a rate of 1 fills each time and a rate of
    // 0 never does.
    fills = std::uniform_real_distribution<double>(0, 1)(p->random) < rate;
  }
  Report(name + " load requested");
  Send(p, p->options.loadSeconds, fills ? succeeded : failed, [unit, fills](Plugin& q) {
    auto& u = q.*unit;
    u.loading = false;
    u.loaded = fills;
    return true;
  });
}

// The delays all count from this call. With displaySeconds 0.1, videoSeconds 5 and
// closeAfterSeconds 6, a rewarded video is opened at 0.1, finished and rewarded at 5 and closed at
// 6.
void ShowFullScreen(const std::shared_ptr<Plugin>& p, bool rewarded) {
  const std::string kind = rewarded ? "rewarded" : "interstitial";
  const std::string prefix = rewarded ? "OnVideo" : "OnInterstitial";
  std::uint64_t id = 0;
  {
    std::lock_guard lock(p->mutex);
    auto& u = rewarded ? p->rewarded : p->interstitial;
    if (!u.loaded || p->showing) {
      Report(kind + " cannot be shown: " + (p->showing ? "another ad is on screen" : "none loaded"));
      Send(p, p->options.displaySeconds, prefix + "Failed");
      return;
    }
    // The ad is used up by showing it, so the next show needs a new load.
    u.loaded = false;
    const double now = engine::Time::realtimeSinceStartup();
    // The last two values are the opening time and the end of the countdown: shown at 20 with a 5
    // second video, it ends at 25.
    p->showing = MediationOnScreen{kind, "", "", "Huawei Ads", now, now + p->options.videoSeconds};
    p->showingRewarded = false;
    id = ++p->showId;
  }
  Report(kind + " drawn full screen, countdown then the close button");
  // Reads the state without locking because Send already holds the mutex when it calls this.
  auto same = [id](Plugin& q) { return q.showing && q.showId == id; };
  Send(p, p->options.displaySeconds, prefix + "Opened", same);
  if (rewarded) {
    Send(p, p->options.videoSeconds, "OnVideoFinished", [same](Plugin& q) {
      if (!same(q)) return false;
      // Close reads this flag to tell a watched video from a cancelled one.
      q.showingRewarded = true;
      return true;
    });
    Send(p, p->options.videoSeconds, "OnVideoRewarded", same);
  }
  // A negative delay turns the automatic click off; 0 still schedules one.
  if (p->options.clickAfterSeconds >= 0) Send(p, p->options.clickAfterSeconds, prefix + "Clicked", same);
  if (p->options.closeAfterSeconds >= 0) {
    std::weak_ptr<Plugin> weak = p;
    RunLater(p->options.closeAfterSeconds, [weak, id, kind] {
      auto q = weak.lock();
      bool open = false;
      if (q && q == Get()) {
        std::lock_guard lock(q->mutex);
        open = q->showing && q->showId == id;
      }
      // Called after the lock is released, because Close takes the same mutex.
      if (open) HuaweiAdsStandIn::Close(kind);
    });
  }
}

}  // namespace

void HuaweiAdsStandIn::Register() {
  auto plugin = std::make_shared<Plugin>();
  // The options are copied here, so a later MediationSdk::Configure takes effect only with the
  // next Register.
  plugin->options = MediationSdk::Options();
  plugin->random.seed(plugin->options.seed);
  {
    std::lock_guard lock(CurrentMutex());
    Current() = plugin;
  }
  auto instance = std::make_shared<jni::JavaInstance>(std::string(kClassName));
  // The global slot is the lasting owner. An old Java instance that a caller still holds becomes
  // inert once its Plugin is gone: its questions answer false and its actions do nothing.
  std::weak_ptr<Plugin> weak = plugin;
  auto note = [weak](std::string line) {
    if (auto p = weak.lock()) {
      std::lock_guard lock(p->mutex);
      p->setup.push_back(std::move(line));
    }
  };
  instance->AddMethod("initialize", [note](const std::string& i, const std::string& v, const std::string& b) {
    note("initialize(" + i + "," + v + "," + b + ")");
  });
  instance->AddMethod("setTestMode",
                      [note](bool on) { note(std::string("setTestMode(") + (on ? "true" : "false") + ")"); });
  instance->AddMethod("setConsent",
                      [note](bool on) { note(std::string("setConsent(") + (on ? "true" : "false") + ")"); });
  // Builds a getter from two member pointers, one choosing the unit and one the flag within it.
  auto flag = [weak](Plugin::Unit Plugin::*unit, bool Plugin::Unit::*field) {
    return [weak, unit, field]() {
      auto p = weak.lock();
      if (!p) return false;
      std::lock_guard lock(p->mutex);
      return (*p).*unit.*field;
    };
  };
  instance->AddMethod("isInterstitialLoaded", flag(&Plugin::interstitial, &Plugin::Unit::loaded));
  instance->AddMethod("isInterstitialLoading", flag(&Plugin::interstitial, &Plugin::Unit::loading));
  instance->AddMethod("isRewardedVideoLoaded", flag(&Plugin::rewarded, &Plugin::Unit::loaded));
  instance->AddMethod("isBannerLoaded", flag(&Plugin::banner, &Plugin::Unit::loaded));
  instance->AddMethod("isRewardedVideoShown", [weak]() {
    auto p = weak.lock();
    if (!p) return false;
    std::lock_guard lock(p->mutex);
    // True from the show call until the close, so also before OnVideoOpened has been sent.
    return p->showing && p->showing->kind == "rewarded";
  });
  instance->AddMethod("loadInterstitial", [weak]() {
    if (auto p = weak.lock())
      Load(p, &Plugin::interstitial, "interstitial", "OnInterstitialLoadSucceeded",
           "OnInterstitialLoadFailed", p->options.interstitialFillRate);
  });
  instance->AddMethod("loadRewardedVideo", [weak]() {
    if (auto p = weak.lock())
      Load(p, &Plugin::rewarded, "rewarded video", "OnVideoLoadSucceeded", "OnVideoLoadFailed",
           p->options.rewardedFillRate);
  });
  instance->AddMethod("loadBanner", [weak]() {
    if (auto p = weak.lock())
      Load(p, &Plugin::banner, "banner", "OnBannerLoadSucceeded", "OnBannerLoadFailed",
           p->options.bannerFillRate);
  });
  instance->AddMethod("showInterstitial", [weak]() {
    if (auto p = weak.lock()) ShowFullScreen(p, false);
  });
  instance->AddMethod("showRewardedVideo", [weak]() {
    if (auto p = weak.lock()) ShowFullScreen(p, true);
  });
  instance->AddMethod("showBanner", [weak]() {
    auto p = weak.lock();
    if (!p) return;
    {
      std::lock_guard lock(p->mutex);
      // A banner that is not loaded or is already visible is ignored without a callback.
      if (!p->banner.loaded || p->bannerVisible) return;
      p->bannerVisible = true;
      p->bannerShownAt = engine::Time::realtimeSinceStartup();
    }
    Report("banner strip on screen");
    Send(p, p->options.displaySeconds, "OnBannerOpened");
  });
  instance->AddMethod("hideBanner", [weak]() {
    auto p = weak.lock();
    if (!p) return;
    {
      std::lock_guard lock(p->mutex);
      if (!p->bannerVisible) return;
      // Only the visibility changes, so the banner can be shown again without another load.
      p->bannerVisible = false;
    }
    Report("banner strip hidden");
    Send(p, p->options.displaySeconds, "OnBannerClosed");
  });
  jni::JavaClassDef def;
  def.Static("getInstance", [instance]() { return jni::AndroidJavaObject(instance); })
      .StaticField(std::string(kCallbackObjectField), std::string(kCallbackObjectName));
  jni::JavaClassRegistry::Register(std::string(kClassName), std::move(def));
}

// The ad is removed under the lock and the messages go out after it, so a handler may start the
// next show. A video closed before its end sends OnVideoCancelled and then OnVideoClosed; a
// watched one sends OnVideoClosed alone.
bool HuaweiAdsStandIn::Close(std::string_view kind) {
  auto p = Get();
  if (!p) return false;
  bool rewarded = false, watched = false;
  {
    std::lock_guard lock(p->mutex);
    if (!p->showing || p->showing->kind != kind) return false;
    rewarded = kind == "rewarded";
    watched = p->showingRewarded;
    p->showing.reset();
  }
  Report(std::string(kind) + " closed by the viewer" +
         (rewarded && !watched ? " before the end (no reward)" : ""));
  if (!rewarded) {
    jni::DeliverMessage(kCallbackObjectName, "OnInterstitialClosed", "");
    return true;
  }
  if (!watched) jni::DeliverMessage(kCallbackObjectName, "OnVideoCancelled", "");
  jni::DeliverMessage(kCallbackObjectName, "OnVideoClosed", "");
  return true;
}

// Changes no state: the ad stays open, and repeated clicks each send a message.
bool HuaweiAdsStandIn::Click(std::string_view kind) {
  auto p = Get();
  if (!p) return false;
  {
    std::lock_guard lock(p->mutex);
    const bool banner = kind == "banner" && p->bannerVisible;
    const bool fullScreen = p->showing && p->showing->kind == kind;
    if (!banner && !fullScreen) return false;
  }
  const std::string method = kind == "banner"     ? "OnBannerClicked"
                             : kind == "rewarded" ? "OnVideoClicked"
                                                  : "OnInterstitialClicked";
  jni::DeliverMessage(kCallbackObjectName, method, "");
  return true;
}

std::vector<MediationOnScreen> HuaweiAdsStandIn::OnScreen() {
  std::vector<MediationOnScreen> screen;
  auto p = Get();
  if (!p) return screen;
  std::lock_guard lock(p->mutex);
  // The closing 0 stands for no countdown, since the strip has no timed end.
  if (p->bannerVisible) screen.push_back({"banner", "", "", "Huawei Ads", p->bannerShownAt, 0});
  if (p->showing) screen.push_back(*p->showing);
  return screen;
}

std::vector<std::string> HuaweiAdsStandIn::Setup() {
  auto p = Get();
  if (!p) return {};
  std::lock_guard lock(p->mutex);
  return p->setup;
}

}  // namespace platform::standins
