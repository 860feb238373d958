// The Android provider of the advertising identifier: asks the native class
// "com.norvel.advertisements.NativeAdvertisements" and takes its answer through a listener proxy.
#pragma once

#include "framework/privacy/AdvertisingIdentifierStatusProvider.h"
#include "platform/android/AndroidJavaProxy.h"

#include <memory>
#include <string_view>

namespace Norvel::Advertisements {

class AndroidAdvertisingIdentifierStatusProvider final : public AdvertisingIdentifierStatusProvider {
 public:
  static constexpr std::string_view kFullName =
      "Norvel.Advertisements.AndroidAdvertisingIdentifierStatusProvider";
  static constexpr std::string_view AdvertisementsJavaClass =
      "com.norvel.advertisements.NativeAdvertisements";

 protected:
  void RequestAdvertisingIdentifierStatus() override;

 private:
  friend class AndroidAdvertisementsNativeProxy;
};

// The listener handed to the native class. The native side may answer on any thread; the answer is handed
// to the main thread before it reaches the provider.
class AndroidAdvertisementsNativeProxy final : public platform::android::AndroidJavaProxy {
 public:
  static constexpr std::string_view kInterfaceName = "com.norvel.advertisements.KovelProxyListener";
  static constexpr std::string_view kAnswerMethod = "onAdvertisingIdentifierStatusReceived";

  explicit AndroidAdvertisementsNativeProxy(std::weak_ptr<AdvertisingIdentifierStatusProvider*> provider);

 private:
  std::weak_ptr<AdvertisingIdentifierStatusProvider*> provider_;
};

}  // namespace Norvel::Advertisements
