// Registration of the framework core's types: the frame host component, the configurator service and
// its interface. Idempotent; the application and tests call it before the framework starts.
#pragma once

namespace Norvel {

void RegisterFrameworkCoreTypes();

}  // namespace Norvel
