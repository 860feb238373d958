// The social SDK as the program uses it, and its desktop stand-in, which records what it is told and
// finishes its initialisation after `initDelaySeconds` of engine real time (never, with a negative delay).
//
//   platform::SocialSdk::Current().Init(appId, "en_US", [] { /* main thread */ });
//   platform::SocialSdk::Replace(std::make_shared<MySdk>());   // tests; null puts the stand-in back
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class ISocialSdk {
 public:
  virtual ~ISocialSdk() = default;
  virtual bool IsInitialized() const = 0;
  // Starts the initialisation; `onInitComplete` runs on the main thread once it is done.
  virtual void Init(const std::string& appId, const std::string& locale,
                    std::function<void()> onInitComplete) = 0;
  virtual void SetDataProcessingOptions(const std::vector<std::string>& options) = 0;
  virtual void SetAdvertiserTrackingEnabled(bool enabled) = 0;
};

class SocialSdkStandIn final : public ISocialSdk {
 public:
  double initDelaySeconds = 0.25;

  bool IsInitialized() const override { return initialized_; }
  void Init(const std::string& appId, const std::string& locale,
            std::function<void()> onInitComplete) override;
  void SetDataProcessingOptions(const std::vector<std::string>& options) override;
  void SetAdvertiserTrackingEnabled(bool enabled) override;

  // What it was told.
  std::vector<std::string> initCalls;  // "appId locale"
  std::vector<std::vector<std::string>> dataProcessingOptions;
  std::vector<bool> advertiserTracking;

 private:
  bool initialized_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class SocialSdk {
 public:
  static ISocialSdk& Current();
  static void Replace(std::shared_ptr<ISocialSdk> sdk);  // null: a fresh stand-in
  static SocialSdkStandIn* StandIn();                    // the current one when it is the stand-in
};

}  // namespace platform
