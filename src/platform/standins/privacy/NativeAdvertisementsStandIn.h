// Desktop stand-in of the native advertising-info class "com.norvel.advertisements.NativeAdvertisements".
// The device's advertising identifier is a random UUID made once and kept in the settings; its
// limit-ad-tracking switch is a setting, overridden by `--limit-ad-tracking`. As on a device, the answer
// comes later, through the listener: in a headless run after a short delay on the engine's clock (so
// identical runs stay identical), otherwise on a thread of its own.
#pragma once

#include "platform/android/JavaInstance.h"
#include "platform/android/JavaValue.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace platform::standins {

struct NativeAdvertisementsOptions {
  std::optional<bool> limitAdTracking;  // set: overrides the setting (the command line's --limit-ad-tracking)
  bool answerOnThread = false;          // answer on a thread of its own also in headless runs (tests)
};

class NativeAdvertisementsStandIn final : public platform::android::JavaInstance {
 public:
  static constexpr std::string_view kClassName = "com.norvel.advertisements.NativeAdvertisements";
  static constexpr std::string_view kListenerMethod = "onAdvertisingIdentifierStatusReceived";
  // The simulated device's own values, in the engine's settings.
  static constexpr std::string_view kIdentifierKey = "device_advertising_identifier";
  static constexpr std::string_view kLimitAdTrackingKey = "device_limit_ad_tracking";
  // How long the simulated device takes to answer in a headless run, in engine seconds.
  static constexpr double kHeadlessAnswerDelaySeconds = 0.1;

  // Registers the Java class (its "getInstance") with the bridge.
  static void Register();
  static void Configure(const NativeAdvertisementsOptions& options);
  static NativeAdvertisementsOptions Options();
  // The singleton "getInstance" hands out.
  static std::shared_ptr<NativeAdvertisementsStandIn> Instance();
  // Stops the answering thread after the answers already asked for (program exit, tests). The next
  // request starts it again.
  static void Shutdown();

  // The device's identifier, made and stored on first use.
  static std::string DeviceAdvertisingIdentifier();
  // The override when configured, else the setting (0 or missing: off).
  static bool IsLimitAdTrackingEnabled();
  static void SetLimitAdTrackingSetting(bool enabled);

  explicit NativeAdvertisementsStandIn(std::string className = std::string(kClassName));
  ~NativeAdvertisementsStandIn() override;

  // "determineAdvertisingInfo" calls since the instance was made.
  int RequestCount() const;
  // Blocks until every answer asked for on the thread has been delivered to its listener (tests).
  void WaitForAnswers();

 private:
  void SetListener(platform::android::AndroidJavaObject listener);
  void DetermineAdvertisingInfo();
  void Post(std::function<void()> job);
  void RunWorker();
  void StopWorker();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  platform::android::AndroidJavaObject listener_;
  std::deque<std::function<void()>> jobs_;
  bool busy_ = false;
  bool stopping_ = false;
  int requestCount_ = 0;
  std::thread worker_;
};

}  // namespace platform::standins
