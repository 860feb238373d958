// Keyframe animation of an object's local pose (position and rotation) over game time. Play() starts it
// from the first key; it holds the last key's pose when it ends. A paused game (time scale 0) holds it.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"

#include <vector>

namespace engine {

struct PoseKey {
  float time = 0;  // seconds from the start, non-decreasing along the list
  Vector3 localPosition{0, 0, 0};
  Quaternion localRotation{1, 0, 0, 0};

  static void Reflect(TypeBuilder<PoseKey>& t);  // "time", "localPosition", "localRotation"
};

class Animation final : public Component {
 public:
  static void Reflect(TypeBuilder<Animation>& t);  // "keys", "playOnAwake"

  std::vector<PoseKey> keys;
  bool playOnAwake = false;

  void Play();  // from the first key
  void Stop();  // stays where it is
  bool isPlaying() const { return playing_; }
  float time() const { return time_; }
  float length() const { return keys.empty() ? 0.0f : keys.back().time; }

  // Puts the object at the pose of the animation at `t` seconds (clamped to the keys' span).
  void Sample(float t);

  void Awake() override;
  void Update() override;

 private:
  bool playing_ = false;
  float time_ = 0;
};

}  // namespace engine
