/*
 * Answers requests for the device's advertising identifier and limit-tracking flag through a
 * listener that must be set beforehand. A request captures the listener and both values, then
 * hands the answer either to the engine's clock or to a worker thread started on demand. Two kinds
 * of lock are in use: the file's shared one guards the options, the singleton and the making of
 * the identifier, while each instance's own guards its listener, job queue and worker flags.
 */
#include "platform/standins/privacy/NativeAdvertisementsStandIn.h"

#include "engine/core/Console.h"
#include "engine/core/Settings.h"
#include "platform/android/JavaClassRegistry.h"
#include "platform/standins/EngineClockAnswer.h"
#include "platform/standins/privacy/RandomUuid.h"

namespace platform::standins {

namespace android = platform::android;

namespace {
struct Shared {
  std::mutex mutex;
  NativeAdvertisementsOptions options;
  std::shared_ptr<NativeAdvertisementsStandIn> instance;
};
Shared& S() {
  static Shared shared;
  return shared;
}
}  // namespace

void NativeAdvertisementsStandIn::Register() {
  android::JavaClassDef def;
  def.Static("getInstance", []() { return android::AndroidJavaObject(Instance()); });
  android::JavaClassRegistry::Register(std::string(kClassName), std::move(def));
}

void NativeAdvertisementsStandIn::Configure(const NativeAdvertisementsOptions& options) {
  std::lock_guard lock(S().mutex);
  S().options = options;
}

NativeAdvertisementsOptions NativeAdvertisementsStandIn::Options() {
  std::lock_guard lock(S().mutex);
  return S().options;
}

std::shared_ptr<NativeAdvertisementsStandIn> NativeAdvertisementsStandIn::Instance() {
  std::lock_guard lock(S().mutex);
  if (!S().instance) S().instance = std::make_shared<NativeAdvertisementsStandIn>();
  return S().instance;
}

// The pointer is copied out and the shared lock released before the join. A queued answer may lead
// to code that asks for the options or the identifier; it would block on that lock while this
// thread waited for it.
void NativeAdvertisementsStandIn::Shutdown() {
  std::shared_ptr<NativeAdvertisementsStandIn> instance;
  {
    std::lock_guard lock(S().mutex);
    instance = S().instance;
  }
  if (instance) instance->StopWorker();
}

std::string NativeAdvertisementsStandIn::DeviceAdvertisingIdentifier() {
  // Under the shared lock: two first requests at once must not make two identifiers.
  std::lock_guard lock(S().mutex);
  std::string id = engine::Settings::GetString(kIdentifierKey);
  if (id.empty()) {
    id = NewRandomUuid();
    engine::Settings::SetString(kIdentifierKey, id);
    engine::Console::Info("NativeAdvertisements: new device advertising identifier " + MaskIdentifier(id));
  }
  return id;
}

bool NativeAdvertisementsStandIn::IsLimitAdTrackingEnabled() {
  {
    std::lock_guard lock(S().mutex);
    // An override wins even when it holds false: the answer is then "off" although the setting is
    // 1.
    if (S().options.limitAdTracking) return *S().options.limitAdTracking;
  }
  return engine::Settings::GetInt(kLimitAdTrackingKey, 0) != 0;
}

void NativeAdvertisementsStandIn::SetLimitAdTrackingSetting(bool enabled) {
  engine::Settings::SetInt(kLimitAdTrackingKey, enabled ? 1 : 0);
}

NativeAdvertisementsStandIn::NativeAdvertisementsStandIn(std::string className)
    : JavaInstance(std::move(className)) {
  AddMethod("setKovelProxyListener",
            [this](android::AndroidJavaObject listener) { SetListener(std::move(listener)); });
  AddMethod("determineAdvertisingInfo", [this]() { DetermineAdvertisingInfo(); });
}

// The worker uses this object's members, and destroying a std::thread that is still joinable
// terminates the program, so it is stopped before the members go.
NativeAdvertisementsStandIn::~NativeAdvertisementsStandIn() { StopWorker(); }

int NativeAdvertisementsStandIn::RequestCount() const {
  std::lock_guard lock(mutex_);
  return requestCount_;
}

void NativeAdvertisementsStandIn::SetListener(android::AndroidJavaObject listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void NativeAdvertisementsStandIn::DetermineAdvertisingInfo() {
  android::AndroidJavaObject listener;
  {
    std::lock_guard lock(mutex_);
    ++requestCount_;
    // Taken together with the count, so a listener set later does not receive this request's
    // answer.
    listener = listener_;
  }
  if (listener.IsNull()) {
    engine::Console::Warning(
        "NativeAdvertisements: determineAdvertisingInfo without a listener; nobody gets the answer."
        " Call setKovelProxyListener first.");
    return;
  }
  // Read now, as the device reads its settings when asked; answered later.
  const std::string id = DeviceAdvertisingIdentifier();
  const bool limited = IsLimitAdTrackingEnabled();
  auto answer = [listener, id, limited] {
    const android::JavaResult r = listener.TryCall(std::string(kListenerMethod), id, std::string(), limited);
    if (r.ok()) return;
    // The bridge's text may quote the arguments; the identifier is personal data and stays masked.
    std::string error = r.error();
    const std::string masked = MaskIdentifier(id);
    // An empty identifier would match everywhere, hence the check. The search resumes behind the
    // inserted mask, so a mask equal to the identifier cannot be found again and loop for ever.
    for (auto at = error.find(id); !id.empty() && at != std::string::npos;
         at = error.find(id, at + masked.size()))
      error.replace(at, id.size(), masked);
    engine::Console::Error("NativeAdvertisements: the listener refused the answer: " + error);
  };
  // The thread option outranks the engine's clock; the worker also serves when
  // AnswersOnEngineClock() is false.
  if (!Options().answerOnThread && AnswersOnEngineClock()) {
    AnswerAfterEngineSeconds(kHeadlessAnswerDelaySeconds, std::move(answer));
    return;
  }
  Post(std::move(answer));
}

void NativeAdvertisementsStandIn::Post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  // Not joinable means never started or already taken by StopWorker, so a new worker starts with
  // the stop flag cleared. It blocks on the mutex until this function returns and then finds the
  // job queued.
  if (!worker_.joinable()) {
    stopping_ = false;
    worker_ = std::thread([this] { RunWorker(); });
  }
  wake_.notify_one();
}

void NativeAdvertisementsStandIn::RunWorker() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping, and every answer was delivered
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    // The job runs unlocked so that the listener may call back into this object. The flag covers
    // the time when the queue is already empty but the last answer is still being delivered;
    // WaitForAnswers would otherwise return too early.
    busy_ = true;
    lock.unlock();
    job();
    lock.lock();
    busy_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
}

void NativeAdvertisementsStandIn::WaitForAnswers() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void NativeAdvertisementsStandIn::StopWorker() {
  std::thread worker;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Moved out under the lock, so of two simultaneous calls only one gets the thread. The join
    // happens after the lock is released, because the worker needs the same mutex to finish. A job
    // that stops its own worker cannot join itself, so the thread is detached then.
    worker = std::move(worker_);
  }
  wake_.notify_all();
  if (worker.joinable() && worker.get_id() != std::this_thread::get_id())
    worker.join();
  else if (worker.joinable())
    worker.detach();
}

}  // namespace platform::standins
