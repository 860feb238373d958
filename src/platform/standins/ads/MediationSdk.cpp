#include "platform/standins/ads/MediationSdk.h"

#include "engine/core/Console.h"
#include "engine/core/Time.h"
#include "platform/standins/Later.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace platform {

namespace {

constexpr const char* kNoFillMessage = "No Fill";
constexpr int kNoFillCode = 204;
constexpr const char* kNotReadyMessage = "Ad not ready to be shown";
constexpr int kNotReadyCode = -24;
// Counted from the failed answer, not from the request: with loadSeconds 1, a banner that keeps
// missing asks again every 6 seconds.
constexpr double kBannerRetrySeconds = 5;

constexpr std::array<const char*, 5> kNetworks = {"AppLovin", "Google AdMob", "Unity Ads", "ironSource",
                                                  "Meta Audience Network"};

double Now() { return engine::Time::realtimeSinceStartup(); }

// Five decimals keep small banner amounts visible: 0.0002 would print as 0.00 with two.
std::string Money(double dollars) {
  char text[32];
  std::snprintf(text, sizeof text, "%.5f", dollars);
  return text;
}

// standIn points at the object current owns, or is null when that is another SDK. Both are set
// together under the mutex, so the raw pointer does not outlast its owner here. The Slot in the
// MediationStandIn methods is a different type, one that holds a load.
struct Slot {
  std::mutex mutex;
  std::shared_ptr<IMediationSdk> current;
  MediationStandIn* standIn = nullptr;
  MediationStandInOptions options;
};
Slot& Global() {
  static Slot slot;
  return slot;
}

}  // namespace

MediationStandIn::MediationStandIn(MediationStandInOptions options)
    : options_(options), random_(options.seed), self_(std::make_shared<MediationStandIn*>(this)) {}

// Queued work checks this pointer before it runs, so clearing it turns what is still waiting into
// a no-op.
MediationStandIn::~MediationStandIn() { *self_ = nullptr; }

void MediationStandIn::Report(const std::string& line) { engine::Console::Info("[mediation] " + line); }

void MediationStandIn::Later(double seconds, std::function<void(MediationStandIn&)> work) {
  std::weak_ptr<MediationStandIn*> weak = self_;
  standins::RunLater(seconds, [weak, work = std::move(work)] {
    if (auto self = weak.lock(); self && *self) work(**self);
  });
}

void MediationStandIn::SetUserId(const std::string& id) { userId = id; }
void MediationStandIn::SetSdkKey(const std::string& key) { sdkKey = key; }

void MediationStandIn::InitializeSdk() {
  // Calls made during or after the initialisation are ignored, so listeners get the event once.
  if (initialized_ || initializing_) return;
  initializing_ = true;
  Report("initialising");
  Later(options_.initializeSeconds, [](MediationStandIn& s) {
    // The flags change before the event, so a listener that asks for readiness inside it already
    // sees an initialised SDK.
    s.initialized_ = true;
    s.initializing_ = false;
    Report("initialised");
    s.OnSdkInitializedEvent.Invoke();
  });
}

// Takes its random numbers in a fixed order, network first and revenue second. Adding or moving a
// draw changes the later results of a given seed.
MediationAdInfo MediationStandIn::MakeAd(const std::string& kind, const std::string& adUnitId) {
  std::uniform_int_distribution<std::size_t> network(0, kNetworks.size() - 1);
  // Plausible eCPMs per format, in dollars per impression.
  const double low = kind == "banner" ? 0.0002 : kind == "interstitial" ? 0.004 : 0.01;
  // Rewarded takes the last choice, 0.01 to 0.04 dollars. An impression worth 0.02 corresponds to
  // an eCPM of 20 dollars, as that counts a thousand impressions.
  const double high = kind == "banner" ? 0.001 : kind == "interstitial" ? 0.02 : 0.04;
  std::uniform_real_distribution<double> revenue(low, high);
  MediationAdInfo info;
  info.adUnitIdentifier = adUnitId;
  info.networkName = kNetworks[network(random_)];
  // Uses the counter before it is raised, and the next line uses it after: at 7 the placement ends
  // in 0 and the creative is number 8.
  info.networkPlacement = kind + "-" + std::to_string(creativeCounter_ % 7);
  info.creativeIdentifier = "creative-" + std::to_string(++creativeCounter_);
  info.revenue = revenue(random_);
  return info;
}

