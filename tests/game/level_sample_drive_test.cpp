// The drive sample level: the follow camera, offset and crash triggers and the car's engine sound working
// together on the shipped course, car and clips.
#include "GameTestScene.h"

#include "engine/audio/AudioSystem.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTypes.h"
#include "game/audio/AudioManager.h"
#include "game/audio/SoundController.h"
#include "game/camera/VehicleCamera.h"
#include "game/camera/VehicleCameraFollow.h"

#include <algorithm>

namespace game_test {
namespace {

// Runs the level for 360 frames without setting any input and keeps the extremes seen on the way:
// lowest time scale, largest camera distance, highest loop pitch. What comes and goes, such as the
// slowdown, is judged by those extremes after the loop. What must last, such as the camera's
// offset and type or the playing loop, is judged by the final state.
TEST_F(GameTest, DriveSampleFollowsTheCarThroughItsTriggersWithEngineSound) {
  engine::RegisterRenderTypes();
  engine::RegisterAudio(rt().runtime(), {.output = engine::AudioSystemDef::Output::None});
  const auto result = engine::SceneManager::LoadSceneNow("sample_drive");
  ASSERT_TRUE(result.ok) << result.Describe();
  game::LevelManager* level = game::LevelManager::Instance();
  ASSERT_TRUE(level);
  Vehicle* car = level->playerVehicle.Get();
  game::VehicleCameraFollow* follow = game::VehicleCameraFollow::Instance();
  ASSERT_TRUE(car && follow);
  auto* sounds = car->gameObject().GetComponentInChildren<game::SoundController>();
  ASSERT_TRUE(sounds);
  ASSERT_TRUE(game::AudioManager::Instance());
  EXPECT_EQ(game::AudioManager::Instance()->sources.size(), 4u);

  float lowestScale = 1;
  float worstDistance = 0;
  float highestPitch = 0;
  for (int frame = 0; frame < 12 * 30; ++frame) {
    rt().Frames(1);
    lowestScale = std::min(lowestScale, engine::Time::timeScale());
    // Frames 0 to 30 are left out, so the camera's way from its starting pose to the car does not
    // count. A dot product of 0.7 allows the car to be about 45 degrees off the camera's forward
    // axis.
    if (frame > 30) {
      const Vector3 toCar = car->transform().position() - follow->transform().position();
      worstDistance = std::max(worstDistance, engine::Magnitude(toCar));
      EXPECT_GT(engine::Dot(engine::Normalized(toCar), follow->transform().forward()), 0.7f) << frame;
    }
    // The source is looked up again each frame and may be null; such a frame leaves the highest
    // pitch as it was.
    if (auto* loop = sounds->engineThrottleSource.Get()) highestPitch = std::max(highestPitch, loop->pitch);
  }
  EXPECT_EQ(engine::Camera::main(), follow->gameObject().GetComponent<engine::Camera>());
  EXPECT_LT(worstDistance, 40);
  EXPECT_FLOAT_EQ(follow->backCamera, 22) << "the offset trigger was crossed";
  EXPECT_FLOAT_EQ(lowestScale, 0.2f) << "the crash trigger slowed the game";
  EXPECT_GE(engine::Time::timeScale(), 1.0f) << "and brought it back";
  EXPECT_EQ(REDudazuzOridare::VehicleCamera::Instance()->m_CameraType,
            REDudazuzOridare::VehicleCameraType::CM_FOLLOW);
  EXPECT_GT(highestPitch, 1.0f) << "the engine loop rose with speed";
  ASSERT_TRUE(sounds->engineThrottleSource);
  EXPECT_TRUE(sounds->engineThrottleSource->isPlaying());
  EXPECT_FALSE(rt().console.HasErrors()) << rt().console.Errors().front();
}

}  // namespace
}  // namespace game_test
