/*
 * Picks the platform's identifier provider once, at construction, and forwards later requests to
 * it. A missing or failing provider is logged and leaves the pointer null, and requests then
 * answer null.
 */
#include "framework/privacy/AdvertisementsService.h"

#include "framework/core/Log.h"
#include "framework/privacy/PrivacyTypeRegistry.h"

#include <exception>

namespace Norvel::Advertisements {

namespace {
// Wraps the null in a task, so callers can await the result with or without a provider.
engine::Task<AdvertisingIdentifierStatusPtr> NoStatus() { co_return nullptr; }
}  // namespace

AdvertisementsService::AdvertisementsService() {
  using Registry = Privacy::FactoryRegistry<AdvertisingIdentifierStatusProvider>;
  const auto* entry = Registry::FirstFor(Privacy::PrivacyPlatform::Current());
  if (!entry) {
    Log::Error("Unable to create AdvertisingIdentifierStatusProvider. Implementation not found.");
    return;
  }
  try {
    advertisingIdentifierStatusProvider_ = entry->create();
  } catch (const std::exception&) {
    // A factory that throws and one that returns null meet in the check below, so both are logged
    // with the type's name.
    advertisingIdentifierStatusProvider_.reset();
  }
  if (!advertisingIdentifierStatusProvider_)
    Log::ErrorFormat(
        "Failed to create AdvertisingIdentifierStatusProvider. Could not create instance of type {0}.",
        entry->fullName);
}

AdvertisementsService::~AdvertisementsService() = default;

engine::Task<AdvertisingIdentifierStatusPtr> AdvertisementsService::GetAdvertisingIdentifierStatusAsync() {
  if (!advertisingIdentifierStatusProvider_) {
    Log::Error(
        "Cannot perform GetAdvertisingIdentifierStatusAsync. Advertising identifier status provider does not "
        "exist.");
    return NoStatus();
  }
  return advertisingIdentifierStatusProvider_->GetAdvertisingIdentifierStatusAsync();
}

}  // namespace Norvel::Advertisements
