// Everything the executable registers before a level loads: component and asset types, the engine's
// systems, start-up hooks and the fields of the progress line. Static libraries drop self-registering
// objects, so every layer is named here explicitly.
#pragma once

namespace engine {
class Runtime;
}

namespace app {

// Component and data-asset types of every layer. Idempotent.
void RegisterAllTypes();
// The frame's systems in their order: input first (it is read during the frame), then physics.
// Not audible: sources play silently, with no sound device opened (and no mixing thread started).
void RegisterAllSystems(engine::Runtime& runtime, bool audible = true);
// The load-time steps (StartupHooks). Idempotent.
void RegisterAllStartupHooks();
// Options other layers add to `sandbash play` (PlayExtensions). Idempotent; run before the command line
// is read.
void RegisterAllPlayOptions();
// Fields of the headless progress line (StatusProviders). Idempotent.
void RegisterAllStatusProviders();

}  // namespace app
