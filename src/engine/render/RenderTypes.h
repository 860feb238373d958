// Registration of the drawable state components (cameras, mesh renderers, particle bursts).
#pragma once

namespace engine {

// Idempotent.
void RegisterRenderTypes();

}  // namespace engine