// Any kind but "rewarded" gets the interstitial callbacks, so banner code uses Banner directly.
MediationFullscreenCallbacks& MediationStandIn::CallbacksOf(const std::string& kind) {
  return kind == "rewarded" ? Rewarded : Interstitial;
}

void MediationStandIn::Load(Slot& slot, const std::string& kind, double fillRate,
                            MediationFullscreenCallbacks&) {
  // Only a pending request blocks a new one. With an ad already loaded the request goes ahead: a
  // fill replaces that ad, and a miss leaves it in place.
  if (slot.loading) return;
  ++loadRequests;
  slot.loading = true;
  // Decided now, in the order of the requests, so the answers do not depend on what else is pending.
  std::uniform_real_distribution<double> draw(0, 1);
  // A miss uses up one random number here, while a fill goes on to draw more in MakeAd.
  const bool fills = draw(random_) < fillRate;
  std::optional<MediationAdInfo> ad;
  if (fills) ad = MakeAd(kind, slot.adUnitId);
  Report(kind + " load requested (unit " + slot.adUnitId + ")");
  // Captures the unit name by value, so the answer names the unit that was asked for even if the
  // slot has been given another since.
  Later(options_.loadSeconds, [kind, ad, unit = slot.adUnitId](MediationStandIn& s) {
    Slot& target = kind == "rewarded" ? s.rewarded_ : s.interstitial_;
    target.loading = false;
    auto& callbacks = s.CallbacksOf(kind);
    if (ad) {
      // Stored before the event, so a listener can show the ad straight from its handler.
      target.loaded = ad;
      Report(kind + " loaded from " + ad->networkName + " (unit " + unit + ")");
      callbacks.OnAdLoadedEvent.Invoke(unit, *ad);
    } else {
      Report(kind + " load failed: no fill (unit " + unit + ")");
      callbacks.OnAdLoadFailedEvent.Invoke(unit, MediationError{kNoFillCode, kNoFillMessage});
    }
  });
}

void MediationStandIn::LoadRewardedAd(const std::string& adUnitId) {
  // One slot serves the format, and IsRewardedAdReady answers true only for the unit named last.
  rewarded_.adUnitId = adUnitId;
  Load(rewarded_, "rewarded", options_.rewardedFillRate, Rewarded);
}
bool MediationStandIn::IsRewardedAdReady(const std::string& adUnitId) const {
  return initialized_ && rewarded_.adUnitId == adUnitId && rewarded_.loaded.has_value();
}
void MediationStandIn::ShowRewardedAd(const std::string& adUnitId, const std::string& placement) {
  // Set before Show, so that a failure event carries the unit the caller asked for.
  rewarded_.adUnitId = adUnitId;
  Show(rewarded_, "rewarded", placement, Rewarded);
}

void MediationStandIn::LoadInterstitial(const std::string& adUnitId) {
  interstitial_.adUnitId = adUnitId;
  Load(interstitial_, "interstitial", options_.interstitialFillRate, Interstitial);
}
bool MediationStandIn::IsInterstitialReady(const std::string& adUnitId) const {
  return initialized_ && interstitial_.adUnitId == adUnitId && interstitial_.loaded.has_value();
}
void MediationStandIn::ShowInterstitial(const std::string& adUnitId, const std::string& placement) {
  interstitial_.adUnitId = adUnitId;
  Show(interstitial_, "interstitial", placement, Interstitial);
}

