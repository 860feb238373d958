/*
 * Runs a service's start and stop and tells the caller when each is done. The synchronous base
 * calls `done` before returning. The asynchronous one stores `done`, starts the work, and passes
 * each report through the main thread to a Finish method, which updates the state, raises events
 * and calls `done`.
 */
#include "framework/core/CoreService.h"

#include "framework/core/ThreadUtility.h"

namespace Norvel {

void CoreService::RunInitialize(std::function<void(bool)> done) {
  initialized_ = Initialize();
  done(initialized_);
}

void CoreService::RunDeinitialize(std::function<void()> done) {
  // Cleared first, so IsInitialized() is already false while Deinitialize() runs; the asynchronous
  // base clears it only on the report.
  initialized_ = false;
  Deinitialize();
  done();
}

AsyncCoreService::AsyncCoreService() : alive_(std::make_shared<int>(0)) {}
AsyncCoreService::~AsyncCoreService() = default;

void AsyncCoreService::RunInitialize(std::function<void(bool)> done) {
  // Stored before the work starts, because Initialize may report before it returns, as the default
  // does.
  initDone_ = std::move(done);
  WillInitialize.Invoke();
  std::weak_ptr<int> alive = alive_;
  Initialize([this, alive](bool ok) {
    Utility::ThreadUtility::ExecuteOnMainThread([this, alive, ok] {
      if (!alive.expired()) FinishInitialization(ok);
    });
  });
}

void AsyncCoreService::RunDeinitialize(std::function<void()> done) {
  deinitDone_ = std::move(done);
  WillDeinitialize.Invoke();
  std::weak_ptr<int> alive = alive_;
  Deinitialize([this, alive] {
    Utility::ThreadUtility::ExecuteOnMainThread([this, alive] {
      if (!alive.expired()) FinishDeinitialization();
    });
  });
}

void AsyncCoreService::OnInitializationFinished(bool success) {
  std::weak_ptr<int> alive = alive_;
  Utility::ThreadUtility::ExecuteOnMainThread([this, alive, success] {
    if (!alive.expired()) FinishInitialization(success);
  });
}

void AsyncCoreService::OnDeinitialized() {
  std::weak_ptr<int> alive = alive_;
  Utility::ThreadUtility::ExecuteOnMainThread([this, alive] {
    if (!alive.expired()) FinishDeinitialization();
  });
}

void AsyncCoreService::FinishInitialization(bool success) {
  if (!initDone_) return;  // not initialising, or this round was already reported
  // Taken out before the events run, so a repeated report from a handler finds it empty. A
  // moved-from std::function has an unspecified state, hence the explicit nullptr.
  auto done = std::move(initDone_);
  initDone_ = nullptr;
  initialized_ = success;
  if (success)
    InitializationSucceeded.Invoke();
  else
    InitializationFailed.Invoke();
  done(success);
}

void AsyncCoreService::FinishDeinitialization() {
  if (!deinitDone_) return;
  auto done = std::move(deinitDone_);
  deinitDone_ = nullptr;
  initialized_ = false;
  Deinitialized.Invoke();
  done();
}

}  // namespace Norvel
