// Shared set-up of the ads tests: the SDK facade started with the ads library's real components, a
// scripted mediation SDK in place of the run's stand-in (the test decides when loads end, what is ready
// and when callbacks come), and cross-promotion ads from a queue the test fills.
#pragma once

#include "sdk/facade/SdkTestFixture.h"

#include "framework/crosspromo/Rewarded.h"
#include "platform/android/JavaClassRegistry.h"
#include "platform/standins/ads/MediationSdk.h"
#include "sdk/ads/AdsRegistration.h"
#include "sdk/ads/AppLovinProvider.h"
#include "sdk/ads/BannerMechanism.h"
#include "sdk/ads/CrossPromoAds.h"
#include "sdk/ads/InterstitialMechanism.h"
#include "sdk/ads/RewardedMechanism.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace ads_test {

using namespace sdk_test;  // NOLINT: the facade fixture's helpers
namespace HC = Tarvik::HyperCasual;
using Norvel::CrossPromo::AdUnit;
using Norvel::CrossPromo::IAd;

// A mediation SDK whose every call is recorded ("LoadRewardedAd" ...) with the engine time it came at.
class ScriptedMediation final : public platform::IMediationSdk {
 public:
  struct Call {
    std::string what;
    double at = 0;
  };
  std::vector<Call> calls;
  bool initialized = false;
  bool rewardedReady = false;
  bool interstitialReady = false;
  bool consent = false;
  bool doNotSell = false;

  void Record(std::string what) { calls.push_back({std::move(what), engine::Time::realtimeSinceStartup()}); }
  int Count(const std::string& what) const {
    int n = 0;
    for (const auto& c : calls) n += c.what == what;
    return n;
  }
  std::vector<double> Times(const std::string& what) const {
    std::vector<double> t;
    for (const auto& c : calls)
      if (c.what == what) t.push_back(c.at);
    return t;
  }

  void SetUserId(const std::string& id) override { Record("SetUserId(" + id + ")"); }
  void SetSdkKey(const std::string& key) override { Record("SetSdkKey(" + key + ")"); }
  void InitializeSdk() override { Record("InitializeSdk"); }
  bool IsInitialized() const override { return initialized; }
  void SetHasUserConsent(bool c) override { consent = c; }
  void SetDoNotSell(bool d) override { doNotSell = d; }
  void LoadRewardedAd(const std::string& id) override { Record("LoadRewardedAd(" + id + ")"); }
  bool IsRewardedAdReady(const std::string&) const override { return rewardedReady; }
  void ShowRewardedAd(const std::string& id, const std::string& placement) override {
    Record("ShowRewardedAd(" + id + "," + placement + ")");
  }
  void LoadInterstitial(const std::string& id) override { Record("LoadInterstitial(" + id + ")"); }
  bool IsInterstitialReady(const std::string&) const override { return interstitialReady; }
  void ShowInterstitial(const std::string& id, const std::string& placement) override {
    Record("ShowInterstitial(" + id + "," + placement + ")");
  }
  void CreateBanner(const std::string& id, platform::BannerPosition position) override {
    Record("CreateBanner(" + id + "," + (position == platform::BannerPosition::TopCenter ? "top" : "bottom") +
           ")");
  }
  void ShowBanner(const std::string& id) override { Record("ShowBanner(" + id + ")"); }
  void HideBanner(const std::string& id) override { Record("HideBanner(" + id + ")"); }
  void ShowMediationDebugger() override { Record("ShowMediationDebugger"); }

  // The SDK's side of things.
  void FinishInitializing() {
    initialized = true;
    OnSdkInitializedEvent.Invoke();
  }
  static platform::MediationAdInfo Ad(const std::string& unit, double revenue = 0.01) {
    return {unit, "Unity Ads", "net-placement", "level_end", "cr-1", revenue};
  }
};

