/*
 * Steps a clock by scaled frame time and writes the interpolated pose to the object's local
 * transform; Play and Update both go through Sample, which leaves the clock alone.
 */
#include "engine/core/Animation.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace engine {

void PoseKey::Reflect(TypeBuilder<PoseKey>& t) {
  t.Field("time", &PoseKey::time);
  t.Field("localPosition", &PoseKey::localPosition);
  t.Field("localRotation", &PoseKey::localRotation);
}

void Animation::Reflect(TypeBuilder<Animation>& t) {
  t.Base<Component>();
  t.Field("keys", &Animation::keys);
  t.Field("playOnAwake", &Animation::playOnAwake);
}

void Animation::Awake() {
  if (playOnAwake) Play();
}

void Animation::Play() {
  time_ = 0;
  playing_ = !keys.empty();
  if (playing_) Sample(0);
}

void Animation::Stop() { playing_ = false; }

void Animation::Update() {
  if (!playing_) return;
  time_ += Time::deltaTime();
  // Clamping makes the final Sample land exactly on the last key, however far the frame overshot
  // it.
  if (time_ >= length()) {
    time_ = length();
    playing_ = false;
  }
  Sample(time_);
}

void Animation::Sample(float t) {
  if (keys.empty()) return;
  Transform& tr = transform();
  if (t <= keys.front().time) {
    tr.SetLocalPosition(keys.front().localPosition);
    tr.SetLocalRotation(keys.front().localRotation);
    return;
  }
  for (std::size_t i = 1; i < keys.size(); ++i) {
    const PoseKey& a = keys[i - 1];
    const PoseKey& b = keys[i];
    if (t > b.time) continue;
    const float span = b.time - a.time;
    // All keys before b lie before t here, so f is above 0 and at most 1: keys at 1 s and 3 s with
    // t = 1.5 give 0.25.
    const float f = span > 0 ? (t - a.time) / span : 1.0f;
    tr.SetLocalPosition(Lerp(a.localPosition, b.localPosition, f));
    tr.SetLocalRotation(Slerp(a.localRotation, b.localRotation, f));
    return;
  }
  tr.SetLocalPosition(keys.back().localPosition);
  tr.SetLocalRotation(keys.back().localRotation);
}

}  // namespace engine
