// The ad mediation SDK as the ads provider uses it (one interface, callbacks on the main thread), and its
// desktop stand-in: loads that take a moment and fill by configurable rates (decided by a seeded
// generator, so a headless run gives the same fills every time), full-screen ads drawn in the game window
// with a countdown and a close button, a banner strip, revenue-paid callbacks and a debugging screen.
// Every "later" answer runs on the engine's real-time clock (RunLater); headless runs write each step to
// the console. The window draws OnScreen(); the viewer's actions go through Close() and Click().
#pragma once

#include "engine/core/Event.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What the mediation SDK tells about one ad.
struct MediationAdInfo {
  std::string adUnitIdentifier;
  std::string networkName;
  std::string networkPlacement;
  std::string placement;
  std::string creativeIdentifier;
  double revenue = 0;  // US dollars
};

struct MediationError {
  int code = 0;
  std::string message;
};

struct MediationReward {
  std::string label;
  int amount = 0;
};

enum class BannerPosition { TopCenter, BottomCenter };

// Callbacks of one full-screen format (rewarded or interstitial).
struct MediationFullscreenCallbacks {
  engine::Event<const std::string&, const MediationAdInfo&> OnAdLoadedEvent;
  engine::Event<const std::string&, const MediationError&> OnAdLoadFailedEvent;
  engine::Event<const std::string&, const MediationError&, const MediationAdInfo&> OnAdDisplayFailedEvent;
  engine::Event<const std::string&, const MediationAdInfo&> OnAdDisplayedEvent;
  engine::Event<const std::string&, const MediationAdInfo&> OnAdClickedEvent;
  engine::Event<const std::string&, const MediationAdInfo&> OnAdHiddenEvent;
  engine::Event<const std::string&, const MediationReward&, const MediationAdInfo&> OnAdReceivedRewardEvent;
  engine::Event<const std::string&, const MediationAdInfo&> OnAdRevenuePaidEvent;
};

struct MediationBannerCallbacks {
  engine::Event<const std::string&, const MediationAdInfo&> OnAdClickedEvent;
  engine::Event<const std::string&, const MediationError&> OnAdLoadFailedEvent;
  engine::Event<const std::string&, const MediationAdInfo&> OnAdRevenuePaidEvent;
};

class IMediationSdk {
 public:
  virtual ~IMediationSdk() = default;

  virtual void SetUserId(const std::string& userId) = 0;
  virtual void SetSdkKey(const std::string& sdkKey) = 0;
  virtual void InitializeSdk() = 0;  // OnSdkInitializedEvent follows
  virtual bool IsInitialized() const = 0;
  virtual void SetHasUserConsent(bool hasConsent) = 0;
  virtual void SetDoNotSell(bool doNotSell) = 0;

  virtual void LoadRewardedAd(const std::string& adUnitId) = 0;
  virtual bool IsRewardedAdReady(const std::string& adUnitId) const = 0;
  virtual void ShowRewardedAd(const std::string& adUnitId, const std::string& placement) = 0;

  virtual void LoadInterstitial(const std::string& adUnitId) = 0;
  virtual bool IsInterstitialReady(const std::string& adUnitId) const = 0;
  virtual void ShowInterstitial(const std::string& adUnitId, const std::string& placement) = 0;

  virtual void CreateBanner(const std::string& adUnitId, BannerPosition position) = 0;  // hidden at first
  virtual void ShowBanner(const std::string& adUnitId) = 0;
  virtual void HideBanner(const std::string& adUnitId) = 0;

  virtual void ShowMediationDebugger() = 0;

  engine::Event<> OnSdkInitializedEvent;
  MediationFullscreenCallbacks Rewarded;
  MediationFullscreenCallbacks Interstitial;
  MediationBannerCallbacks Banner;
  engine::Event<const std::string&, const MediationAdInfo&> OnRewardedInterstitialAdRevenuePaidEvent;
};

// How the simulated viewer and the simulated networks behave.
struct MediationStandInOptions {
  double initializeSeconds = 0.5;   // from InitializeSdk to the initialised callback
  double loadSeconds = 1.0;         // from a load request to its answer
  double interstitialFillRate = 1;  // 0..1: share of loads that fill
  double rewardedFillRate = 1;
  double bannerFillRate = 1;
  double displaySeconds = 0.1;  // from a show to the displayed callback
  double videoSeconds = 5;      // the countdown of a full-screen ad; the reward comes at its end
  // The viewer presses the close button this long after the ad appeared; below videoSeconds it closes
  // a rewarded video early (no reward). Negative: the ad stays until Close() is called.
  double closeAfterSeconds = 6;
  double clickAfterSeconds = -1;  // >= 0: the viewer clicks the full-screen ad then
  std::uint32_t seed = 1;         // the fill decisions' generator
};

