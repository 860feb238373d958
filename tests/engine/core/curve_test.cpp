// Keyframe curves: Hermite segments, clamping, and both JSON forms.
#include "engine/core/AnimationCurve.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace engine {
namespace {

// Checks keyframe curves in three ways: evaluating them at chosen times, editing their keys, and
// reading them from JSON. Keys are written as time, value, incoming tangent and outgoing tangent.
// The evaluation and refusal tests run through tables, so a new case is one more row. FromJson
// reports through its error argument, which the tests expect to be empty on success and to name
// the cause on refusal.
TEST(CurveTest, EvaluatesHermiteSegmentsAndHoldsTheEnds) {
  // Slope 1 leaving key 0 and arriving at key 1 (value 0 at both): at s = 0.5,
  // h10 = 0.125 and h11 = -0.125, so 0.125 * 1 + (-0.125) * (-1) = 0.25.
  const AnimationCurve bump({{0, 0, 0, 1}, {1, 0, -1, 0}});
  // Two seconds long, tangents scale with the segment's length: 2 * 0.25.
  const AnimationCurve longBump({{0, 0, 0, 1}, {2, 0, -1, 0}});
  // An infinite outgoing tangent turns the segment into a step: it stays at 1 until time 1 and is
  // 5 from there on.
  const AnimationCurve step({{0, 1, 0, INFINITY}, {1, 5, 0, 0}});
  struct Case {
    const char* name;
    const AnimationCurve& curve;
    float t, value;
  };
  // Rises 10 over 2 seconds, or 5 a second, so at 1.5 the value is 10 + 0.5 * 5 = 12.5.
  const AnimationCurve linear = AnimationCurve::Linear(1, 10, 3, 20);
  // With flat tangents the value is 3s² - 2s³; at s = 0.25 that is 0.1875 - 0.03125 = 0.15625.
  const AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
  const AnimationCurve empty;
  const AnimationCurve single({{5, 7, 0, 0}});
  const AnimationCurve three({{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 0, 0, 0}});
  const Case cases[] = {
      {"linear middle", linear, 2, 15},
      {"linear quarter", linear, 1.5f, 12.5f},
      {"before the first key", linear, -4, 10},
      {"after the last key", linear, 9, 20},
      {"ease in-out quarter: h01(0.25)", ease, 0.25f, 0.15625f},
      {"ease in-out middle", ease, 0.5f, 0.5f},
      {"tangents", bump, 0.5f, 0.25f},
      {"tangents scale with the segment", longBump, 1, 0.5f},
      {"step holds the left value", step, 0.99f, 1},
      {"step reaches the right key", step, 1, 5},
      {"empty curve", empty, 0.5f, 0},
      {"single key", single, -100, 7},
      {"exactly on a middle key", three, 1, 1},
      {"second segment", three, 1.5f, 0.5f},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.curve.Evaluate(c.t), c.value, 1e-5f) << c.name;
}

TEST(CurveTest, KeysStayInTimeOrder) {
  // Given out of order on purpose: the constructor has to sort, or keys()[0] would be the key at
  // time 2.
  AnimationCurve c({{2, 20, 0, 0}, {0, 0, 0, 0}});
  EXPECT_EQ(c.keys()[0].time, 0);
  // AddKey returns the index at which the key landed: 1 goes between 0 and 2, and 3 goes last.
  EXPECT_EQ(c.AddKey(1, 10), 1);
  EXPECT_EQ(c.AddKey(3, 30), 3);
  EXPECT_EQ(c.length(), 4);
  c.RemoveKey(0);
  // An index past the end is ignored, so the keys at times 1, 2 and 3 remain.
  c.RemoveKey(17);
  EXPECT_EQ(c.keys().front().time, 1);
}

TEST(CurveTest, BothJsonFormsReadTheSame) {
  std::string error;
  // The keys come in reverse order and the first leaves out its tangents, which then read as 0.
  const auto full = AnimationCurve::FromJson(nlohmann::json::parse(
      R"([{"time": 1, "value": 2}, {"time": 0, "value": 1, "inTangent": 0.5, "outTangent": 0.5}])"), error);
  EXPECT_EQ(error, "");
  const auto shortForm = AnimationCurve::FromJson(nlohmann::json::parse("[[0, 1, 0.5, 0.5], [1, 2]]"), error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(full, shortForm);
  EXPECT_EQ(full.keys()[0], (Keyframe{0, 1, 0.5f, 0.5f}));
  EXPECT_EQ(full.keys()[1], (Keyframe{1, 2, 0, 0}));

  // Covers infinite tangents of both signs next to finite ones. The JSON value goes straight back
  // in, without passing through text.
  const AnimationCurve withStep({{0, 1, -INFINITY, INFINITY}, {1, 2, 3, 4}});
  const auto back = AnimationCurve::FromJson(withStep.ToJson(), error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(back, withStep);
  // An empty list is a valid curve without keys, not an error.
  EXPECT_EQ(AnimationCurve::FromJson(nlohmann::json::array(), error).length(), 0);
  EXPECT_EQ(error, "");
}

TEST(CurveTest, MalformedJsonIsRefusedWithAReason) {
  struct Case {
    const char* json;
    // A fragment the message must contain, so the rest of the wording may change.
    const char* mentions;
  };
  const Case cases[] = {
      {R"({"time": 0})", "list of keys"},
      {R"([[0]])", "key 0"},
      {R"([[0, 1], [1, 2, 3]])", "key 1"},
      {R"([{"time": 0}])", "\"value\""},
      {R"([{"time": 0, "value": "high"}])", "'value'"},
      {R"([{"time": 0, "value": 1, "weight": 2}])", "unknown field 'weight'"},
      {R"([{"time": 0, "value": 1, "inTangent": "steep"}])", "Infinity"},
      {R"([7])", "key 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::string error;
    // Each string is valid JSON, so parse succeeds and the refusal comes from FromJson.
    const auto curve = AnimationCurve::FromJson(nlohmann::json::parse(c.json), error);
    // A bad key refuses the whole curve: in the row with [1, 2, 3] the good key 0 is dropped as
    // well.
    EXPECT_EQ(curve.length(), 0);
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace engine