// Either reports a failure later through an event or opens the ad and schedules its stages, all
// counted from this call. Each stage captures the id, so one left over from a closed ad cannot act
// on the next.
void MediationStandIn::Show(Slot& slot, const std::string& kind, const std::string& placement,
                            MediationFullscreenCallbacks&) {
  // showing_ covers both formats, so an interstitial and a rewarded video cannot be open together.
  if (!slot.loaded || showing_) {
    MediationAdInfo info;
    info.adUnitIdentifier = slot.adUnitId;
    info.placement = placement;
    Report(kind + " cannot be shown at " + placement + ": " +
           (showing_ ? "another ad is on screen" : "not loaded"));
    Later(options_.displaySeconds, [kind, info](MediationStandIn& s) {
      s.CallbacksOf(kind).OnAdDisplayFailedEvent.Invoke(
          info.adUnitIdentifier, MediationError{kNotReadyCode, kNotReadyMessage}, info);
    });
    return;
  }
  Showing show;
  show.kind = kind;
  show.info = *slot.loaded;
  // Written into the ad's own info, so the later events of this show carry the placement too.
  show.info.placement = placement;
  show.openedAt = Now();
  show.id = ++nextShowId_;
  // The ad is spent even if the viewer closes it early; another show needs another load.
  slot.loaded.reset();
  const std::uint64_t id = show.id;
  char countdown[32];
  std::snprintf(countdown, sizeof countdown, "%.1f", options_.videoSeconds);
  Report(kind + " drawn full screen at " + placement + " from " + show.info.networkName + ", countdown " +
         countdown + " s, then the close button");
  showing_ = show;
  Later(options_.displaySeconds, [id](MediationStandIn& s) {
    // An ad closed before displaySeconds has passed gets neither the displayed event nor the
    // revenue event.
    if (!s.showing_ || s.showing_->id != id) return;
    // From here on Click accepts the ad.
    s.showing_->displayed = true;
    // Copied because a listener may close the ad, which would destroy the info while the remaining
    // event still needs it.
    const MediationAdInfo info = s.showing_->info;
    auto& callbacks = s.CallbacksOf(s.showing_->kind);
    Report(s.showing_->kind + " displayed; revenue paid " + Money(info.revenue) + " USD");
    callbacks.OnAdDisplayedEvent.Invoke(info.adUnitIdentifier, info);
    callbacks.OnAdRevenuePaidEvent.Invoke(info.adUnitIdentifier, info);
  });
  if (kind == "rewarded")
    Later(options_.videoSeconds, [id](MediationStandIn& s) {
      if (!s.showing_ || s.showing_->id != id) return;
      // Set before the event, so a listener that closes the ad from its handler is not reported as
      // closing it early.
      s.showing_->rewarded = true;
      const MediationAdInfo info = s.showing_->info;
      Report("rewarded video watched to its end: reward granted");
      s.Rewarded.OnAdReceivedRewardEvent.Invoke(info.adUnitIdentifier, MediationReward{"coins", 1}, info);
    });
  if (options_.clickAfterSeconds >= 0)
    Later(options_.clickAfterSeconds, [id, kind](MediationStandIn& s) {
      // Goes through Click, so a timed click that comes before the ad is displayed has no effect.
      // With displaySeconds 0.5, a click set for 0.2 is lost.
      if (s.showing_ && s.showing_->id == id) s.Click(kind);
    });
  if (options_.closeAfterSeconds >= 0)
    Later(options_.closeAfterSeconds, [id](MediationStandIn& s) { s.Finish(id, true); });
}

void MediationStandIn::Finish(std::uint64_t id, bool byViewer) {
  // The viewer's close and the timed close may both arrive; whichever comes second finds no such
  // ad, so listeners get one hidden event per show.
  if (!showing_ || showing_->id != id) return;
  // Copied and cleared before the event, so a listener can open the next ad from its handler
  // without being told that one is on screen.
  const Showing show = *showing_;
  showing_.reset();
  const bool early = show.kind == "rewarded" && !show.rewarded;
  Report(show.kind + (byViewer ? " closed by the viewer" : " closed") +
         (early ? " before the end (no reward)" : ""));
  CallbacksOf(show.kind).OnAdHiddenEvent.Invoke(show.info.adUnitIdentifier, show.info);
}

