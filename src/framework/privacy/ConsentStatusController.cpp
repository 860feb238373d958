/*
 * Splits consent statuses between two backends: reads and writes of AdvertisingIdentifier go to
 * the platform's source, those of other types to the named store. The constructor creates both and
 * subscribes to the source's change event, which is passed on with the type added, and the
 * destructor unsubscribes. A missing backend turns reads into Unknown and writes into nothing, so
 * callers need no checks of their own.
 */
#include "framework/privacy/ConsentStatusController.h"

#include "framework/core/Log.h"
#include "framework/privacy/ConsentConfigNode.h"
#include "framework/privacy/PrivacyTypeRegistry.h"

#include <exception>

namespace Norvel::Privacy {

namespace {
constexpr std::string_view kStoreMissing =
    "{0} could not create instance of '{1}'. Consent statuses won't be saved. Check '{2}'";
constexpr std::string_view kSourceMissing =
    "{0} could not find implementation of '{1}' for current platform. Status of AdvertisingIdentifier "
    "consent "
    "will stay Unknown.";
constexpr std::string_view kSourceInterface = "IAdvertisingIdentifierStatusData";
}  // namespace

ConsentStatusController::ConsentStatusController(std::string_view consentStatusDataTypeName) {
  // A name that is not found and a create() that throws end alike, with an empty store and the
  // error below, and construction still goes on to the advertising-identifier source.
  try {
    if (const auto* entry = FactoryRegistry<IConsentStatusData>::Find(consentStatusDataTypeName))
      consentStatusData_ = entry->create();
  } catch (const std::exception& e) {
    Log::Error(e.what());
    consentStatusData_.reset();
  }
  if (!consentStatusData_)
    Log::ErrorFormat(kStoreMissing, kTypeName, consentStatusDataTypeName, ConsentConfigNode::kTypeName);

  const auto* source =
      FactoryRegistry<IAdvertisingIdentifierStatusData>::FirstFor(PrivacyPlatform::Current());
  if (!source) {
    Log::WarningFormat(kSourceMissing, kTypeName, kSourceInterface);
    return;
  }
  advertisingIdentifierStatusData_ = source->create();
  if (advertisingIdentifierStatusData_)
    advertisingIdentifierStatusData_->ConsentStatusChanged.Add(
        this, &ConsentStatusController::OnAdvertisingIdentifierStatusChanged);
}

ConsentStatusController::~ConsentStatusController() {
  // The handler is bound to this object, so it has to come off before the object's lifetime ends.
  if (advertisingIdentifierStatusData_)
    advertisingIdentifierStatusData_->ConsentStatusChanged.Remove(
        this, &ConsentStatusController::OnAdvertisingIdentifierStatusChanged);
}

void ConsentStatusController::OnAdvertisingIdentifierStatusChanged(ConsentStatus status) {
  // Only changes the source reports arrive here; a write to the store raises no event from this
  // class.
  ConsentStatusChanged.Invoke(ConsentType::AdvertisingIdentifier, status);
}

engine::Task<void> ConsentStatusController::WaitForInitialization() {
  if (advertisingIdentifierStatusData_) co_await advertisingIdentifierStatusData_->WaitForInitialization();
  if (consentStatusData_) co_await consentStatusData_->WaitForInitialization();
}

ConsentStatus ConsentStatusController::GetConsentStatus(ConsentType consentType) {
  // The comparison is exact: a combined mask such as 10 (Analytics with AdvertisingIdentifier)
  // goes to the store.
  if (consentType == ConsentType::AdvertisingIdentifier)
    return advertisingIdentifierStatusData_ ? advertisingIdentifierStatusData_->GetConsentStatus()
                                            : ConsentStatus::Unknown;
  return consentStatusData_ ? consentStatusData_->GetConsentStatus(consentType) : ConsentStatus::Unknown;
}

void ConsentStatusController::SetConsentStatus(ConsentType consentType, ConsentStatus consentStatus) {
  if (consentType == ConsentType::AdvertisingIdentifier) {
    if (advertisingIdentifierStatusData_) advertisingIdentifierStatusData_->SetConsentStatus(consentStatus);
    // Returns even without a source, so an advertising-identifier status never reaches the store.
    return;
  }
  if (consentStatusData_) consentStatusData_->SetConsentStatus(consentType, consentStatus);
}

engine::Task<bool> ConsentStatusController::SaveConsentStatuses() {
  if (!consentStatusData_) co_return false;
  co_return co_await consentStatusData_->SaveConsentStatuses();
}

}  // namespace Norvel::Privacy
