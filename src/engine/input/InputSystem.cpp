#include "engine/input/InputSystem.h"

#include "engine/core/Time.h"
#include "engine/input/Input.h"

#include <algorithm>
#include <memory>

namespace engine {

namespace {
// Script times are written in decimal; a frame boundary computed in binary may land a hair short of them.
constexpr double kTimeTolerance = 1e-9;
}  // namespace

InputSystem::InputSystem() : lastClock_(Time::realtimeSinceStartup()) { Input::Reset(); }

InputSystem::~InputSystem() {
  if (recorder_) Input::SetObserver({});
  Input::Reset();
}

void InputSystem::Record(std::shared_ptr<InputRecorder> recorder) {
  recorder_ = std::move(recorder);
  recordOrigin_.reset();
  if (!recorder_) {
    Input::SetObserver({});
    return;
  }
  Input::SetObserver([this](const InputEvent& e) {
    if (recorder_) recorder_->Note(lastClock_ - recordOrigin_.value_or(lastClock_), e);
  });
}

void InputSystem::Play(InputScript script) {
  script_ = std::move(script);
  next_ = 0;
  origin_.reset();
}

void InputSystem::Stop() {
  script_.reset();
  next_ = 0;
  origin_.reset();
}

void InputSystem::BeginFrame() {
  // Measured on the engine clock rather than taken from Time: the same in headless and windowed runs, and
  // independent of where the frame loop updates Time relative to this step.
  const double now = Time::realtimeSinceStartup();
  const float dt = static_cast<float>(std::clamp(now - lastClock_, 0.0, double(Time::kMaximumDeltaTime)));
  lastClock_ = now;
  if (recorder_ && !recordOrigin_) recordOrigin_ = now;
  if (script_) {
    if (!origin_) origin_ = now;
    const double elapsed = now - *origin_;
    const auto& events = script_->events();
    while (next_ < events.size() && events[next_].time <= elapsed + kTimeTolerance)
      Input::Feed(events[next_++].event);
  }
  Input::Update(dt);
}

InputSystem& RegisterInput(Runtime& runtime) {
  auto system = std::make_unique<InputSystem>();
  InputSystem& ref = *system;
  runtime.AddSystem(std::move(system));
  return ref;
}

}  // namespace engine
