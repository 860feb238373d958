/*
 * Shares one platform request among the callers that ask while it runs. The first call creates a
 * completion source and asks the derived class; later calls get a task from that same source until
 * an answer or a failure completes it and clears the pending state. Nothing here is locked, so
 * calls and answers belong on the main thread.
 */
#include "framework/privacy/AdvertisingIdentifierStatusProvider.h"

#include <cassert>

namespace Norvel::Advertisements {

AdvertisingIdentifierStatusProvider::AdvertisingIdentifierStatusProvider()
    : link_(std::make_shared<AdvertisingIdentifierStatusProvider*>(this)) {}

AdvertisingIdentifierStatusProvider::~AdvertisingIdentifierStatusProvider() = default;

engine::Task<AdvertisingIdentifierStatusPtr>
AdvertisingIdentifierStatusProvider::GetAdvertisingIdentifierStatusAsync() {
  assert(engine::MainThreadQueue::IsMainThread() && "advertising identifier requests: main thread only");
  if (!isGettingAdvertisingIdentifierStatus_) {
    isGettingAdvertisingIdentifierStatus_ = true;
    taskCompletionSource_.emplace();
    // A copy first: a provider that answers synchronously clears the pending source inside the call.
    engine::TaskCompletionSource<AdvertisingIdentifierStatusPtr> source = *taskCompletionSource_;
    // A throw from the platform call becomes a failure of the task, so callers meet it when they
    // await, not here.
    try {
      RequestAdvertisingIdentifierStatus();
    } catch (...) {
      OnAdvertisingIdentifierStatusFailed(std::current_exception());
    }
    return source.GetTask();
  }
  return taskCompletionSource_->GetTask();
}

void AdvertisingIdentifierStatusProvider::OnAdvertisingIdentifierStatusReceived(
    const AdvertisingIdentifierStatus& status) {
  if (!taskCompletionSource_) return;  // an answer nobody asked for
  // The pending state is cleared before the result is set, so a caller resumed by SetResult can
  // start a new request.
  auto source = std::move(*taskCompletionSource_);
  taskCompletionSource_.reset();
  isGettingAdvertisingIdentifierStatus_ = false;
  source.SetResult(AdvertisingIdentifierStatusPtr(std::make_shared<AdvertisingIdentifierStatus>(status)));
}

void AdvertisingIdentifierStatusProvider::OnAdvertisingIdentifierStatusFailed(std::exception_ptr error) {
  if (!taskCompletionSource_) return;
  auto source = std::move(*taskCompletionSource_);
  taskCompletionSource_.reset();
  isGettingAdvertisingIdentifierStatus_ = false;
  source.SetException(std::move(error));
}

}  // namespace Norvel::Advertisements
