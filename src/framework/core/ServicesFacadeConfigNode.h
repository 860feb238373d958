// The service core's own configuration node ("servicesFacade"): automatic start, the implementations of
// the well-known slots and the services whose failure does not fail the core.
#pragma once

#include "framework/core/ConfigNode.h"

#include <string>
#include <string_view>
#include <vector>

namespace Norvel {

struct ServicesConfig {
  std::string assetsServiceType;
  std::string advertsServiceType;
  std::string audioServiceType;
  std::string dataServiceType;
  std::string localizationServiceType;
  std::string loggerConfiguratorServiceType;
  std::string pluginsServiceType;
  std::string stateServiceType;
  std::string storeServiceType;
  std::string dateTimeServiceType;

  // The entry named by a slot interface's TypeKey ("assetsServiceType"); nullptr for an unknown key.
  const std::string* ByTypeKey(std::string_view typeKey) const;
  void Describe(ConfigFields& f);
};

class ServicesFacadeConfigNode final : public ConfigNode {
 public:
  static constexpr std::string_view ConfigKey = "servicesFacade";
  static constexpr std::string_view DefaultNodeFileName = "Services Facade Config Node";

  bool initializeCoreAutomatically = false;
  std::string remoteConfigHandlerTypeName;
  bool waitForRemoteConfig = false;
  ServicesConfig servicesConfig;
  std::vector<std::string> ignoredInitializationFailureTypes;

  void Describe(ConfigFields& f) override;
};

}  // namespace Norvel
