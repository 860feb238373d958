/*
 * A status store that stores nothing: construction fails unless the data service is registered,
 * and reads, writes and saves log the missing service and give a neutral answer.
 */
#include "framework/privacy/DataServiceConsentStatusData.h"

#include "framework/core/Core.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Log.h"

namespace Norvel::Privacy {

DataServiceConsentStatusData::DataServiceConsentStatusData() {
  // Looked up by interface name, because no type for the data service is available here.
  if (!Core::GetService(kDataServiceInterface)) throw InvalidOperationException(std::string(kModuleMissing));
}

// The constant false doubles as the "not saved" result of SaveConsentStatuses; the other callers
// ignore it.
bool DataServiceConsentStatusData::ReportMissingDataService() const {
  Log::ErrorFormat("{0} not found. Make sure Data module is installed when using '{1}'.", "IDataService",
                   "DataServiceConsentStatusData");
  return false;
}

engine::Task<void> DataServiceConsentStatusData::WaitForInitialization() { co_return; }

ConsentStatus DataServiceConsentStatusData::GetConsentStatus(ConsentType /*consentType*/) {
  ReportMissingDataService();
  return ConsentStatus::Unknown;
}

void DataServiceConsentStatusData::SetConsentStatus(ConsentType /*consentType*/,
                                                    ConsentStatus /*consentStatus*/) {
  ReportMissingDataService();
}

engine::Task<bool> DataServiceConsentStatusData::SaveConsentStatuses() {
  co_return ReportMissingDataService();
}

}  // namespace Norvel::Privacy
