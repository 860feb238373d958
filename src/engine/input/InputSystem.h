// The frame's input step: at the start of every frame it hands the scripted events that are due to Input and
// applies everything queued since the last frame. One per Runtime; it resets Input when created and gone.
#pragma once

#include "engine/core/Runtime.h"
#include "engine/input/InputRecorder.h"
#include "engine/input/InputScript.h"

#include <cstddef>
#include <memory>
#include <optional>

namespace engine {

class InputSystem final : public System {
 public:
  InputSystem();
  ~InputSystem() override;

  // Plays the script from the next frame on (its time 0 is that frame's start); replaces one playing.
  void Play(InputScript script);
  void Stop();
  bool playing() const { return script_ && next_ < script_->events().size(); }

  // Records every event taken in from the next frame on (script and live source alike); the first
  // recorded frame is time 0. Record(nullptr) stops.
  void Record(std::shared_ptr<InputRecorder> recorder);

  void BeginFrame() override;

 private:
  std::optional<InputScript> script_;
  std::size_t next_ = 0;
  std::optional<double> origin_;  // engine clock at the first frame of the script
  double lastClock_ = 0;
  std::shared_ptr<InputRecorder> recorder_;
  std::optional<double> recordOrigin_;
};

// Adds the input step to the runtime's systems; returns it.
InputSystem& RegisterInput(Runtime& runtime);

}  // namespace engine
