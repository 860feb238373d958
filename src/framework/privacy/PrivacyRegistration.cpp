/*
 * Fills the registries from which privacy types are later picked by name or platform. Services go
 * to ServiceTypeRegistry, views and status sources to one FactoryRegistry per interface, and the
 * popup receiver to the engine's own type registry. The factory entries hold only a creating
 * function, so no view or store is made here.
 */
#include "framework/privacy/PrivacyRegistration.h"

#include "engine/core/Reflection.h"
#include "framework/core/ServiceTypeRegistry.h"
#include "framework/privacy/AdvertisementsService.h"
#include "framework/privacy/AdvertisingIdentifierConsentView.h"
#include "framework/privacy/AndroidAdvertisingIdentifierStatusData.h"
#include "framework/privacy/AndroidAdvertisingIdentifierStatusProvider.h"
#include "framework/privacy/ApplicationMetadataService.h"
#include "framework/privacy/ConsentService.h"
#include "framework/privacy/DataServiceConsentStatusData.h"
#include "framework/privacy/PrivacyPolicyView.h"
#include "framework/privacy/PrivacyPolicyViewController.h"
#include "framework/privacy/PrivacyTypeRegistry.h"
#include "framework/privacy/SettingsConsentStatusData.h"

#include <string>

namespace Norvel::Privacy {

namespace {
// The name constants are string views, while the factory entries own their strings.
std::string S(std::string_view v) { return std::string(v); }
}  // namespace

// Repeating the call replaces factory entries with the same full name in place, so the two views
// stay two entries and keep their order.
void RegisterPrivacyTypes() {
  using Advertisements::AdvertisementsService;
  using Advertisements::AdvertisingIdentifierStatusProvider;
  using Advertisements::AndroidAdvertisingIdentifierStatusProvider;
  using Advertisements::IAdvertisementsService;
  using Metadata::ApplicationMetadataService;
  using Metadata::IApplicationMetadataService;

  // The services below name these interfaces by the same constants, so both sides stay in step
  // when a name changes.
  ServiceTypeRegistry::RegisterInterface({.fullName = S(IConsentService::kFullName)});
  ServiceTypeRegistry::RegisterInterface({.fullName = S(IAdvertisementsService::kFullName)});
  ServiceTypeRegistry::RegisterInterface({.fullName = S(IApplicationMetadataService::kFullName)});

  ServiceTypeRegistry::RegisterService<ApplicationMetadataService>({
      .fullName = S(ApplicationMetadataService::kFullName),
      .interfaces = {S(IApplicationMetadataService::kFullName)},
  });
  ServiceTypeRegistry::RegisterService<AdvertisementsService>({
      .fullName = S(AdvertisementsService::kFullName),
      .interfaces = {S(IAdvertisementsService::kFullName)},
  });
  // The automatic request at initialisation may show the popup, which reads the metadata service's
  // addresses: that service comes first when it is installed.
  ServiceTypeRegistry::RegisterService<ConsentService>({
      .fullName = S(ConsentService::kFullName),
      .interfaces = {S(IConsentService::kFullName)},
      .initializeAfter = {.types = {S(IApplicationMetadataService::kFullName)}},
  });

  // With no platform list an entry serves every platform. A configuration selects it by full name,
  // such as "Norvel.Privacy.PrivacyPolicyView".
  FactoryRegistry<IConsentView>::Register<PrivacyPolicyView>(S(PrivacyPolicyView::kFullName));
  FactoryRegistry<IConsentView>::Register<AdvertisingIdentifierConsentView>(
      S(AdvertisingIdentifierConsentView::kFullName));
  FactoryRegistry<IConsentStatusData>::Register<SettingsConsentStatusData>(
      S(SettingsConsentStatusData::kFullName));
  // Registering this store cannot throw; its constructor's check runs only when the entry's create
  // function is called.
  FactoryRegistry<IConsentStatusData>::Register<DataServiceConsentStatusData>(
      S(DataServiceConsentStatusData::kFullName));
  // Limited to one platform: FirstFor("Android") can return this entry, while for another name it
  // is passed over and the result is null if nothing else serves it.
  FactoryRegistry<IAdvertisingIdentifierStatusData>::Register<AndroidAdvertisingIdentifierStatusData>(
      S(AndroidAdvertisingIdentifierStatusData::kFullName), {S(PrivacyPlatform::kAndroid)});
  FactoryRegistry<AdvertisingIdentifierStatusProvider>::Register<AndroidAdvertisingIdentifierStatusProvider>(
      S(AndroidAdvertisingIdentifierStatusProvider::kFullName), {S(PrivacyPlatform::kAndroid)});

  // The receiver is added to a game object as a component by GetOrAddProxy, not made through a
  // factory.
  engine::TypeRegistry::Get().RegisterComponent<PrivacyPolicyViewController>(
      S(PrivacyPolicyViewController::kTypeName));
}

}  // namespace Norvel::Privacy