void MediationStandIn::CreateBanner(const std::string& adUnitId, BannerPosition position) {
  bannerUnit_ = adUnitId;
  bannerCreated_ = true;
  Report(std::string("banner created at the ") + (position == BannerPosition::TopCenter ? "top" : "bottom") +
         " centre (unit " + adUnitId + ")");
  // Creating the banner again while it holds an ad keeps that ad and starts no load.
  if (!bannerAd_) LoadBanner();
}

// The banner view loads, and after a failure retries, on its own.
void MediationStandIn::LoadBanner() {
  std::uniform_real_distribution<double> draw(0, 1);
  std::optional<MediationAdInfo> ad;
  if (draw(random_) < options_.bannerFillRate) ad = MakeAd("banner", bannerUnit_);
  Later(options_.loadSeconds, [ad](MediationStandIn& s) {
    if (!ad) {
      Report("banner load failed: no fill; the banner view retries in " +
             std::to_string(int(kBannerRetrySeconds)) + " s");
      s.Banner.OnAdLoadFailedEvent.Invoke(s.bannerUnit_, MediationError{kNoFillCode, kNoFillMessage});
      s.Later(kBannerRetrySeconds, [](MediationStandIn& t) { t.LoadBanner(); });
      return;
    }
    s.bannerAd_ = ad;
    Report("banner loaded from " + ad->networkName);
    // A banner shown before it had an ad pays its revenue here; one loaded first pays in
    // ShowBanner. The shown time restarts because OnScreen lists the strip only once it has an ad.
    if (s.bannerVisible_) {
      s.bannerShownAt_ = Now();
      Report("banner revenue paid " + Money(ad->revenue) + " USD");
      s.Banner.OnAdRevenuePaidEvent.Invoke(s.bannerUnit_, *ad);
    }
  });
}

void MediationStandIn::ShowBanner(const std::string& adUnitId) {
  if (!bannerCreated_ || adUnitId != bannerUnit_) {
    Report("banner " + adUnitId + " was never created; nothing to show");
    return;
  }
  // Showing a visible banner again pays nothing, but hiding it and showing it once more pays the
  // same revenue again.
  if (bannerVisible_) return;
  bannerVisible_ = true;
  bannerShownAt_ = Now();
  Report(bannerAd_ ? "banner strip on screen" : "banner strip on screen (still loading)");
  if (bannerAd_) {
    Report("banner revenue paid " + Money(bannerAd_->revenue) + " USD");
    Banner.OnAdRevenuePaidEvent.Invoke(bannerUnit_, *bannerAd_);
  }
}

void MediationStandIn::HideBanner(const std::string& adUnitId) {
  if (!bannerVisible_ || adUnitId != bannerUnit_) return;
  // The ad is kept, so the next ShowBanner needs no load.
  bannerVisible_ = false;
  Report("banner strip hidden");
}

void MediationStandIn::ShowMediationDebugger() {
  debuggerOpen_ = true;
  // Opening it while it is already open restarts this time.
  debuggerOpenedAt_ = Now();
  // The key is a secret of the build: the screen tells only whether one was given.
  Report(std::string("debugger: sdk ") + (initialized_ ? "initialised" : "not initialised") + ", key " +
         (sdkKey.empty() ? "missing" : "set") + ", user id " + (userId.empty() ? "(none)" : userId) +
         ", consent " + (hasUserConsent ? "yes" : "no") + ", do-not-sell " + (doNotSell ? "yes" : "no"));
  Report("debugger: rewarded " + rewarded_.adUnitId +
         (rewarded_.loaded    ? " ready"
          : rewarded_.loading ? " loading"
                              : " empty") +
         ", interstitial " + interstitial_.adUnitId +
         (interstitial_.loaded    ? " ready"
          : interstitial_.loading ? " loading"
                                  : " empty") +
         ", banner " + bannerUnit_ + (bannerAd_ ? " filled" : " empty"));
}

