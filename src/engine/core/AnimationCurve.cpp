// Keyframe curves.
#include "engine/core/AnimationCurve.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Compares time alone, so keys at the same time count as equal and the sort and insertion below
// keep their given order.
bool ByTime(const Keyframe& a, const Keyframe& b) { return a.time < b.time; }

// A tangent may be infinite (a step); everything else must be a finite number.
bool ReadNumber(const nlohmann::json& j, bool allowInfinite, float& out) {
  if (!j.is_number()) return false;
  out = j.get<float>();
  // Tested after narrowing to float, since that is the value the curve will store.
  return allowInfinite ? !std::isnan(out) : std::isfinite(out);
}

// JSON has no infinity: steps are written as the strings "Infinity" / "-Infinity".
nlohmann::json WriteTangent(float t) {
  if (std::isinf(t)) return t > 0 ? "Infinity" : "-Infinity";
  return t;
}
bool ReadTangent(const nlohmann::json& j, float& out) {
  if (j.is_string()) {
    const auto& s = j.get_ref<const std::string&>();
    if (s == "Infinity") {
      out = INFINITY;
      return true;
    }
    if (s == "-Infinity") {
      out = -INFINITY;
      return true;
    }
    return false;
  }
  return ReadNumber(j, true, out);
}

}  // namespace

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
  // Stability matters for two keys at one time, which form a jump: the first ends the left segment
  // and the second starts the right one.
  std::stable_sort(keys_.begin(), keys_.end(), ByTime);
}

AnimationCurve AnimationCurve::Constant(float timeStart, float timeEnd, float value) {
  return AnimationCurve({{timeStart, value, 0, 0}, {timeEnd, value, 0, 0}});
}

AnimationCurve AnimationCurve::Linear(float timeStart, float valueStart, float timeEnd, float valueEnd) {
  // Equal times would divide by zero; the curve becomes constant at valueStart and valueEnd is
  // dropped.
  if (timeStart == timeEnd) return AnimationCurve({{timeStart, valueStart, 0, 0}});
  // Using the slope as both tangents makes the cubic a straight line: from (0, 2) to (4, 10) it is
  // 2. Swapped times give the same slope, as both differences change sign.
  const float slope = (valueEnd - valueStart) / (timeEnd - timeStart);
  return AnimationCurve({{timeStart, valueStart, slope, slope}, {timeEnd, valueEnd, slope, slope}});
}

AnimationCurve AnimationCurve::EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd) {
  if (timeStart == timeEnd) return AnimationCurve({{timeStart, valueStart, 0, 0}});
  // Flat tangents start and end gently: going from 0 to 1, a quarter of the way yields about 0.156
  // and halfway yields 0.5.
  return AnimationCurve({{timeStart, valueStart, 0, 0}, {timeEnd, valueEnd, 0, 0}});
}

float AnimationCurve::Evaluate(float time) const {
  if (keys_.empty()) return 0.0f;
  // NaN fails both range checks below, and the search would then return end(), which must not be
  // dereferenced.
  if (std::isnan(time)) return keys_.front().value;
  if (time <= keys_.front().time) return keys_.front().value;
  if (time >= keys_.back().time) return keys_.back().value;
  // First key after `time`; the segment [k0, k1] then has k0.time <= time < k1.time, so dt > 0.
  const auto next = std::upper_bound(keys_.begin(), keys_.end(), time,
                                     [](float t, const Keyframe& k) { return t < k.time; });
  // The range checks guarantee a key on both sides. With keys at 0, 1, 1 and 2, time 1 selects the
  // second key at 1 and the key at 2, so the later of two equal keys wins.
  const Keyframe& k1 = *next;
  const Keyframe& k0 = *(next - 1);
  // Either side makes a step, whatever the sign. This has to come before the cubic, where an
  // infinite tangent times a zero weight would give NaN.
  if (std::isinf(k0.outTangent) || std::isinf(k1.inTangent)) return k0.value;
  const float dt = k1.time - k0.time;
  const float s = (time - k0.time) / dt;
  const float s2 = s * s, s3 = s2 * s;
  const float h00 = 2 * s3 - 3 * s2 + 1;
  const float h10 = s3 - 2 * s2 + s;
  const float h01 = -2 * s3 + 3 * s2;
  const float h11 = s3 - s2;
  // Tangents are slopes per time unit while s runs from 0 to 1, hence the factor dt. For keys (0,
  // 0) leaving at slope 2 and (1, 1) arriving flat, time 0.5 gives 0.125 * 2 + 0.5 = 0.75.
  return h00 * k0.value + h10 * dt * k0.outTangent + h01 * k1.value + h11 * dt * k1.inTangent;
}

