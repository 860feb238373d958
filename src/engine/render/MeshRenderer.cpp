/*
 * Ties the serialised names of the component's drawing settings to its members, on top of
 * Component's own.
 */
#include "engine/render/MeshRenderer.h"

namespace engine {

void MeshRenderer::Reflect(TypeBuilder<MeshRenderer>& t) {
  t.Base<Component>();
  t.Field("color", &MeshRenderer::color);
  t.Field("castShadows", &MeshRenderer::castShadows);
  t.Field("drawColliders", &MeshRenderer::drawColliders);
}

}  // namespace engine