bool MediationStandIn::Close(std::string_view kind) {
  // The debugger is tracked apart from showing_, so it can be open together with an ad, and
  // closing it fires no event.
  if (kind == "debugger") {
    if (!debuggerOpen_) return false;
    debuggerOpen_ = false;
    Report("debugger closed");
    return true;
  }
  if (!showing_ || showing_->kind != kind) return false;
  Finish(showing_->id, true);
  return true;
}

bool MediationStandIn::Click(std::string_view kind) {
  if (kind == "banner") {
    // A strip that is visible but still loading has no ad to click.
    if (!bannerVisible_ || !bannerAd_) return false;
    Report("banner clicked");
    Banner.OnAdClickedEvent.Invoke(bannerUnit_, *bannerAd_);
    return true;
  }
  // Between the show call and displaySeconds the ad can be closed but not clicked.
  if (!showing_ || showing_->kind != kind || !showing_->displayed) return false;
  // A copy, so the event's arguments stay valid if a listener closes the ad.
  const MediationAdInfo info = showing_->info;
  Report(std::string(kind) + " clicked");
  CallbacksOf(showing_->kind).OnAdClickedEvent.Invoke(info.adUnitIdentifier, info);
  return true;
}

// A banner still waiting for its ad is left out. The debugger comes last, after any ads. For a
// full-screen ad the final value is the countdown's end: opened at 20 with a 15 second video, it
// is 35.
std::vector<MediationOnScreen> MediationStandIn::OnScreen() const {
  std::vector<MediationOnScreen> screen;
  if (bannerVisible_ && bannerAd_)
    screen.push_back({"banner", bannerUnit_, "", bannerAd_->networkName, bannerShownAt_, 0});
  if (showing_)
    screen.push_back({showing_->kind, showing_->info.adUnitIdentifier, showing_->info.placement,
                      showing_->info.networkName, showing_->openedAt,
                      showing_->openedAt + options_.videoSeconds});
  if (debuggerOpen_) screen.push_back({"debugger", "", "", "", debuggerOpenedAt_, 0});
  return screen;
}

// ---------------------------------------------------------------- the run's SDK

std::shared_ptr<IMediationSdk> MediationSdk::Current() {
  auto& g = Global();
  std::lock_guard lock(g.mutex);
  if (!g.current) {
    auto standIn = std::make_shared<MediationStandIn>(g.options);
    g.standIn = standIn.get();
    g.current = std::move(standIn);
  }
  return g.current;
}

void MediationSdk::Replace(std::shared_ptr<IMediationSdk> sdk) {
  auto& g = Global();
  std::lock_guard lock(g.mutex);
  g.standIn = dynamic_cast<MediationStandIn*>(sdk.get());
  g.current = std::move(sdk);
}

MediationStandIn* MediationSdk::StandIn() {
  auto& g = Global();
  std::lock_guard lock(g.mutex);
  return g.standIn;
}

void MediationSdk::Configure(const MediationStandInOptions& options) {
  auto& g = Global();
  std::lock_guard lock(g.mutex);
  g.options = options;
}

MediationStandInOptions MediationSdk::Options() {
  auto& g = Global();
  std::lock_guard lock(g.mutex);
  return g.options;
}

