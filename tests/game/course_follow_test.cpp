// Following the course: the look-ahead and aim points, steering and throttle, the stretches with their
// own limits, the player's corridor, and the stuck watcher's teleports.
#include "GameTestScene.h"

#include "engine/physics/Rigidbody.h"

namespace game_test {
namespace {

using game::CourseSpline;

// The rectangle course: its first straight runs from (0,0,0) to (0,0,100) along +z.
class Follower : public GameTest {
 protected:
  void SetUp() override { course_ = &MakeRectangleCourse(); }

  // There is no level in most of these tests, so the follower is given its course by hand.
  BareCar Car(const Vector3& position, float yaw, bool player) {
    BareCar c = MakeBareCar(position, yaw, player);
    c.follower->path = course_;
    return c;
  }
  game::SpecialSegments& Segments(std::vector<CourseSpline::OffsetRange> rows) {
    // The component goes on the course's object. Tests that check stretches also hand it to the
    // follower's own field.
    auto& s = course_->gameObject().AddComponent<game::SpecialSegments>();
    s.m_OffsetRange = std::move(rows);
    return s;
  }
  // A maxSpeed of 0 stands for no limit, which lets a row change braking or width alone.
  static CourseSpline::OffsetRange Row(float start, float end, float maxSpeed, float brakingPower = 1,
                                       float maxOffset = 5) {
    CourseSpline::OffsetRange r;
    r.start = start, r.end = end, r.maxSpeed = maxSpeed, r.brakingPower = brakingPower,
    r.maxOffset = maxOffset;
    return r;
  }
  static void ExpectNear(const Vector3& a, const Vector3& b, float tol = 0.02f) {
    // Both vectors are printed because a bare distance would not show on which axis they differ.
    EXPECT_NEAR(engine::Distance(a, b), 0, tol)
        << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", " << b.z << ")";
  }

