// A curve of keyframes evaluated with cubic Hermite segments between keys and held flat outside them.
//
// JSON form (what level files and ToJson use):
//   [{"time": 0, "value": 0, "inTangent": 0, "outTangent": 2}, {"time": 1, "value": 1}]
// Short form: [[0, 0], [1, 1]] or [[time, value, inTangent, outTangent], ...]. Missing tangents are 0
// (flat at that key), the same in both forms, so a curve reads the same however it was written. Keys are
// sorted by time on load. An infinite tangent makes its segment a step (holds the left key's value).
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace engine {

struct Keyframe {
  float time = 0;
  float value = 0;
  float inTangent = 0;   // slope arriving at the key, value units per time unit
  float outTangent = 0;  // slope leaving the key
  friend bool operator==(const Keyframe&, const Keyframe&) = default;
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  explicit AnimationCurve(std::vector<Keyframe> keys);  // sorted by time here

  static AnimationCurve Constant(float timeStart, float timeEnd, float value);
  static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
  static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd);

  // 0 for an empty curve; the first or last value before the first or after the last key.
  float Evaluate(float time) const;

  int AddKey(const Keyframe& key);  // returns its index in time order
  int AddKey(float time, float value) { return AddKey(Keyframe{time, value}); }
  void RemoveKey(int index);        // out-of-range indices are ignored
  const std::vector<Keyframe>& keys() const { return keys_; }
  int length() const { return static_cast<int>(keys_.size()); }

  // On failure returns an empty curve and says what was wrong in `error` (left empty on success).
  static AnimationCurve FromJson(const nlohmann::json& json, std::string& error);
  nlohmann::json ToJson() const;

  friend bool operator==(const AnimationCurve&, const AnimationCurve&) = default;

 private:
  std::vector<Keyframe> keys_;
};

}  // namespace engine
