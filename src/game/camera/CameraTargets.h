// What the cameras look for in a level: the main camera, the player's car and the two bots, and the
// interpolation helpers they share.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {
class Camera;
class Transform;
}  // namespace engine

namespace game {

class Area;

namespace cameras {

// The camera the game is seen through: the follow camera's own camera when the level has one (even
// while another camera has taken over), else the engine's main camera.
engine::Camera* MainCamera();
// The object tagged "Player", else the level manager's car; nullptr when there is neither.
engine::Transform* PlayerTransform();
// The scene's red (Bot1) or green (Bot2) bot car, as the area manager lists its bots.
engine::Transform* RedBot();
engine::Transform* GreenBot();
// The red (Bot1) or green (Bot2) bot assigned to an area (nullptr when it has none); without an area,
// the scene's bot of that colour.
engine::Transform* AreaBot(const Area* area, bool red);

// Direction spherically, length linearly, as a mainstream engine's vector slerp (t clamped to 0..1).
engine::Vector3 SlerpVector(const engine::Vector3& a, const engine::Vector3& b, float t);

}  // namespace cameras
}  // namespace game
