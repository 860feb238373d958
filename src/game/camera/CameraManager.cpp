/*
 * Polls the digit keys and hands the screen from one listed camera to another. Start puts the main
 * camera in slot 0, and ChangeCameraToIndex keeps currentIndex on the slot last switched to, so
 * that it knows which camera to turn off.
 */
#include "game/camera/CameraManager.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "game/camera/CameraTargets.h"

namespace game {

void CameraManager::Reflect(engine::TypeBuilder<CameraManager>& t) {
  t.Base<engine::Component>();
  t.Field("cameraList", &CameraManager::cameraList);
  t.Field("currentIndex", &CameraManager::currentIndex);
  t.Field("mainCamera", &CameraManager::mainCamera);
}

void CameraManager::Start() {
  mainCamera = cameras::MainCamera();
  // Guarantees that slot 0 exists before it is overwritten; an authored entry there is replaced.
  if (cameraList.empty()) cameraList.emplace_back();
  cameraList[0] = mainCamera;
  if (cameraList.size() > alphaNumList.size())
    engine::Console::Warning("AR: CameraManager '" + gameObject().name() + "' lists " +
                             std::to_string(cameraList.size()) + " cameras; only the first " +
                             std::to_string(alphaNumList.size()) + " have a key");
}

void CameraManager::Update() {
  const std::size_t count = std::min(cameraList.size(), alphaNumList.size());
  for (std::size_t i = 0; i < count; ++i)
    if (engine::Input::GetKeyUp(alphaNumList[i])) ChangeCameraToIndex(int(i));
}

// Both checks come before anything is switched off, so a bad index or an empty slot leaves the
// current camera running.
void CameraManager::ChangeCameraToIndex(int index) {
  if (index < 0 || index >= int(cameraList.size())) {
    engine::Console::Error(kNoSuchSlot);
    return;
  }
  engine::Camera* next = cameraList[std::size_t(index)].Get();
  if (!next) {
    engine::Console::Error(kNoCameraInSlot);
    return;
  }
  engine::Camera* main = mainCamera.Get();
  if (currentIndex >= 0 && currentIndex < int(cameraList.size()))
    if (engine::Camera* current = cameraList[std::size_t(currentIndex)].Get()) {
      // The main camera's object stays active and only its Camera component is toggled.
      if (current != main) current->gameObject().SetActive(false);
      current->SetEnabled(false);
    }
  currentIndex = index;
  // Enabling comes after disabling, so choosing the current slot again ends with its camera on.
  next->SetEnabled(true);
  if (next != main) next->gameObject().SetActive(true);
}

}  // namespace game
