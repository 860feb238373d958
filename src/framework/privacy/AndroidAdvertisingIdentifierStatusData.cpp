/*
 * Turns the system's limit-tracking flag into a stored consent status. A wait, or a status read
 * with nothing stored, goes through BeginRequest; the listener brings the answer back to the main
 * thread, where AdvertisingIdentifierStatusReceived stores it, raises the notice if it changed and
 * releases the waiting callers. A request that cannot be made ends in FailRequest instead. The
 * flag isInitializing_ and the completion source are set and cleared together and mark the request
 * in flight.
 */
#include "framework/privacy/AndroidAdvertisingIdentifierStatusData.h"

#include "engine/core/Settings.h"
#include "framework/core/Log.h"
#include "framework/core/ThreadUtility.h"
#include "framework/privacy/ConsentStatusDataUtility.h"
#include "platform/android/AndroidJavaClass.h"

#include <cassert>
#include <stdexcept>

namespace Norvel::Privacy {

namespace android = platform::android;

namespace {
// Takes the source by value so that it lives in the coroutine while it waits; the bool result is
// dropped, since only completion or failure matters to the callers.
engine::Task<void> AwaitInitialization(engine::TaskCompletionSource<bool> source) {
  co_await source.GetTask();
}

void ThrowIfFailed(const android::JavaResult& result) {
  if (!result.ok())
    throw std::runtime_error("Advertising identifier consent request failed: " + result.error());
}
}  // namespace

AndroidAdvertisingIdentifierStatusData::AndroidAdvertisingIdentifierStatusData()
    : consentStatusPrefKey_(
          ConsentStatusDataUtility::GetConsentStatusPrefKey(ConsentType::AdvertisingIdentifier)),
      link_(std::make_shared<AndroidAdvertisingIdentifierStatusData*>(this)) {}

AndroidAdvertisingIdentifierStatusData::~AndroidAdvertisingIdentifierStatusData() = default;

engine::Task<void> AndroidAdvertisingIdentifierStatusData::WaitForInitialization() {
  // BeginRequest runs here, in an ordinary function, so the request starts even if the returned
  // task is never awaited.
  return AwaitInitialization(BeginRequest());
}

engine::TaskCompletionSource<bool> AndroidAdvertisingIdentifierStatusData::BeginRequest() {
  assert(engine::MainThreadQueue::IsMainThread() && "advertising identifier consent: main thread only");
  if (isInitializing_ && taskCompletionSource_) return *taskCompletionSource_;
  isInitializing_ = true;
  taskCompletionSource_.emplace();
  // A copy is returned because FailRequest, or an answer given inside the call, empties the member
  // before this method ends.
  engine::TaskCompletionSource<bool> source = *taskCompletionSource_;
  try {
    RequestAdvertisingInfo();
  } catch (...) {
    FailRequest(std::current_exception());
  }
  return source;
}

void AndroidAdvertisingIdentifierStatusData::RequestAdvertisingInfo() {
  const android::AndroidJavaClass nativeClass{std::string(AdvertisementsJavaClass)};
  const android::JavaResult singleton = nativeClass.TryCallStatic("getInstance");
  ThrowIfFailed(singleton);
  const auto instance = singleton.As<android::JavaObject>();
  if (!instance || instance->IsNull())
    throw std::runtime_error("Advertising identifier consent request failed: " +
                             std::string(AdvertisementsJavaClass) + ".getInstance() gave no object");
  // The listener goes in before the question is asked, so that the answer has somewhere to arrive.
  ThrowIfFailed(instance->TryCall("setKovelProxyListener",
                                  std::make_shared<AdvertisingIdentifierAndroidJavaProxy>(
                                      std::weak_ptr<AndroidAdvertisingIdentifierStatusData*>(link_))));
  ThrowIfFailed(instance->TryCall("determineAdvertisingInfo"));
}

void AndroidAdvertisingIdentifierStatusData::FailRequest(const std::exception_ptr& error) {
  // Not left pending: the next wait asks again instead of hanging on a request that was never made.
  isInitializing_ = false;
  if (!taskCompletionSource_) return;
  auto source = std::move(*taskCompletionSource_);
  taskCompletionSource_.reset();
  source.SetException(error);
}

void AndroidAdvertisingIdentifierStatusData::AdvertisingIdentifierStatusReceived(
    bool isLimitTrackingEnabled) {
  const ConsentStatus status = isLimitTrackingEnabled ? ConsentStatus::Denied : ConsentStatus::Granted;
  // Example: with Granted stored, a flag of true writes Denied and raises the notice; the same
  // flag again changes nothing. The write comes first, so listeners that read the status see the
  // new one.
  if (static_cast<int>(status) != engine::Settings::GetInt(consentStatusPrefKey_, 0)) {
    SetCachedConsentStatus(status);
    ConsentStatusChanged.Invoke(status);
  }
  // The status above is updated even when no request is pending; only the waiting callers depend
  // on this flag.
  if (isInitializing_) {
    isInitializing_ = false;
    if (taskCompletionSource_) {
      auto source = std::move(*taskCompletionSource_);
      taskCompletionSource_.reset();
      source.SetResult(true);
    }
  }
}

ConsentStatus AndroidAdvertisingIdentifierStatusData::GetConsentStatus() {
  // With nothing stored the answer is not awaited: this call gives Unknown, and the later notice
  // or a new read brings the real status.
  if (IsConsentStatusCached()) return CachedConsentStatus();
  (void)BeginRequest();
  return ConsentStatus::Unknown;
}

void AndroidAdvertisingIdentifierStatusData::SetConsentStatus(ConsentStatus /*consentStatus*/) {
  Log::Warning(kSetNotSupported);
}

ConsentStatus AndroidAdvertisingIdentifierStatusData::CachedConsentStatus() const {
  return ConsentStatusDataUtility::FromStoredValue(engine::Settings::GetInt(consentStatusPrefKey_, 0));
}

void AndroidAdvertisingIdentifierStatusData::SetCachedConsentStatus(ConsentStatus consentStatus) {
  engine::Settings::SetInt(consentStatusPrefKey_, static_cast<int>(consentStatus));
}

bool AndroidAdvertisingIdentifierStatusData::IsConsentStatusCached() const {
  return engine::Settings::HasKey(consentStatusPrefKey_);
}

AdvertisingIdentifierAndroidJavaProxy::AdvertisingIdentifierAndroidJavaProxy(
    const std::weak_ptr<AndroidAdvertisingIdentifierStatusData*>& statusData)
    : AndroidJavaProxy(std::string(kInterfaceName)) {
  AddMethod(std::string(kAnswerMethod),
            [statusData](const std::string& /*adId*/, const std::string& /*errorMessage*/,
                         bool isLimitTrackingEnabled) {
              // The native side answers on its own thread; the settings, the notice and the waiting requests
              // are the main thread's.
              Utility::ThreadUtility::ExecuteOnMainThread([statusData, isLimitTrackingEnabled] {
                // The lock keeps only the pointer cell alive, not the object, so the check and the
                // call stay together in this main-thread step.
                if (auto data = statusData.lock())
                  (*data)->AdvertisingIdentifierStatusReceived(isLimitTrackingEnabled);
              });
            });
}

}  // namespace Norvel::Privacy
