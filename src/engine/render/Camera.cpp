/*
 * Registers the camera's settings for reflection and picks the main camera by scanning the scene
 * anew on every call, so changed depths count at once.
 */
#include "engine/render/Camera.h"

#include "engine/core/GameObject.h"

namespace engine {

void Camera::Reflect(TypeBuilder<Camera>& t) {
  t.Base<Component>();
  t.Field("fieldOfView", &Camera::fieldOfView);
  t.Field("nearClipPlane", &Camera::nearClipPlane);
  t.Field("farClipPlane", &Camera::farClipPlane);
  t.Field("depth", &Camera::depth);
  t.Field("backgroundColor", &Camera::backgroundColor);
}

Camera* Camera::main() {
  Camera* best = nullptr;
  for (Camera* c : GameObject::FindObjectsOfType<Camera>()) {
    if (!c->isActiveAndEnabled()) continue;
    // Strictly greater, so equal depths keep the earlier one.
    if (!best || c->depth > best->depth) best = c;
  }
  return best;
}

}  // namespace engine