int AnimationCurve::AddKey(const Keyframe& key) {
  // A new key goes after existing keys of the same time, as if it had been last in the sorted
  // list.
  const auto at = std::upper_bound(keys_.begin(), keys_.end(), key, ByTime);
  const auto inserted = keys_.insert(at, key);  // may reallocate: take begin() only afterwards
  return static_cast<int>(inserted - keys_.begin());
}

void AnimationCurve::RemoveKey(int index) {
  if (index >= 0 && index < length()) keys_.erase(keys_.begin() + index);
}

// Stops at the first fault and discards the keys read so far. An empty list is valid and also
// yields an empty curve, so callers must check error rather than the length.
AnimationCurve AnimationCurve::FromJson(const nlohmann::json& json, std::string& error) {
  error.clear();
  if (!json.is_array()) {
    error = "a curve is a list of keys, [{\"time\": t, \"value\": v}, ...] or [[t, v], ...]; got " +
            std::string(json.type_name());
    return {};
  }
  std::vector<Keyframe> keys;
  keys.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    const nlohmann::json& k = json[i];
    const std::string where = "key " + std::to_string(i) + ": ";
    Keyframe key;
    if (k.is_array()) {
      if (k.size() != 2 && k.size() != 4) {
        error = where + "a short key is [time, value] or [time, value, inTangent, outTangent]; it has " +
                std::to_string(k.size()) + " entries";
        return {};
      }
      if (!ReadNumber(k[0], false, key.time) || !ReadNumber(k[1], false, key.value)) {
        error = where + "time and value must be finite numbers";
        return {};
      }
      if (k.size() == 4 && (!ReadTangent(k[2], key.inTangent) || !ReadTangent(k[3], key.outTangent))) {
        error = where + "tangents must be numbers (or \"Infinity\" / \"-Infinity\" for a step)";
        return {};
      }
    } else if (k.is_object()) {
      for (const auto& [name, v] : k.items()) {
        bool ok = true;
        if (name == "time")
          ok = ReadNumber(v, false, key.time);
        else if (name == "value")
          ok = ReadNumber(v, false, key.value);
        else if (name == "inTangent")
          ok = ReadTangent(v, key.inTangent);
        else if (name == "outTangent")
          ok = ReadTangent(v, key.outTangent);
        else {
          // Rejecting unknown names keeps a misspelled tangent from silently becoming 0.
          error = where + "unknown field '" + name + "' (known: time, value, inTangent, outTangent)";
          return {};
        }
        if (!ok) {
          error = where + "'" + name + "' must be a finite number" +
                  (name.ends_with("Tangent") ? " (or \"Infinity\" / \"-Infinity\" for a step)" : "");
          return {};
        }
      }
      // Checked separately because a missing time or value would otherwise pass as the default 0.
      if (!k.contains("time") || !k.contains("value")) {
        error = where + "needs both \"time\" and \"value\"";
        return {};
      }
    } else {
      error = where + "must be an object {\"time\", \"value\", ...} or a list [time, value]; got " +
              std::string(k.type_name());
      return {};
    }
    keys.push_back(key);
  }
  // Sorting happens only here, so the key numbers in the messages above follow the input order.
  return AnimationCurve(std::move(keys));
}

nlohmann::json AnimationCurve::ToJson() const {
  // A default json value is null, which FromJson rejects; starting from an array lets an empty
  // curve be read back.
  nlohmann::json out = nlohmann::json::array();
  for (const Keyframe& k : keys_) {
    out.push_back({{"time", k.time},
                   {"value", k.value},
                   {"inTangent", WriteTangent(k.inTangent)},
                   {"outTangent", WriteTangent(k.outTangent)}});
  }
  return out;
}

}  // namespace engine
