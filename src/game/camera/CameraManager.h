// Switches between the level's cameras with the digit keys of the main row: key i selects camera i,
// camera 0 being the main camera.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Reflection.h"
#include "engine/input/KeyCode.h"

#include <array>
#include <vector>

namespace engine {
class Camera;
}

namespace game {

class CameraManager : public engine::Component {
 public:
  static constexpr const char* kNoSuchSlot = "Nie ma tego slotu";
  static constexpr const char* kNoCameraInSlot = "Nie ma przypietej kamery";
  static constexpr std::array<engine::KeyCode, 10> alphaNumList = {
      engine::KeyCode::Alpha0, engine::KeyCode::Alpha1, engine::KeyCode::Alpha2, engine::KeyCode::Alpha3,
      engine::KeyCode::Alpha4, engine::KeyCode::Alpha5, engine::KeyCode::Alpha6, engine::KeyCode::Alpha7,
      engine::KeyCode::Alpha8, engine::KeyCode::Alpha9};

  std::vector<engine::WeakRef<engine::Camera>> cameraList;  // entry 0 becomes the main camera at start
  int currentIndex = 0;
  engine::WeakRef<engine::Camera> mainCamera;

  static void Reflect(engine::TypeBuilder<CameraManager>& t);

  void ChangeCameraToIndex(int index);

  void Start() override;
  void Update() override;
};

}  // namespace game
