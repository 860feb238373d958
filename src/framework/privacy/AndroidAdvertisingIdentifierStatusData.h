// The Android source of the advertising-identifier consent: the system's limit-ad-tracking flag, asked
// from "com.norvel.advertisements.NativeAdvertisements", turned into Denied (limited) or Granted and kept
// in the persistent settings under "consent_status_AdvertisingIdentifier".
#pragma once

#include "engine/core/Task.h"
#include "framework/privacy/IAdvertisingIdentifierStatusData.h"
#include "platform/android/AndroidJavaProxy.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Norvel::Privacy {

class AndroidAdvertisingIdentifierStatusData final : public IAdvertisingIdentifierStatusData {
 public:
  static constexpr std::string_view kFullName = "Norvel.Privacy.AndroidAdvertisingIdentifierStatusData";
  static constexpr std::string_view AdvertisementsJavaClass =
      "com.norvel.advertisements.NativeAdvertisements";
  static constexpr std::string_view kSetNotSupported =
      "You can't set advertising identifier consent status on Android. This action will have no effect!";

  AndroidAdvertisingIdentifierStatusData();
  ~AndroidAdvertisingIdentifierStatusData() override;

  // Starts a native request unless one is in flight (at once, not when first awaited); every caller during
  // the same request waits for the same answer. Fails when the native class cannot be reached.
  engine::Task<void> WaitForInitialization() override;
  // The stored status; when none is stored yet, starts a request and gives Unknown.
  ConsentStatus GetConsentStatus() override;
  // The system setting decides: logs a warning and changes nothing.
  void SetConsentStatus(ConsentStatus consentStatus) override;

  // Main thread: the native answer's flag.
  void AdvertisingIdentifierStatusReceived(bool isLimitTrackingEnabled);

  ConsentStatus CachedConsentStatus() const;
  void SetCachedConsentStatus(ConsentStatus consentStatus);
  bool IsConsentStatusCached() const;
  const std::string& ConsentStatusPrefKey() const { return consentStatusPrefKey_; }
  bool isInitializing() const { return isInitializing_; }

 private:
  engine::TaskCompletionSource<bool> BeginRequest();
  void RequestAdvertisingInfo();
  void FailRequest(const std::exception_ptr& error);

  std::string consentStatusPrefKey_;
  bool isInitializing_ = false;
  std::optional<engine::TaskCompletionSource<bool>> taskCompletionSource_;
  // Native listeners hold this weakly: an answer after this object is gone reaches nothing.
  std::shared_ptr<AndroidAdvertisingIdentifierStatusData*> link_;
};

// The listener handed to the native class; passes only the limit-ad-tracking flag on, on the main thread.
class AdvertisingIdentifierAndroidJavaProxy final : public platform::android::AndroidJavaProxy {
 public:
  static constexpr std::string_view kInterfaceName = "com.norvel.advertisements.KovelProxyListener";
  static constexpr std::string_view kAnswerMethod = "onAdvertisingIdentifierStatusReceived";

  explicit AdvertisingIdentifierAndroidJavaProxy(
      const std::weak_ptr<AndroidAdvertisingIdentifierStatusData*>& statusData);
};

}  // namespace Norvel::Privacy
