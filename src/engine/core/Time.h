// Time of the current frame, as the frame loop sets it.
#pragma once

#include <cstdint>

namespace engine {

class Time {
 public:
  static constexpr float kDefaultFixedDeltaTime = 0.02f;
  static constexpr float kMaximumDeltaTime = 1.0f / 3.0f;  // a frame's time is capped here

  static float deltaTime();            // scaled; fixedDeltaTime inside FixedUpdate and physics callbacks
  static float unscaledDeltaTime();
  static float fixedDeltaTime();
  static void SetFixedDeltaTime(float seconds);
  static float timeScale();
  static void SetTimeScale(float scale);  // negative values are refused with a warning
  // While the application is paused (something of the device covers it: a full-screen ad, a system
  // popup) frames still come and real time goes on, but scaled time stands still: no fixed steps, a zero
  // deltaTime, scaled waits held. timeScale() keeps the game's own value. Takes effect from the next frame.
  static bool applicationPaused();
  static void SetApplicationPaused(bool paused);
  static double time();                 // scaled seconds since start (fixed-step time inside FixedUpdate)
  static double unscaledTime();
  static double realtimeSinceStartup();  // engine clock: in headless runs advances 1/targetFrameRate per frame
  static double fixedTime();
  static std::int64_t frameCount();
  static int targetFrameRate();
  static void SetTargetFrameRate(int fps);  // <= 0: as fast as possible (the runtime's default pacing)
  static bool inFixedTimeStep();
};

}  // namespace engine