  game::BezierPath* course_ = nullptr;
};

// The probe sits 4 units in front of the car and the look-ahead 10 further along the course. From
// z 20 facing forwards that is 24, then 34; facing backwards it is 16, then 26. Facing +x the
// probe projects to 30, so the point is at 40.
TEST_F(Follower, SteersAndThrottlesTowardsThePointAhead) {
  struct Case {
    const char* name;
    Vector3 position;
    float yaw;
    Vector3 lookAhead;
    float throttle, steer;
  };
  const Case cases[] = {
      {"on the course, facing along it", {0, 0, 20}, 0, {0, 0, 34}, 1, 0},
      {"facing backwards: reverses", {0, 0, 20}, 180, {0, 0, 26}, -1, 0},
      // Facing +x the point ahead lies exactly abreast (to the left): full steer, still forwards.
      {"point exactly abreast", {0, 0, 30}, 90, {0, 0, 40}, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BareCar bare = Car(c.position, c.yaw, false);
    bare.follower->FixedUpdate();
    ExpectNear(bare.follower->nextPointOnPath, c.lookAhead);
    ExpectNear(bare.follower->dirPointPos, c.lookAhead);
    EXPECT_EQ(bare.car->throttle, c.throttle);
    EXPECT_NEAR(bare.car->steer, c.steer, 1e-3f);
    EXPECT_EQ(bare.follower->steerPower, 1);
    // Removed at once, so the next case starts without this car in the scene.
    engine::DestroyImmediate(*bare.object);
  }
}

// A car 8 units before the end has its probe about 4 before it. Ten more units pass the end by
// about 6, so the look-ahead must be taken from the start of the loop, which is why its z stays
// below 10.
TEST_F(Follower, LookAheadPastTheEndContinuesFromTheStart) {
  const float length = course_->length();
  const Vector3 p = course_->GetPointAtDistance(length - 8);
  const Vector3 dir = course_->GetDirectionAtDistance(length - 8);
  // The yaw comes from the course direction at that spot, so the probe lies along the course and
  // not beside it.
  BareCar bare = Car(p, engine::EulerAngles(engine::LookRotation(dir)).y, false);
  bare.follower->FixedUpdate();
  const float probe = bare.follower->distOnPath;
  EXPECT_GT(probe, length - 5);
  ExpectNear(bare.follower->nextPointOnPath, course_->GetPointAtDistance(probe + 10 - length));
  EXPECT_LT(bare.follower->nextPointOnPath.z, 10);
}

// The row spans the whole course with a limit of 30, yet the car's 33 must survive. Beyond 20
// units from its point the follower neither steers anew nor applies stretches.
TEST_F(Follower, FarFromItsPointTheCarKeepsItsCommands) {
  BareCar bare = Car({-40, 0, 50}, 0, false);
  Segments({Row(0, 1000, 30)});
  // Set on the follower but read back from the car below: the old commands are still passed on,
  // not merely left alone.
  bare.follower->steer = 0.7f;
  bare.follower->throttle = -1;
  bare.car->speedLimit = 33;
  bare.follower->FixedUpdate();
  EXPECT_GT(bare.follower->distToPoint, 20);
  EXPECT_EQ(bare.car->steer, 0.7f);
  EXPECT_EQ(bare.car->throttle, -1);
  EXPECT_EQ(bare.car->speedLimit, 33);
}

// With no row around the probe, the limit becomes 1000, the braking power 1 and the active index
// -1. One car serves all cases, so each update has to replace what the previous case left behind.
TEST_F(Follower, StretchesApplyTheirLimitsWithStrictBoundsAndTheLastRowWinning) {
  // Rows are laid out around the probe's measured distance d, so the bounds can be hit exactly.
  BareCar bare = Car({0, 0, 21}, 0, false);
  // The car at z 21 has its probe at 25, so d is the very float the follower computes. That exact
  // match is checked in the loop; without it the two boundary cases would not test strict bounds.
  const float d = course_->GetClosestDistanceAlongPath({0, 0, 25});
  struct Case {
    const char* name;
    std::vector<CourseSpline::OffsetRange> rows;
    float speedLimit, brakingPower;
    int active;
  };
  const Case cases[] = {
      {"inside one row", {Row(d - 5, d + 5, 40, 0.5f)}, 40, 0.5f, 0},
      {"two rows: the later wins", {Row(d - 5, d + 5, 40, 0.5f), Row(d - 1, d + 1, 70, 0.3f)}, 70, 0.3f, 1},
      {"the later row wins whatever its size",
       {Row(d - 1, d + 1, 70, 0.3f), Row(d - 5, d + 5, 40, 0.5f)},
       40,
       0.5f,
       1},
      {"maxSpeed 0 means no limit", {Row(d - 5, d + 5, 0, 0.2f)}, 1000, 0.2f, 0},
      {"exactly at the end is outside", {Row(d - 5, d, 40, 0.5f)}, 1000, 1, -1},
      {"exactly at the start is outside", {Row(d, d + 5, 40, 0.5f)}, 1000, 1, -1},
      {"outside every row", {Row(d + 10, d + 20, 40, 0.5f)}, 1000, 1, -1},
  };
  auto& segments = Segments({});
  bare.follower->segments = &segments;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    segments.m_OffsetRange = c.rows;
    // 55 and 0.9 occur in none of the expected results, so a value that was not written shows up
    // as a failure.
    bare.car->speedLimit = 55;
    bare.car->brakingPowerSegment = 0.9f;
    bare.follower->FixedUpdate();
    EXPECT_EQ(bare.follower->distOnPath, d);
    EXPECT_EQ(bare.car->speedLimit, c.speedLimit);
    EXPECT_EQ(bare.car->brakingPowerSegment, c.brakingPower);
    EXPECT_EQ(bare.follower->activeSegment, c.active);
  }
}

// Having no segments component differs from being outside every row: the car keeps 55 and 0.9 and
// is not set to 1000 and 1. The corridor falls back to the course's default width.
TEST_F(Follower, WithoutSegmentsTheLimitsStayAsTheyAre) {
  BareCar bare = Car({0, 0, 21}, 0, false);
  bare.car->speedLimit = 55;
  bare.car->brakingPowerSegment = 0.9f;
  bare.follower->FixedUpdate();
  EXPECT_EQ(bare.car->speedLimit, 55);
  EXPECT_EQ(bare.car->brakingPowerSegment, 0.9f);
  EXPECT_EQ(bare.follower->GetMaxPathOffset(), course_->defaultSplineOffset);
}

// Full input aims 9 units to the side whatever the car's own offset. On release the aim takes the
// car's offset at that moment: 3 stays 3, 12 is cut to 9, and 0.5 is near enough to count as 0.
TEST_F(Follower, PlayerInputMovesTheAimWithinTheCorridorAndReleaseHoldsTheOffset) {
  // Driving along +z: the right of travel is +x.
  struct Step {
    float x;      // the car's lateral position
    float input;  // the player's sideways input
    float aimX;   // expected aim point's x
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"full right input aims a corridor's width right", {{0, 1, 9}}},
      {"full left input aims a corridor's width left", {{0, -1, -9}}},
      {"released on the right holds the offset there", {{3, 1, 9}, {3, 1, 9}, {3, 0, 3}}},
      {"released on the left holds it on the left", {{-4, -1, -9}, {-4, -1, -9}, {-4, 0, -4}}},
      {"the held offset is capped at the corridor", {{12, 1, 9}, {12, 1, 9}, {12, 0, 9}}},
      {"within a unit of the course it aims at the course", {{3, 1, 9}, {3, 1, 9}, {0.5f, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new car, because the held offset is remembered in the follower between
    // steps.
    BareCar bare = Car({0, 0, 20}, 0, true);
    for (const Step& s : c.steps) {
      // No frames run, so the car is put at each lateral position by hand before the follower
      // updates.
      bare.car->PlaceAt({s.x, 0, 20}, engine::kQuaternionIdentity);
      bare.car->steerInput = s.input;
      bare.follower->FixedUpdate();
      ExpectNear(bare.follower->dirPointPos, {s.aimX, 0, 34});
    }
    EXPECT_FALSE(bare.car->inputBlocked);
    EXPECT_EQ(bare.follower->steerInput, c.steps.back().input);
    engine::DestroyImmediate(*bare.object);
  }
}

// The probe at 24 lies inside the row from 0 to 60, so full right input aims 5 units out and not
// 9. The width in use during an update is the one found by the update before, hence two calls.
TEST_F(Follower, InsideAStretchTheCorridorIsTheStretchsWidth) {
  Segments({Row(0, 60, 0, 1, 5)});
  BareCar bare = Car({0, 0, 20}, 0, true);
  bare.follower->segments = course_->gameObject().GetComponent<game::SpecialSegments>();
  bare.car->steerInput = 1;
  bare.follower->FixedUpdate();  // finds the stretch
  bare.follower->FixedUpdate();  // and uses its width
  ExpectNear(bare.follower->dirPointPos, {5, 0, 34});
  EXPECT_EQ(bare.follower->maxSplineOffset, 5);
}

class StuckWatcher : public Follower {
 protected:
  // A level whose player car moves at a constant velocity (no gravity, no drive) from engine start.
  BareCar Start(float yaw, const Vector3& velocity) {
    // The set-up frame runs before the engine starts, so the seconds counted by the tests begin at
    // StartEngine. The velocity is set last, and with acceleration at 0 the drive adds nothing to
    // it.
    BareCar bare = Car({0, 0, 20}, yaw, true);
    bare.car->acceleration = 0;
    auto& level = engine::GameObject::Create("LevelManager").AddComponent<game::LevelManager>();
    level.playerVehicle = bare.car;
    level.playerPath = course_;
    level.PlayerTeleported.Add([this] { ++teleports_; });
    rt().Frames(1);
    bare.car->StartEngine();
    bare.body->SetVelocity(velocity);
    return bare;
  }
  int teleports_ = 0;
};

// The check at 3 s sees the distance grow from 0 and lets the car be; the one at 4 s sees no
// change. So nothing has happened at 3.9 s and one teleport at 4.1 s. The twenty units count from
// the car's own z of 20, not from its probe.
TEST_F(StuckWatcher, ACarStandingStillIsPutTwentyUnitsAhead) {
  BareCar bare = Start(0, engine::kVectorZero);
  // Checks run each second from 3 s on; the first compares with a distance of 0, so it sees progress.
  rt().RunSeconds(3.9);
  EXPECT_EQ(teleports_, 0);
  rt().RunSeconds(0.2);
  EXPECT_EQ(teleports_, 1);
  ExpectNear(bare.car->transform().position(), {0, 0, 40}, 0.05f);
}

// The side matters because the two yaws mirror each other: about 140 degrees to the right brings a
// teleport, the same angle to the left does not. Running 3.1 s covers just the first check.
TEST_F(StuckWatcher, FacingTheWrongWayToTheRightTeleportsTenAheadButToTheLeftDoesNot) {
  struct Case {
    float yaw;
    int teleports;
  };
  // At -120 degrees the course ahead lies about 140 degrees to the right of the car's heading.
  for (const Case c : {Case{-120, 1}, Case{120, 0}}) {
    SCOPED_TRACE(c.yaw);
    // The counter belongs to the fixture, so it must start again for each case.
    teleports_ = 0;
    BareCar bare = Start(c.yaw, {0, 0, 5});  // moving along the course, so it is not stuck
    rt().RunSeconds(3.1);
    EXPECT_EQ(teleports_, c.teleports);
    if (c.teleports == 1) {
      // The teleport also turns the car to face along the course.
      EXPECT_NEAR(engine::Dot(bare.car->transform().forward(), {0, 0, 1}), 1, 1e-3f);
    }
    bare.car->StopEngine();
    engine::DestroyImmediate(*bare.object);
    // Start creates a level of its own each time, so the old one has to go before the next case.
    engine::DestroyImmediate(*engine::GameObject::Find("LevelManager"));
  }
}

// The engine stops after one second, before the first check at three. Drive is then set directly,
// because StartEngine would begin the watch again.
TEST_F(StuckWatcher, StoppingTheEngineStopsTheWatcher) {
  BareCar bare = Start(0, engine::kVectorZero);
  rt().RunSeconds(1);
  bare.car->StopEngine();
  bare.car->Drive = true;  // driving again, but the watcher is gone
  rt().RunSeconds(3);
  EXPECT_EQ(teleports_, 0);
}

}  // namespace
}  // namespace game_test
