// Base of the platform providers of the advertising identifier. One native request serves every caller
// that asks while it runs; the next call after its answer makes a new request (answers are not cached).
#pragma once

#include "engine/core/Task.h"
#include "framework/privacy/AdvertisingIdentifierStatus.h"

#include <exception>
#include <memory>
#include <optional>

namespace Norvel::Advertisements {

using AdvertisingIdentifierStatusPtr = std::shared_ptr<const IAdvertisingIdentifierStatus>;

class AdvertisingIdentifierStatusProvider {
 public:
  AdvertisingIdentifierStatusProvider();
  virtual ~AdvertisingIdentifierStatusProvider();
  AdvertisingIdentifierStatusProvider(const AdvertisingIdentifierStatusProvider&) = delete;
  AdvertisingIdentifierStatusProvider& operator=(const AdvertisingIdentifierStatusProvider&) = delete;

  // Joins the pending request or starts one (at once, not when first awaited). Main thread.
  engine::Task<AdvertisingIdentifierStatusPtr> GetAdvertisingIdentifierStatusAsync();
  bool isGettingAdvertisingIdentifierStatus() const { return isGettingAdvertisingIdentifierStatus_; }

 protected:
  // Asks the platform; the answer must come back through OnAdvertisingIdentifierStatusReceived (or
  // OnAdvertisingIdentifierStatusFailed when the request could not be made at all).
  virtual void RequestAdvertisingIdentifierStatus() = 0;
  // Main thread. Completes the pending request for every waiting caller.
  void OnAdvertisingIdentifierStatusReceived(const AdvertisingIdentifierStatus& status);
  void OnAdvertisingIdentifierStatusFailed(std::exception_ptr error);

  // A token that reads as expired once the provider is gone: native listeners hold it weakly, so a late
  // answer never reaches a destroyed provider.
  std::weak_ptr<AdvertisingIdentifierStatusProvider*> Link() const { return link_; }

 private:
  bool isGettingAdvertisingIdentifierStatus_ = false;
  std::optional<engine::TaskCompletionSource<AdvertisingIdentifierStatusPtr>> taskCompletionSource_;
  std::shared_ptr<AdvertisingIdentifierStatusProvider*> link_;
};

}  // namespace Norvel::Advertisements
