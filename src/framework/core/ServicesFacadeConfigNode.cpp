/*
 * Maps the "servicesFacade" settings to members: the Describe methods pair each key with its
 * field, and ByTypeKey finds a slot's entry by the same key text. A new slot therefore needs a
 * member, a branch in ByTypeKey and a Field line, with identical spelling in both.
 */
#include "framework/core/ServicesFacadeConfigNode.h"

namespace Norvel {

// The match is case-sensitive. A known key with no configured type gives a pointer to an empty
// string, not nullptr, so callers must test both. The pointer refers into this object and must not
// outlive it.
const std::string* ServicesConfig::ByTypeKey(std::string_view key) const {
  if (key == "assetsServiceType") return &assetsServiceType;
  if (key == "advertsServiceType") return &advertsServiceType;
  if (key == "audioServiceType") return &audioServiceType;
  if (key == "dataServiceType") return &dataServiceType;
  if (key == "localizationServiceType") return &localizationServiceType;
  if (key == "loggerConfiguratorServiceType") return &loggerConfiguratorServiceType;
  if (key == "pluginsServiceType") return &pluginsServiceType;
  if (key == "stateServiceType") return &stateServiceType;
  if (key == "storeServiceType") return &storeServiceType;
  if (key == "dateTimeServiceType") return &dateTimeServiceType;
  return nullptr;
}

void ServicesConfig::Describe(ConfigFields& f) {
  f.Field("assetsServiceType", assetsServiceType);
  f.Field("advertsServiceType", advertsServiceType);
  f.Field("audioServiceType", audioServiceType);
  f.Field("dataServiceType", dataServiceType);
  f.Field("localizationServiceType", localizationServiceType);
  f.Field("loggerConfiguratorServiceType", loggerConfiguratorServiceType);
  f.Field("pluginsServiceType", pluginsServiceType);
  f.Field("stateServiceType", stateServiceType);
  f.Field("storeServiceType", storeServiceType);
  f.Field("dateTimeServiceType", dateTimeServiceType);
}

void ServicesFacadeConfigNode::Describe(ConfigFields& f) {
  f.Field("initializeCoreAutomatically", initializeCoreAutomatically);
  f.Field("remoteConfigHandlerTypeName", remoteConfigHandlerTypeName);
  f.Field("waitForRemoteConfig", waitForRemoteConfig);
  // The slot entries form a nested group under this key, with ServicesConfig::Describe naming its
  // fields.
  f.Field("servicesConfig", servicesConfig);
  f.Field("ignoredInitializationFailureTypes", ignoredInitializationFailureTypes);
}

}  // namespace Norvel
