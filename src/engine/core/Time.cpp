// Time of the current frame.
#include "engine/core/Time.h"

#include "engine/core/Console.h"
#include "engine/core/SceneInternal.h"

#include <cmath>
#include <string>

namespace engine {

// The state is built on the first call, so it can be used from other static initialisers. Every
// accessor below goes through this one object, and nothing here locks it.
TimeState& TimeNow() {
  static TimeState state;
  return state;
}

float Time::deltaTime() {
  const TimeState& t = TimeNow();
  return t.inFixedStep ? t.fixedDeltaTime : t.deltaTime;
}
float Time::unscaledDeltaTime() { return TimeNow().unscaledDeltaTime; }
float Time::fixedDeltaTime() { return TimeNow().fixedDeltaTime; }

void Time::SetFixedDeltaTime(float seconds) {
  // The negated comparison also catches NaN, for which every ordering test is false; isfinite then
  // catches infinity. A refused value leaves the previous step in force.
  if (!(seconds > 0) || !std::isfinite(seconds)) {
    Console::Warning("Time::SetFixedDeltaTime(" + std::to_string(seconds) +
                     ") refused: the fixed step must be a positive number of seconds");
    return;
  }
  TimeNow().fixedDeltaTime = seconds;
}

float Time::timeScale() { return TimeNow().timeScale; }

bool Time::applicationPaused() { return TimeNow().applicationPaused; }
void Time::SetApplicationPaused(bool paused) { TimeNow().applicationPaused = paused; }

void Time::SetTimeScale(float scale) {
  // Zero passes here, unlike in SetFixedDeltaTime, because it is the valid way to freeze scaled
  // time. NaN, infinity and negative values leave the old scale.
  if (!(scale >= 0) || !std::isfinite(scale)) {
    Console::Warning("Time::SetTimeScale(" + std::to_string(scale) +
                     ") refused: the time scale must be 0 or more (0 pauses the game)");
    return;
  }
  TimeNow().timeScale = scale;
}

// Switches on the same flag as deltaTime(), so the clock and its step agree inside a fixed step.
double Time::time() {
  const TimeState& t = TimeNow();
  return t.inFixedStep ? t.fixedTime : t.time;
}
double Time::unscaledTime() { return TimeNow().unscaledTime; }
double Time::realtimeSinceStartup() { return TimeNow().realtime; }
double Time::fixedTime() { return TimeNow().fixedTime; }
std::int64_t Time::frameCount() { return TimeNow().frameCount; }
int Time::targetFrameRate() { return TimeNow().targetFrameRate; }
void Time::SetTargetFrameRate(int fps) { TimeNow().targetFrameRate = fps; }
bool Time::inFixedTimeStep() { return TimeNow().inFixedStep; }

}  // namespace engine