// A cross-promotion ad whose native side the test plays.
class FakeAd final : public IAd {
 public:
  explicit FakeAd(std::string name) : name(std::move(name)) {}
  std::string name;
  int shows = 0, hides = 0;
  bool destroyed = false;
  void Show() override { ++shows; }
  void Click() override { Clicked.Invoke(); }
  void Hide() override {
    ++hides;
    Hidden.Invoke();
  }
  void Destroy() override { destroyed = true; }
  void Impress() override {}
};

// Recording events of the ads components.
struct Recorder {
  std::vector<std::string> lines;
  void Add(std::string line) { lines.push_back(std::move(line)); }
  int Count(const std::string& line) const {
    int n = 0;
    for (const auto& l : lines) n += l == line;
    return n;
  }
  std::string Joined() const {
    std::string s;
    for (const auto& l : lines) s += (s.empty() ? "" : " ") + l;
    return s;
  }
};

class AdsFixture : public SdkFixture {
 protected:
  void SetUp() override {
    SdkFixture::SetUp();
    cpAds.clear();
    cpRequests.clear();
    HC::RegisterAdsComponents();
    mediation = std::make_shared<ScriptedMediation>();
    platform::MediationSdk::Replace(mediation);
    HC::CrossPromoAds::Replace([this](AdUnit unit) -> std::shared_ptr<IAd> {
      cpRequests.push_back(unit);
      auto& queue = cpAds[unit];
      if (queue.empty()) return nullptr;
      auto ad = queue.front();
      queue.pop_front();
      return ad;
    });
  }
  void TearDown() override {
    SdkFixture::TearDown();
    HC::CrossPromoAds::Replace({});
    HC::StopAdsStandIns();  // the run's stand-ins start afresh
  }

  // The SDK with its ads: the consent decided, the provider created and (unless told otherwise) the
  // mediation SDK initialised.
  void StartAds(const Plist& extra = {}, bool initializeMediation = true) {
    auto config = BaseConfig();
    config["AppLovin_id"] = "sdk-key";
    config["applovin_video_id"] = "vid";
    config["applovin_interstitial_id"] = "int";
    config["applovin_banner_id"] = "ban";
    for (const auto& [k, v] : extra) config[k] = v;
    WriteConfig(config);
    Start();
    DecideAnalytics(ConsentStatus::Granted);
    RunUntil([] { return HC::QXSDK::InitializationComplete(); }, 5);
    ASSERT_TRUE(HC::QXSDK::InitializationComplete());
    ASSERT_NE(Provider(), nullptr);
    if (initializeMediation) mediation->FinishInitializing();
  }

  static HC::AppLovinProvider* Provider() {
    auto* o = Child("AppLovinProvider");
    return o ? o->GetComponent<HC::AppLovinProvider>() : nullptr;
  }
  static HC::InterstitialMechanism* Interstitials() {
    auto* o = Child("InterstitialMechanism");
    return o ? o->GetComponent<HC::InterstitialMechanism>() : nullptr;
  }
  static HC::RewardedMechanism* RewardedAds() {
    auto* o = Child("RewardedMechanism");
    return o ? o->GetComponent<HC::RewardedMechanism>() : nullptr;
  }
  static HC::BannerMechanism* Banners() { return HC::BannerMechanism::instance; }

  std::shared_ptr<FakeAd> QueueAd(AdUnit unit, const std::string& name) {
    auto ad = std::make_shared<FakeAd>(name);
    cpAds[unit].push_back(ad);
    return ad;
  }
  int CpRequests(AdUnit unit) const {
    int n = 0;
    for (auto u : cpRequests) n += u == unit;
    return n;
  }
  // Runs to the end of the current frame and one more frame.
  void EndFrame() { Frame(); }

  std::shared_ptr<ScriptedMediation> mediation;
  std::map<AdUnit, std::deque<std::shared_ptr<IAd>>> cpAds;
  std::vector<AdUnit> cpRequests;
};

}  // namespace ads_test
