/*
 * Enters the frame host in the engine's component registry, and the logger configurator's
 * interface and implementation in the service registry.
 */
#include "framework/core/FrameworkCore.h"

#include "engine/core/Reflection.h"
#include "framework/core/LoggerConfigurator.h"
#include "framework/core/ServiceTypeRegistry.h"
#include "framework/core/TesselHost.h"

namespace Norvel {

void RegisterFrameworkCoreTypes() {
  using namespace FilteredLoggerConfigurator;
  engine::TypeRegistry::Get().RegisterComponent<Kovel::TesselHost>(std::string(Kovel::TesselHost::kTypeName));
  // The default type and the interface list below use the same kFullName constants as the
  // registrations, so the names agree; keep them paired when renaming or replacing the service.
  ServiceTypeRegistry::RegisterInterface({
      .fullName = std::string(ILoggerConfiguratorService::kFullName),
      .typeKey = {.TypeKey = "loggerConfiguratorServiceType",
                  .DefaultType = std::string(LoggerConfiguratorService::kFullName)},
  });
  ServiceTypeRegistry::RegisterService<LoggerConfiguratorService>({
      .fullName = std::string(LoggerConfiguratorService::kFullName),
      .interfaces = {std::string(ILoggerConfiguratorService::kFullName)},
  });
}

}  // namespace Norvel
