// The engine's maths against values worked out by hand for its frame (+x right, +y up, +z forward).
#include "engine/core/Math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine {
namespace {

// Compares the vector, rotation, interpolation and smoothing functions with results known in
// advance. Most tests are tables whose rows hold inputs and the expected output, and two helpers
// compare vectors by component and rotations by their effect. Angles are in degrees. This is the
// default tolerance of the helpers; tests pass a wider one where converting to angles loses
// precision.
constexpr float kTol = 1e-4f;

void ExpectNear(const Vector3& a, const Vector3& b, float tol = kTol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Same rotation: q and -q turn vectors alike.
void ExpectSameRotation(const Quaternion& a, const Quaternion& b) {
  // Needs unit quaternions, whose dot product is the cosine of half the angle between the
  // rotations. Being that flat near 1, it lets differences of up to about 1.6 degrees pass.
  EXPECT_NEAR(std::fabs(glm::dot(a, b)), 1.0f, kTol) << "(" << a.w << "," << a.x << "," << a.y << "," << a.z
                                                      << ") vs (" << b.w << "," << b.x << "," << b.y << ","
                                                      << b.z << ")";
}

TEST(MathTest, FrameAndProducts) {
  // The usual component formula gives (0*0 - 1*1, 0, 0) = (-1, 0, 0). The order of the operands
  // matters, as swapping them flips the sign.
  ExpectNear(Cross(kVectorForward, kVectorUp), kVectorLeft);
  ExpectNear(Cross(kVectorRight, kVectorUp), kVectorForward);
  EXPECT_FLOAT_EQ(Dot({1, 2, 3}, {4, -5, 6}), 12.0f);
  EXPECT_FLOAT_EQ(Magnitude({3, 4, 12}), 13.0f);
  // A zero vector has no direction and comes back as zero instead of being divided by its length.
  ExpectNear(Normalized({0, 0, 0}), kVectorZero);
  ExpectNear(Normalized({0, 3, 4}), {0, 0.6f, 0.8f});
  // The axis need not have unit length: 6 / 4 * 2 = 3.
  ExpectNear(Project({2, 3, 4}, {0, 2, 0}), {0, 3, 0});
  ExpectNear(Project({2, 3, 4}, kVectorZero), kVectorZero);
  ExpectNear(ProjectOnPlane({2, 3, 4}, kVectorUp), {2, 0, 4});
  // Length 10 is scaled down to 5; the next line has a length of exactly 5 and is left as it is.
  ExpectNear(ClampMagnitude({0, 6, 8}, 5), {0, 3, 4});
  ExpectNear(ClampMagnitude({0, 3, 4}, 5), {0, 3, 4});
  ExpectNear(Scale({1, 2, 3}, {2, 3, 4}), {2, 6, 12});
}

TEST(MathTest, RotationsFollowTheFrame) {
  struct Case {
    const char* name;
    Quaternion q;
    Vector3 in, out;
  };
  // A row checks a single direction, so some rotations need two rows, as with looking right.
  // Looking straight up runs along the default up vector, and opposite vectors have no single
  // turning axis, so those rows check just where the vector ends up.
  const Case cases[] = {
      {"yaw +90 turns forward to right", Euler(0, 90, 0), kVectorForward, kVectorRight},
      {"pitch +90 turns forward to down", Euler(90, 0, 0), kVectorForward, kVectorDown},
      {"roll +90 turns right to up", Euler(0, 0, 90), kVectorRight, kVectorUp},
      // z first, then x, then y: roll right->up, pitch up->forward, yaw forward->right.
      {"order z, x, y", Euler(90, 90, 90), kVectorRight, kVectorRight},
      {"order check with up", Euler(90, 90, 90), kVectorUp, kVectorForward},
      {"angle axis about y", AngleAxis(-90, kVectorUp), kVectorForward, kVectorLeft},
      {"angle axis normalises", AngleAxis(180, {0, 5, 0}), kVectorForward, kVectorBack},
      {"zero axis is identity", AngleAxis(45, kVectorZero), kVectorForward, kVectorForward},
      {"look right", LookRotation(kVectorRight), kVectorForward, kVectorRight},
      {"look right keeps up", LookRotation(kVectorRight), kVectorUp, kVectorUp},
      {"look with a tilted up", LookRotation(kVectorForward, {1, 1, 0}), kVectorUp, Normalized({1, 1, 0})},
      {"look straight up", LookRotation(kVectorUp), kVectorForward, kVectorUp},
      {"look at zero is identity", LookRotation(kVectorZero), kVectorForward, kVectorForward},
      {"from-to", FromToRotation(kVectorUp, kVectorRight), kVectorUp, kVectorRight},
      {"from-to opposite", FromToRotation(kVectorForward, kVectorBack), kVectorForward, kVectorBack},
      {"inverse", Inverse(Euler(0, 90, 0)), kVectorRight, kVectorForward},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectNear(Rotate(c.q, c.in), c.out);
  }
}

TEST(MathTest, EulerAnglesRoundTrip) {
  // The last two rows pitch straight down and straight up, where yaw and roll turn about the same
  // axis and many angle triples describe one rotation.
  const Vector3 angles[] = {{0, 0, 0},    {10, 20, 30},  {350, 10, 5},  {45, 200, 300},
                            {89, 45, 10}, {271, 30, 60}, {90, 30, 0},   {270, 120, 0}};
  for (const Vector3& a : angles) {
    SCOPED_TRACE(testing::Message() << a.x << " " << a.y << " " << a.z);
    const Vector3 back = EulerAngles(Euler(a));
    // Compares rotations rather than angles, since the triple that comes back may differ from the
    // one put in.
    ExpectSameRotation(Euler(back), Euler(a));
    for (float v : {back.x, back.y, back.z}) {
      // Angles come back from 0 up to but not including 360, so -10 reads as 350 further down.
      EXPECT_GE(v, 0.0f);
      EXPECT_LT(v, 360.0f);
    }
  }
  ExpectNear(EulerAngles(Euler(10, 20, 30)), {10, 20, 30}, 1e-2f);
  ExpectNear(EulerAngles(Euler(-10, -20, -30)), {350, 340, 330}, 1e-2f);
}

TEST(MathTest, AnglesBetweenDirections) {
  struct Case {
    Vector3 from, to, axis;
    float angle, signedAngle;
  };
  // The unsigned angle ignores the axis, and the sign flips when the axis does. Lengths do not
  // count: (1, 0, 1) to (0, 0, 5) is 45 degrees to the left, hence -45. Opposite vectors give
  // +180, and a zero vector gives 0.
  const Case cases[] = {
      {kVectorForward, kVectorRight, kVectorUp, 90, 90},   // clockwise seen from above is positive
      {kVectorForward, kVectorLeft, kVectorUp, 90, -90},
      {kVectorForward, kVectorRight, kVectorDown, 90, -90},
      {kVectorForward, kVectorForward, kVectorUp, 0, 0},
      {kVectorForward, kVectorBack, kVectorUp, 180, 180},
      {{1, 0, 1}, {0, 0, 5}, kVectorUp, 45, -45},
      {kVectorZero, kVectorRight, kVectorUp, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Angle(c.from, c.to), c.angle, 1e-3f);
    EXPECT_NEAR(SignedAngle(c.from, c.to, c.axis), c.signedAngle, 1e-3f);
  }
  EXPECT_NEAR(Angle(Euler(0, 30, 0), Euler(0, 100, 0)), 70.0f, 1e-2f);
  // 340 degrees one way round is 20 the other, and the smaller one is returned.
  EXPECT_NEAR(Angle(Euler(0, 10, 0), Euler(0, 350, 0)), 20.0f, 1e-2f);
}

TEST(MathTest, InterpolationClampsAndTakesTheShortWay) {
  EXPECT_FLOAT_EQ(Lerp(2.0f, 4.0f, 0.5f), 3.0f);
  EXPECT_FLOAT_EQ(Lerp(2.0f, 4.0f, 2.0f), 4.0f);
  EXPECT_FLOAT_EQ(Lerp(2.0f, 4.0f, -1.0f), 2.0f);
  // Not clamped, so it runs past the end: 2 + 2 * 2 = 6.
  EXPECT_FLOAT_EQ(LerpUnclamped(2.0f, 4.0f, 2.0f), 6.0f);
  EXPECT_FLOAT_EQ(InverseLerp(2, 4, 3), 0.5f);
  EXPECT_FLOAT_EQ(InverseLerp(2, 4, 9), 1.0f);
  // A range of zero length gives 0 instead of a division by zero.
  EXPECT_FLOAT_EQ(InverseLerp(2, 2, 9), 0.0f);
  ExpectNear(Lerp(Vector3{0, 0, 0}, Vector3{2, 4, 6}, 1.5f), {2, 4, 6});

  ExpectNear(Rotate(Slerp(Euler(0, 0, 0), Euler(0, 90, 0), 0.5f), kVectorForward), Rotate(Euler(0, 45, 0), kVectorForward));
  ExpectSameRotation(Slerp(Euler(0, 0, 0), Euler(0, 90, 0), 3.0f), Euler(0, 90, 0));
  // 350 degrees away the short way is 10 degrees back.
  ExpectSameRotation(Slerp(Euler(0, 0, 0), Euler(0, 340, 0), 0.5f), Euler(0, 350, 0));
  // Halfway, normalised linear and spherical interpolation agree, so the same 350 degrees is
  // expected as from Slerp.
  ExpectSameRotation(Lerp(Euler(0, 0, 0), Euler(0, 340, 0), 0.5f), Euler(0, 350, 0));
  // The third argument is the largest turn in degrees; the next line shows it stopping at a target
  // only 20 degrees away.
  ExpectSameRotation(RotateTowards(Euler(0, 0, 0), Euler(0, 90, 0), 30), Euler(0, 30, 0));
  ExpectSameRotation(RotateTowards(Euler(0, 0, 0), Euler(0, 20, 0), 30), Euler(0, 20, 0));
}

TEST(MathTest, ScalarHelpers) {
  struct Case {
    const char* name;
    float got, expected;
  };
  // The results are computed while the table is built. Sign(0) counts as positive. Repeat wraps
  // negative input into the range, giving 2 for -1 over 3, where a plain remainder would be -1.
  // DeltaAngle keeps half a turn at +180.
  const Case cases[] = {
      {"clamp low", Clamp(-1, 0, 2), 0},        {"clamp high", Clamp(3, 0, 2), 2},
      {"clamp01", Clamp01(0.25f), 0.25f},       {"sign of 0", Sign(0), 1},
      {"sign negative", Sign(-0.1f), -1},       {"move towards up", MoveTowards(1, 5, 1.5f), 2.5f},
      {"move towards down", MoveTowards(5, 1, 1.5f), 3.5f}, {"move towards arrives", MoveTowards(1, 2, 5), 2},
      {"repeat", Repeat(7.5f, 3), 1.5f},        {"repeat negative", Repeat(-1, 3), 2},
      {"delta angle wraps", DeltaAngle(350, 10), 20}, {"delta angle back", DeltaAngle(10, 350), -20},
      {"delta angle 180", DeltaAngle(0, 180), 180},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.expected, 1e-5f) << c.name;
  // The distance is 5, so a step of 2.5 goes halfway along the line.
  ExpectNear(MoveTowards(Vector3{0, 0, 0}, Vector3{3, 4, 0}, 2.5f), {1.5f, 2, 0});
  ExpectNear(MoveTowards(Vector3{0, 0, 0}, Vector3{3, 4, 0}, 9), {3, 4, 0});
}

// Reference values from the spring formula, worked by hand:
//   smoothTime 1, dt 0.1: omega 2, x 0.2, e = 1 / (1 + 0.2 + 0.0192 + 0.00188) = 0.8189472
//   current 0, target 10, v 0: change -10, temp (0 - 20) * 0.1 = -2, v = (0 + 4) * e = 3.2757886,
//   result = 10 + (-10 - 2) * e = 0.1726341
TEST(MathTest, SmoothDampReferenceValues) {
  struct Case {
    const char* name;
    float current, target, velocity, smoothTime, maxSpeed, dt;
    float result, velocityAfter;
  };
  const float inf = math::kInfinity;
  const Case cases[] = {
      {"plain step", 0, 10, 0, 1, inf, 0.1f, 0.1726341f, 3.2757886f},
      // maxSpeed 2 with smoothTime 1 limits the change to -2: temp -0.4, v = 0.8 e, result 2 - 2.4 e
      {"speed limit", 0, 10, 0, 1, 2, 0.1f, 0.0345268f, 0.6551577f},
      // smoothTime 0.1, dt 0.5: e = 1 / 294; result 1 + 39 / 294 passes the target, which is then held
      {"overshoot is clamped", 0, 1, 100, 0.1f, inf, 0.5f, 1, 0},
      // A smooth time of 0 is raised to 0.0001 instead of dividing by zero.
      {"zero smooth time", 0, 1, 0, 0, inf, 0.1f, 0.9999989f, 0.0212549f},
      {"no time passes", 3, 10, 2, 1, inf, 0, 3, 2},
      {"at target stays", 4, 4, 0, 0.5f, inf, 0.02f, 4, 0},
  };
  // In the zero smooth time row omega is 20000 and x is 2000, so e is about 1 / 1.88e9. With temp
  // = -2000 the result is 1 - 2001 * e = 0.9999989, and the velocity is 20000 * 2000 * e =
  // 0.02125. With dt 0, e is 1 and temp is 0, so value and velocity stay as they were.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SmoothDamp reads the velocity and writes the new one back, so it works on a copy of the
    // constant row.
    float v = c.velocity;
    const float r = SmoothDamp(c.current, c.target, v, c.smoothTime, c.maxSpeed, c.dt);
    EXPECT_NEAR(r, c.result, 1e-4f);
    EXPECT_NEAR(v, c.velocityAfter, 1e-4f);
  }
}

TEST(MathTest, SmoothDampVectorMatchesScalarOnAnAxisAndNeverOvershoots) {
  // Each smoothed value needs a velocity of its own, kept from one call to the next; sharing one
  // would mix the two runs.
  Vector3 v{0, 0, 0};
  float sv = 0;
  Vector3 pos{0, 0, 0};
  float s = 0;
  // Fifty steps of 0.02 s make one second, more than three smooth times, so the run gets close to
  // the target, where an overshoot would show.
  for (int i = 0; i < 50; ++i) {
    pos = SmoothDamp(pos, Vector3{10, 0, 0}, v, 0.3f, math::kInfinity, 0.02f);
    s = SmoothDamp(s, 10.0f, sv, 0.3f, math::kInfinity, 0.02f);
    EXPECT_NEAR(pos.x, s, 1e-4f);
    EXPECT_LE(pos.x, 10.0f);
  }
  // One large step that would pass the target lands on it with zero velocity.
  Vector3 vel{100, 0, 0};
  ExpectNear(SmoothDamp(Vector3{0, 0, 0}, Vector3{1, 0, 0}, vel, 0.1f, math::kInfinity, 0.5f), {1, 0, 0});
  // Checked after the call, which has overwritten vel. The numbers are those of the scalar
  // overshoot row.
  ExpectNear(vel, kVectorZero);
}

}  // namespace
}  // namespace engine
