// Per-frame sound work allocates nothing once running: the cars' sound controllers and the sound system
// mirroring their sources to a device (OpenAL Soft's null backend in tests).
#include "GameTestScene.h"

#include "support/CountingNew.h"

#include "engine/audio/AudioSystem.h"
#include "game/audio/SoundController.h"

namespace game_test {
namespace {

TEST_F(GameTest, SteadySoundFramesAllocateNothing) {
  engine::RegisterAudio(rt().runtime(), {.output = engine::AudioSystemDef::Output::Device});
  auto* system = rt()->GetSystem<engine::AudioSystem>();
  ASSERT_TRUE(system->hasDevice()) << "OpenAL Soft's null backend is missing";
  std::vector<game::SoundController*> controllers;
  std::vector<Vehicle*> cars;
  for (int i = 0; i < 8; ++i) {
    BareCar car = MakeBareCar({float(i) * 10, 0, 0}, 0, i == 0);
    car.car->Drive = false;
    auto& sounds = car.object->AddComponent<game::SoundController>();
    sounds.engineThrottle = engine::AudioClipRef(engine::AudioClip::Load("Audio/Engine/throttle"));
    sounds.engineNoThrottle = engine::AudioClipRef(engine::AudioClip::Load("Audio/Engine/idle"));
    sounds.brakeNoise = engine::AudioClipRef(engine::AudioClip::Load("Audio/Engine/brake"));
    sounds.shiftTrigger = engine::AudioClipRef(engine::AudioClip::Load("Audio/Engine/shift"));
    controllers.push_back(&sounds);
    cars.push_back(car.car);
  }
  rt().Frames(30);  // sources made, clips on the device, every voice playing once
  for (Vehicle* car : cars) car->shiftTriggered = true;
  rt().Frames(30);

  const long before = test_support::HeapAllocations();
  for (int frame = 0; frame < 120; ++frame) {
    for (std::size_t i = 0; i < cars.size(); ++i) {
      cars[i]->speed = cars[i]->maxForwardSpeed * float((frame + int(i) * 7) % 60) / 60.0f;
      cars[i]->shiftTriggered = frame % 20 == 0;  // restarts the shift sound on the device
      controllers[i]->Update();
    }
    system->EndFrame();
  }
  EXPECT_EQ(test_support::HeapAllocations() - before, 0);
  EXPECT_TRUE(controllers[0]->engineThrottleSource->isPlaying());
}

}  // namespace
}  // namespace game_test
