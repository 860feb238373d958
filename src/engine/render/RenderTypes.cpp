/*
 * Hands the render component types and their names to the shared TypeRegistry; a further component
 * in this folder needs its own call here.
 */
#include "engine/render/RenderTypes.h"

#include "engine/core/Reflection.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"

namespace engine {

void RegisterRenderTypes() {
  auto& registry = TypeRegistry::Get();
  registry.RegisterComponent<Camera>("Camera");
  registry.RegisterComponent<MeshRenderer>("MeshRenderer");
  registry.RegisterComponent<ParticleSystem>("ParticleSystem");
}

}  // namespace engine
