// The per-frame cost of the cars' sound: eight sound controllers and the sound system mirroring their
// sources to OpenAL Soft (null backend), and one second of their mix rendered through the loopback device.
#include "support/TestRuntime.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "game/audio/SoundController.h"
#include "game/flow/GameRegistration.h"
#include "game/vehicle/Vehicle.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

// Sets up a runtime with eight cars, then lets the benchmarks advance only their sound: Frame sets
// speeds, updates the controllers and ends the audio frame by hand, without running a whole
// runtime frame. The car and controller vectors run in parallel, index i being the same car in
// both.
class EightCarSounds {
 public:
  explicit EightCarSounds(engine::AudioSystemDef::Output output) {
    // Must come before the audio system is registered, since OpenAL Soft reads it when it
    // initialises. The final 0 keeps a value already set in the environment.
    setenv("ALSOFT_DRIVERS", "null", 0);
    engine::RegisterCoreTypes();
    engine::RegisterPhysicsTypes();
    game::RegisterGameTypes();
    engine::RegisterAudio(rt_.runtime(), {.output = output});
    system_ = rt_->GetSystem<engine::AudioSystem>();
    for (int i = 0; i < 8; ++i) {
      auto& o = engine::GameObject::Create(engine::GameObjectDef{.name = "Car", .localPosition = {float(i) * 8, 0, 0}});
      // The scene has no ground, so gravity would make the cars fall.
      o.AddComponent<engine::Rigidbody>().SetUseGravity(false);
      auto& car = o.AddComponent<REDudazuzOridare::Vehicle>();
      car.Drive = false;
      auto& sounds = o.AddComponent<game::SoundController>();
      sounds.engineThrottle = engine::AudioClipRef(engine::AudioClip::Load("Audio/Engine/throttle"));
      sounds.engineNoThrottle = engine::AudioClipRef(engine::AudioClip::Load("Audio/Engine/idle"));
      sounds.brakeNoise = engine::AudioClipRef(engine::AudioClip::Load("Audio/Engine/brake"));
      cars_.push_back(&car);
      controllers_.push_back(&sounds);
    }
    rt_.Frames(2);
  }
  void Frame(int n) {
    for (std::size_t i = 0; i < cars_.size(); ++i) {
      // Speed climbs from 0 to 59/60 of the maximum, then drops back every 60 frames. The offset
      // of 7 spreads the cars out: at n = 0, car 1 is at 7/60 and car 7 at 49/60.
      cars_[i]->speed = cars_[i]->maxForwardSpeed * float((n + int(i) * 7) % 60) / 60.0f;
      controllers_[i]->Update();
    }
    // Runs after the loop so that it sees this frame's changes from all eight controllers.
    system_->EndFrame();
  }
  engine::AudioSystem& system() { return *system_; }

 private:
  // Declared first, so it is destroyed last, after the vectors of borrowed pointers.
  test_support::TestRuntime rt_;
  engine::AudioSystem* system_ = nullptr;
  std::vector<REDudazuzOridare::Vehicle*> cars_;
  std::vector<game::SoundController*> controllers_;
};

void BM_SoundFrame_EightCars(benchmark::State& state) {
  EightCarSounds scene(engine::AudioSystemDef::Output::Device);
  int n = 0;
  for (auto _ : state) scene.Frame(n++);
}
BENCHMARK(BM_SoundFrame_EightCars)->Unit(benchmark::kMicrosecond);

// 60 frames of a 60 Hz run: one second of mono mix at 44.1 kHz.
void BM_SoundLoopbackSecond_EightCars(benchmark::State& state) {
  EightCarSounds scene(engine::AudioSystemDef::Output::Loopback);
  int n = 0;
  for (auto _ : state) {
    // Speeds repeat every 60 frames, so each iteration plays the same sequence.
    for (int f = 0; f < 60; ++f) scene.Frame(n++);
    // Keeps the clearing between iterations out of the measured time.
    state.PauseTiming();
    scene.system().ClearRendered();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SoundLoopbackSecond_EightCars)->Unit(benchmark::kMillisecond);

}  // namespace
