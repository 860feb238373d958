/*
 * Asks the native class for the advertising identifier and hands its answer to the base class. The
 * request registers a listener proxy and then starts the query; the proxy builds a status from the
 * answer and passes it to OnAdvertisingIdentifierStatusReceived on the main thread. A step that
 * fails throws, and the base class turns that into a failure of the pending task.
 */
#include "framework/privacy/AndroidAdvertisingIdentifierStatusProvider.h"

#include "framework/core/ThreadUtility.h"
#include "platform/android/AndroidJavaClass.h"

#include <stdexcept>

namespace Norvel::Advertisements {

namespace android = platform::android;

namespace {
// Thrown into the waiting callers when the native class cannot be reached at all.
void ThrowIfFailed(const android::JavaResult& result) {
  if (!result.ok()) throw std::runtime_error("Advertising identifier request failed: " + result.error());
}
}  // namespace

void AndroidAdvertisingIdentifierStatusProvider::RequestAdvertisingIdentifierStatus() {
  const android::AndroidJavaClass nativeClass{std::string(AdvertisementsJavaClass)};
  const android::JavaResult singleton = nativeClass.TryCallStatic("getInstance");
  ThrowIfFailed(singleton);
  const auto instance = singleton.As<android::JavaObject>();
  if (!instance || instance->IsNull())
    throw std::runtime_error("Advertising identifier request failed: " +
                             std::string(AdvertisementsJavaClass) + ".getInstance() gave no object");
  // Registered before the query starts, so that an early answer has a receiver.
  ThrowIfFailed(
      instance->TryCall("setKovelProxyListener", std::make_shared<AndroidAdvertisementsNativeProxy>(Link())));
  ThrowIfFailed(instance->TryCall("determineAdvertisingInfo"));
}

AndroidAdvertisementsNativeProxy::AndroidAdvertisementsNativeProxy(
    std::weak_ptr<AdvertisingIdentifierStatusProvider*> provider)
    : AndroidJavaProxy(std::string(kInterfaceName)), provider_(std::move(provider)) {
  AddMethod(std::string(kAnswerMethod),
            [link = provider_](std::string adId, std::string errorMessage, bool /*isLimitTrackingEnabled*/) {
              // An answer from the native class counts as supported even when it carries an error
              // text.
              AdvertisingIdentifierStatus status(std::move(adId), std::move(errorMessage), true);
              Utility::ThreadUtility::ExecuteOnMainThread([link, status = std::move(status)] {
                if (auto provider = link.lock()) {
                  // The cast holds because this provider class passed in its own Link(); it also
                  // gives the friend proxy access to the protected method.
                  auto* android = static_cast<AndroidAdvertisingIdentifierStatusProvider*>(*provider);
                  android->OnAdvertisingIdentifierStatusReceived(status);
                }
              });
            });
}

}  // namespace Norvel::Advertisements