// What the stand-in has on screen, for the window.
struct MediationOnScreen {
  std::string kind;  // "interstitial", "rewarded", "banner", "debugger"
  std::string adUnitId;
  std::string placement;
  std::string networkName;
  double openedAt = 0;         // engine real time
  double countdownEndsAt = 0;  // full-screen ads: when the video is over (the close button counts down)
};

class MediationStandIn final : public IMediationSdk {
 public:
  explicit MediationStandIn(MediationStandInOptions options = {});
  ~MediationStandIn() override;

  void SetUserId(const std::string& userId) override;
  void SetSdkKey(const std::string& sdkKey) override;
  void InitializeSdk() override;
  bool IsInitialized() const override { return initialized_; }
  void SetHasUserConsent(bool hasConsent) override { hasUserConsent = hasConsent; }
  void SetDoNotSell(bool doNotSell) override { this->doNotSell = doNotSell; }
  void LoadRewardedAd(const std::string& adUnitId) override;
  bool IsRewardedAdReady(const std::string& adUnitId) const override;
  void ShowRewardedAd(const std::string& adUnitId, const std::string& placement) override;
  void LoadInterstitial(const std::string& adUnitId) override;
  bool IsInterstitialReady(const std::string& adUnitId) const override;
  void ShowInterstitial(const std::string& adUnitId, const std::string& placement) override;
  void CreateBanner(const std::string& adUnitId, BannerPosition position) override;
  void ShowBanner(const std::string& adUnitId) override;
  void HideBanner(const std::string& adUnitId) override;
  void ShowMediationDebugger() override;

  // The viewer's actions: the close button of a full-screen ad or of the debugger, a click on an ad.
  // False when nothing of that kind is on screen.
  bool Close(std::string_view kind);
  bool Click(std::string_view kind);
  std::vector<MediationOnScreen> OnScreen() const;
  const MediationStandInOptions& options() const { return options_; }

  // What the provider handed in (tests and the debugging screen read them).
  std::string userId;
  std::string sdkKey;
  bool hasUserConsent = false;
  bool doNotSell = false;
  int loadRequests = 0;

 private:
  struct Slot {
    std::string adUnitId;
    bool loading = false;
    std::optional<MediationAdInfo> loaded;
  };
  struct Showing {
    std::string kind;
    MediationAdInfo info;
    double openedAt = 0;
    bool displayed = false;
    bool rewarded = false;
    std::uint64_t id = 0;
  };
  void Load(Slot& slot, const std::string& kind, double fillRate, MediationFullscreenCallbacks& callbacks);
  void Show(Slot& slot, const std::string& kind, const std::string& placement,
            MediationFullscreenCallbacks& callbacks);
  void Finish(std::uint64_t id, bool byViewer);
  void LoadBanner();
  void Later(double seconds, std::function<void(MediationStandIn&)> work);
  MediationAdInfo MakeAd(const std::string& kind, const std::string& adUnitId);
  MediationFullscreenCallbacks& CallbacksOf(const std::string& kind);
  static void Report(const std::string& line);

  MediationStandInOptions options_;
  bool initialized_ = false;
  bool initializing_ = false;
  Slot rewarded_;
  Slot interstitial_;
  std::string bannerUnit_;
  bool bannerCreated_ = false;
  bool bannerVisible_ = false;
  std::optional<MediationAdInfo> bannerAd_;
  double bannerShownAt_ = 0;
  std::optional<Showing> showing_;
  bool debuggerOpen_ = false;
  double debuggerOpenedAt_ = 0;
  std::uint64_t nextShowId_ = 0;
  std::uint64_t creativeCounter_ = 0;
  std::mt19937 random_;
  std::shared_ptr<MediationStandIn*> self_;  // the later answers reach the stand-in only while it lives
};

// The mediation SDK of this run: a stand-in with the configured options unless a test replaced it.
class MediationSdk {
 public:
  static std::shared_ptr<IMediationSdk> Current();
  static void Replace(std::shared_ptr<IMediationSdk> sdk);  // null: a fresh stand-in at the next Current()
  static MediationStandIn* StandIn();                       // null when a test put its own in
  static void Configure(const MediationStandInOptions& options);  // for the next fresh stand-in
  static MediationStandInOptions Options();
  // "fill=0.8;interstitial-fill=..;rewarded-fill=..;banner-fill=..;load=S;video=S;close-after=S;
  //  click-after=S;seed=N" as the --mediation play option takes it; `watch` and `close-early` are short
  //  for close-after past the video's end and half-way through it.
  static bool ParseOptions(std::string_view text, MediationStandInOptions& options, std::string& error);
};

}  // namespace platform
