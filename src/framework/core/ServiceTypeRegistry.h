// The framework's type registry: service types by full name (and former names), their factories, the
// interfaces they implement and their ordering markers. Libraries register their services from an explicit
// function (no static registrars):
//
//   void Norvel::Privacy::RegisterPrivacyTypes() {
//     Norvel::ServiceTypeRegistry::RegisterInterface({.fullName = "Norvel.Privacy.IConsentService"});
//     Norvel::ServiceTypeRegistry::RegisterService<ConsentService>({
//         .fullName = "Norvel.Privacy.ConsentService",
//         .interfaces = {"Norvel.Privacy.IConsentService"},
//         .required = {.types = {"Norvel.Privacy.IAdvertisementsService"}},
//     });
//   }
//
// Registering the same full name again replaces the entry (registration functions may run twice).
#pragma once

#include "framework/core/CoreService.h"
#include "framework/core/ServiceAttributes.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Norvel {

struct ServiceTypeInfo {
  std::string fullName;                  // "Norvel.Assets.AssetsService"
  std::vector<std::string> formerNames;  // names older configurations may still use
  std::vector<std::string> interfaces;   // full names of the service interfaces the type implements
  Initialization::RequiredServicesAttribute required;
  Initialization::InitializeAfterServicesAttribute initializeAfter;
  Initialization::ServiceInitializationConfigurationAttribute initialization;
  Initialization::ServiceIdentifyingTypeAttribute identifyingType;
  // False: created only when a "servicesConfig" entry names it (implementations of a well-known slot are
  // always created that way).
  bool autoCreate = true;
  std::function<std::unique_ptr<ICoreServiceBase>()> create;  // filled by RegisterService<T>

  // The full name, a former name, an interface or the identifying type equals `name`.
  bool Answers(std::string_view name) const;
  bool Implements(std::string_view interfaceName) const;
};

struct ServiceInterfaceInfo {
  std::string fullName;                             // "Norvel.Assets.IAssetsService"
  Initialization::ServiceTypeKeyAttribute typeKey;  // set for the interfaces of well-known slots
};

class ServiceTypeRegistry {
 public:
  template <class T>
  static void RegisterService(ServiceTypeInfo info) {
    static_assert(std::is_base_of_v<ICoreServiceBase, T>,
                  "services derive from CoreService or AsyncCoreService");
    info.create = [] { return std::unique_ptr<ICoreServiceBase>(std::make_unique<T>()); };
    Register(std::move(info));
  }
  static void Register(ServiceTypeInfo info);  // `create` must be set
  static void RegisterInterface(ServiceInterfaceInfo info);
  static void Unregister(std::string_view fullName);  // tests

  // By full name or former name; nullptr when unknown.
  static const ServiceTypeInfo* FindType(std::string_view name);
  static const ServiceInterfaceInfo* FindInterface(std::string_view name);
  // An instance made without arguments; nullptr for an unknown name.
  static std::unique_ptr<ICoreServiceBase> CreateInstance(std::string_view name);
  // Concrete types implementing `interfaceName`, in registration order.
  static std::vector<ServiceTypeInfo> ImplementationsOf(std::string_view interfaceName);
  static std::vector<ServiceTypeInfo> AllServices();         // registration order
  static std::vector<ServiceInterfaceInfo> AllInterfaces();  // registration order
};

}  // namespace Norvel
