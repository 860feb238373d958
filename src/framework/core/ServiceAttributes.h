// Markers the service core reads from a service type's registration (see ServiceTypeRegistry.h).
#pragma once

#include <string>
#include <vector>

namespace Norvel::Initialization {

// Whether a failed initialisation of this service fails the whole core (unless the configuration lists
// the type in "ignoredInitializationFailureTypes").
struct ServiceInitializationConfigurationAttribute {
  bool FailCoreInitializationOnServiceInitializationFail = false;
};

// Marks the type a service is found under (usually its interface) when that is not its own type.
struct ServiceIdentifyingTypeAttribute {
  std::string type;  // full name; empty: the service's own type
};

// Types (full names of services or of interfaces) the service needs: they are initialised before it.
struct RequiredServicesAttribute {
  std::vector<std::string> types;
};

// Types the service must follow when they are installed, without needing them.
struct InitializeAfterServicesAttribute {
  std::vector<std::string> types;
};

// On a service interface: the entry of "servicesFacade/servicesConfig" that names its implementation
// ("assetsServiceType") and the implementation used when the entry is empty.
struct ServiceTypeKeyAttribute {
  std::string TypeKey;
  std::string DefaultType;
};

}  // namespace Norvel::Initialization
