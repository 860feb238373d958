// Registers the game's camera components.
#pragma once

namespace game {
void RegisterCameraTypes();
}