// Works on a copy that is written back only at the end, so a bad entry leaves options as they
// were. "fill=0.5;video=10;watch" sets all three fill rates to 0.5, the video to 10 seconds and
// the automatic close to 11.
bool MediationSdk::ParseOptions(std::string_view text, MediationStandInOptions& options, std::string& error) {
  MediationStandInOptions result = options;
  enum class Viewer { Unchanged, Watch, CloseEarly } viewer = Viewer::Unchanged;
  auto number = [](std::string_view v, double& out) {
    // The whole value has to be used up, which turns down "5s" and an empty value. "inf" and "nan"
    // do parse, so the finite test is needed to refuse them.
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    return ec == std::errc{} && end == v.data() + v.size() && std::isfinite(out);
  };
  while (!text.empty()) {
    const auto semicolon = text.find(';');
    const std::string_view part = text.substr(0, semicolon);
    text = semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
    // Skips the gaps left by doubled or leading semicolons.
    if (part.empty()) continue;
    const auto equals = part.find('=');
    // Without an equals sign the whole part becomes the key, which is how the bare flags are
    // recognised.
    const std::string_view key = part.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : part.substr(equals + 1);
    if (key == "watch" || key == "close-early") {
      // Only remembered here. If both flags appear, the last one counts.
      viewer = key == "watch" ? Viewer::Watch : Viewer::CloseEarly;
      continue;
    }
    double v = 0;
    if (equals == std::string_view::npos || !number(value, v)) {
      error = "--mediation: '" + std::string(part) +
              "' is not KEY=NUMBER (keys: fill, interstitial-fill, rewarded-fill, banner-fill, init, load, "
              "video, close-after, click-after, seed; flags: watch, close-early)";
      return false;
    }
    const bool isRate =
        key == "fill" || key == "interstitial-fill" || key == "rewarded-fill" || key == "banner-fill";
    if (isRate && (v < 0 || v > 1)) {
      error = "--mediation: a fill rate is a share from 0 to 1, got '" + std::string(part) + "'";
      return false;
    }
    // close-after and click-after are not in this list because a negative value there turns the
    // timer off.
    const bool isDelay = key == "init" || key == "load" || key == "video";
    if (isDelay && v < 0) {
      error =
          "--mediation: '" + std::string(key) + "' is seconds, 0 or more, got '" + std::string(value) + "'";
      return false;
    }
    if (key == "fill") {
      // Entries apply in the order written: "fill=1;banner-fill=0" ends with no banner fills,
      // while the reverse order ends with a rate of 1 for all three.
      result.interstitialFillRate = result.rewardedFillRate = result.bannerFillRate = v;
    } else if (key == "interstitial-fill") {
      result.interstitialFillRate = v;
    } else if (key == "rewarded-fill") {
      result.rewardedFillRate = v;
    } else if (key == "banner-fill") {
      result.bannerFillRate = v;
    } else if (key == "init") {
      result.initializeSeconds = v;
    } else if (key == "load") {
      result.loadSeconds = v;
    } else if (key == "video") {
      result.videoSeconds = v;
    } else if (key == "close-after") {
      result.closeAfterSeconds = v;
    } else if (key == "click-after") {
      result.clickAfterSeconds = v;
    } else if (key == "seed") {
      // The limit is the largest 32-bit unsigned value. It has to be tested before the cast, since
      // converting a double outside that range is undefined.
      if (v < 0 || v != std::floor(v) || v > 4294967295.0) {
        error =
            "--mediation: the seed is a whole number from 0 to 4294967295, got '" + std::string(value) + "'";
        return false;
      }
      result.seed = static_cast<std::uint32_t>(v);
    } else {
      error = "--mediation: unknown key '" + std::string(key) +
              "' (keys: fill, interstitial-fill, rewarded-fill, banner-fill, init, load, video, close-after, "
              "click-after, seed; flags: watch, close-early)";
      return false;
    }
  }
  // Applied after the loop, so the final video length counts wherever it was written, and a flag
  // overrides close-after. With video=20, watch closes at 21 and close-early at 10.
  if (viewer == Viewer::Watch) result.closeAfterSeconds = result.videoSeconds + 1;
  if (viewer == Viewer::CloseEarly) result.closeAfterSeconds = result.videoSeconds / 2;
  options = result;
  return true;
}

}  // namespace platform
