// Joints on real Bullet bodies: a jointed pair stays together when struck and folds limp, a cone-twist
// joint keeps its swing limit, and a joint whose body goes is taken out of the world cleanly; joints come
// from level files and copies like other components.
#include "PhysicsTestKit.h"

#include "support/TempDir.h"

#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/physics/Joint.h"

#include <algorithm>
#include <cmath>

namespace physics_test {
namespace {

class JointTest : public PhysicsTest {
 protected:
  // A block 0.3 x 1 x 0.3 (a limb) standing upright at `position`.
  Rigidbody& Limb(const char* name, Vector3 position, float mass = 4) {
    auto& o = GameObject::Create(GameObjectDef{.name = name, .localPosition = position});
    o.AddComponent<BoxCollider>().SetSize({0.3f, 1, 0.3f});
    auto& rb = o.AddComponent<Rigidbody>();
    rb.SetMass(mass);
    return rb;
  }
  // An upper limb standing on a lower one, jointed at the point between them.
  struct Pair {
    Rigidbody* lower = nullptr;
    Rigidbody* upper = nullptr;
    Joint* joint = nullptr;
  };
  Pair StackedPair(bool jointed, JointType type = JointType::PointToPoint) {
    Pair p;
    p.lower = &Limb("Lower", {0, 0.55f, 0});
    p.upper = &Limb("Upper", {0, 1.6f, 0});
    if (jointed) {
      p.joint = &p.upper->gameObject().AddComponent<Joint>();
      p.joint->jointType = type;
      p.joint->anchor = {0, -0.525f, 0};
      p.joint->connectedBody = p.lower;
    }
    return p;
  }
  // Where the upper limb's anchor is, and where the lower limb's matching point is.
  static float AnchorGap(const Pair& p) {
    return Distance(p.upper->transform().TransformPoint({0, -0.525f, 0}),
                    p.lower->transform().TransformPoint({0, 0.525f, 0}));
  }
  static float TiltDegrees(const Transform& t) { return Angle(t.up(), Vector3{0, 1, 0}); }
};

TEST_F(JointTest, AJointedPairStaysTogetherWhenStruckAndFallsLimp) {
  for (bool jointed : {true, false}) {
    SCOPED_TRACE(jointed ? "jointed" : "loose");
    auto& ground = Ground(0);
    Pair p = StackedPair(jointed);
    Steps(1);
    if (jointed) {
      EXPECT_TRUE(p.joint->IsConnected());
    }
    EXPECT_EQ(system->jointCount(), jointed ? 1 : 0);
    // A knock of a car at a walking figure's pace: 4 m/s on the upper limb, above its centre.
    p.upper->AddForceAtPosition({16, 0, 0}, p.upper->transform().TransformPoint({0, 0.2f, 0}),
                                ForceMode::Impulse);
    float widestGap = 0;
    for (int i = 0; i < 150; ++i) {
      Steps(1);
      widestGap = std::max(widestGap, AnchorGap(p));
    }
    if (jointed) {
      EXPECT_LT(widestGap, 0.05f) << "the anchors stay together through the hit";
      // Limp: the lower limb is dragged along and the two have fallen over, folded at the joint.
      EXPECT_GT(p.lower->transform().position().x, 0.3f);
      EXPECT_GT(TiltDegrees(p.lower->transform()), 45);
      EXPECT_GT(TiltDegrees(p.upper->transform()), 45);
    } else {
      EXPECT_GT(widestGap, 0.5f) << "without a joint the blocks come apart";
    }
    DestroyImmediate(p.upper->gameObject());
    DestroyImmediate(p.lower->gameObject());
    DestroyImmediate(ground);
    Steps(1);
    EXPECT_EQ(system->jointCount(), 0);
  }
}

TEST_F(JointTest, AConeTwistJointKeepsItsSwingLimitWhereABallJointSwingsFreely) {
  struct Case {
    JointType type;
    float limit;     // degrees
    float minSwing;  // the widest swing seen lies between these
    float maxSwing;
  };
  const Case cases[] = {{JointType::PointToPoint, 20, 50, 180}, {JointType::ConeTwist, 20, 10, 26}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    // A limb hanging from a fixed point in the world at its top end.
    Rigidbody& limb = Limb("Hanging", {0, 3, 0});
    auto& joint = limb.gameObject().AddComponent<Joint>();
    joint.jointType = c.type;
    joint.anchor = {0, 0.5f, 0};
    joint.swingLimit1 = joint.swingLimit2 = c.limit;
    Steps(1);
    ASSERT_TRUE(joint.IsConnected());
    limb.AddForceAtPosition({6, 0, 0}, limb.transform().TransformPoint({0, -0.5f, 0}), ForceMode::Impulse);
    float widest = 0, drift = 0;
    for (int i = 0; i < 100; ++i) {
      Steps(1);
      widest = std::max(widest, TiltDegrees(limb.transform()));
      drift = std::max(drift, Distance(limb.transform().TransformPoint({0, 0.5f, 0}), Vector3{0, 3.5f, 0}));
    }
    EXPECT_GT(widest, c.minSwing);
    EXPECT_LT(widest, c.maxSwing);
    EXPECT_LT(drift, 0.05f) << "the top end stays where it hangs";
    DestroyImmediate(limb.gameObject());
    Steps(1);
  }
}

TEST_F(JointTest, AJointWhoseBodyGoesIsTakenOutOfTheWorldCleanly) {
  // The connected body destroyed: the constraint goes with it and does not come back.
  {
    Pair p = StackedPair(true);
    Steps(1);
    ASSERT_EQ(system->jointCount(), 1);
    Destroy(p.lower->gameObject());
    Steps(2);
    EXPECT_EQ(system->jointCount(), 0);
    EXPECT_FALSE(p.joint->IsConnected());
    p.joint->SetEnabled(false);
    p.joint->SetEnabled(true);
    Steps(2);
    EXPECT_FALSE(p.joint->IsConnected()) << "a joint whose connected body is gone stays off";
    const float y = p.upper->transform().position().y;
    Steps(25);
    EXPECT_LT(p.upper->transform().position().y, y - 0.5f) << "the body falls on its own";
    DestroyImmediate(p.upper->gameObject());
  }
  // The joint's own body, or its whole object, destroyed.
  for (bool wholeObject : {false, true}) {
    Pair p = StackedPair(true);
    GameObject& upper = p.upper->gameObject();
    Steps(1);
    ASSERT_EQ(system->jointCount(), 1);
    if (wholeObject)
      Destroy(upper);
    else
      Destroy(*p.upper);
    Steps(2);
    EXPECT_EQ(system->jointCount(), 0);
    if (!wholeObject) {
      EXPECT_FALSE(p.joint->IsConnected());
      DestroyImmediate(upper);
    }
    DestroyImmediate(p.lower->gameObject());
  }
  // A body switched off and on again, or made kinematic and dynamic: the joint comes back in its rest pose.
  Pair p = StackedPair(true);
  Steps(1);
  p.lower->SetEnabled(false);
  Steps(1);
  EXPECT_EQ(system->jointCount(), 0);
  p.lower->SetEnabled(true);
  p.upper->SetIsKinematic(true);
  Steps(1);
  EXPECT_EQ(system->jointCount(), 1);
  p.upper->SetIsKinematic(false);
  p.upper->AddForce({0, 0, 16}, ForceMode::Impulse);
  float widestGap = 0;
  for (int i = 0; i < 50; ++i) {
    Steps(1);
    widestGap = std::max(widestGap, AnchorGap(p));
  }
  EXPECT_EQ(system->jointCount(), 1);
  EXPECT_LT(widestGap, 0.05f);
  EXPECT_FALSE(rt.console.HasErrors()) << rt.console.Errors().front();
}

TEST_F(JointTest, AJointWithoutABodyOfItsOwnSaysSoAndHoldsNothing) {
  Rigidbody& other = Limb("Other", {0, 2, 0});
  auto& bare = GameObject::Create("Bare");
  auto& joint = bare.AddComponent<Joint>();
  joint.connectedBody = &other;
  Steps(1);
  EXPECT_FALSE(joint.IsConnected());
  EXPECT_TRUE(rt.console.Contains("Joint on 'Bare': its object has no Rigidbody"));
  auto& self = other.gameObject().AddComponent<Joint>();
  self.connectedBody = &other;
  Steps(1);
  EXPECT_FALSE(self.IsConnected());
  EXPECT_TRUE(rt.console.Contains("connectedBody is its own Rigidbody"));
}

test_support::TestRuntimeOptions OwnData(const test_support::TempDir& dir) {
  auto o = FiftyFps();
  o.dataDir = dir.path();
  return o;
}

TEST(JointFileTest, JointsComeFromLevelFilesAndCopiesConnectTheirOwnBodies) {
  test_support::TempDir data{"physics-joint"};
  data.Write("levels/pair.json", R"({"objects": [
    {"name": "Pair", "children": [
      {"name": "Lower", "id": "lower", "transform": {"position": [0, 0.55, 0]}, "components": [
        {"type": "Rigidbody", "mass": 4}, {"type": "BoxCollider", "size": [0.3, 1, 0.3]}]},
      {"name": "Upper", "transform": {"position": [0, 1.6, 0]}, "components": [
        {"type": "Rigidbody", "mass": 4}, {"type": "BoxCollider", "size": [0.3, 1, 0.3]},
        {"type": "Joint", "jointType": "ConeTwist", "connectedBody": "lower", "anchor": [0, -0.525, 0],
         "axis": [0, 1, 0], "swingLimit1": 30, "swingLimit2": 20, "twistLimit": 10}]}]}]})");
  data.Write("levels/bad_joint.json", R"({"objects": [
    {"name": "Upper", "components": [{"type": "Rigidbody"},
      {"type": "Joint", "swingLimit1": 400}]}]})");
  test_support::TestRuntime rt(OwnData(data));
  RegisterPhysicsTypes();
  RegisterPhysics(rt.runtime());

  const SceneLoadResult bad = SceneManager::Validate("bad_joint");
  ASSERT_FALSE(bad.ok);
  EXPECT_NE(bad.Describe().find("Joint.swingLimit1"), std::string::npos) << bad.Describe();

  const SceneLoadResult result = SceneManager::LoadSceneNow("pair");
  ASSERT_TRUE(result.ok) << result.Describe();
  ASSERT_TRUE(result.ok) << result.Describe();
  GameObject* upper = GameObject::Find("Upper");
  GameObject* lower = GameObject::Find("Lower");
  ASSERT_TRUE(upper && lower);
  auto* joint = upper->GetComponent<Joint>();
  ASSERT_NE(joint, nullptr);
  EXPECT_EQ(joint->jointType, JointType::ConeTwist);
  EXPECT_EQ(joint->connectedBody.Get(), lower->GetComponent<Rigidbody>());
  EXPECT_FLOAT_EQ(joint->swingLimit1, 30);
  EXPECT_FLOAT_EQ(joint->swingLimit2, 20);
  EXPECT_FLOAT_EQ(joint->twistLimit, 10);
  EXPECT_FLOAT_EQ(joint->anchor.y, -0.525f);

  GameObject& copy = Instantiate(*GameObject::Find("Pair"), Vector3{5, 0, 0}, Quaternion{1, 0, 0, 0});
  GameObject* copyUpper = nullptr;
  GameObject* copyLower = nullptr;
  for (Transform* child : copy.transform().children()) {
    if (child->gameObject().name() == "Upper") copyUpper = &child->gameObject();
    if (child->gameObject().name() == "Lower") copyLower = &child->gameObject();
  }
  ASSERT_TRUE(copyUpper && copyLower);
  EXPECT_EQ(copyUpper->GetComponent<Joint>()->connectedBody.Get(), copyLower->GetComponent<Rigidbody>());
  rt.Frames(2);
  EXPECT_TRUE(joint->IsConnected());
  EXPECT_TRUE(copyUpper->GetComponent<Joint>()->IsConnected());
  EXPECT_EQ(PhysicsSystem::Current()->jointCount(), 2);
  EXPECT_FALSE(rt.console.HasErrors());
}

}  // namespace
}  // namespace physics_test
