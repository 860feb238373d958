// Objects, components, hierarchy and the life cycle of components outside scene files.
#include "support/TestRuntime.h"

#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/Task.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace engine;
using test_support::TestRuntime;

// Drives small probe components through a test runtime and compares what they recorded with the
// exact calls, references, poses and lists expected. The recorder appends life-cycle calls to one
// log shared by the tests, the ticker counts how often a routine resumes, and the link component
// carries weak references for Instantiate to copy. The fixture registers these types and empties
// the log before a test, which then advances frames explicitly, so immediate effects can be told
// from those that wait for a frame. Taking the log also empties it, so an expectation covers only
// the calls since the previous one. The event test at the end uses no runtime and keeps its own
// log.
std::vector<std::string> gLog;

// Writes every life-cycle call as "<object>.<call>".
class ObjRecorder : public Component {
 public:
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  static void Reflect(TypeBuilder<ObjRecorder>& t) { t.Base<Component>(); }

 private:
  // The name is read when the call arrives, so even OnDestroy relies on the owning object still
  // being readable.
  void Note(const char* what) { gLog.push_back(gameObject().name() + "." + what); }
};

// Counts frames in a routine.
class ObjTicker : public Component {
 public:
  int ticks = 0;
  RoutineHandle routine;
  // Replaces the stored handle each time, so a refused start leaves a null handle here, not the
  // one from an earlier run.
  void Begin() { routine = StartRoutine(Tick()); }
  static void Reflect(TypeBuilder<ObjTicker>& t) { t.Base<Component>(); }

 private:
  // The wait comes before the count, so starting the routine adds nothing by itself and ticks
  // equals the number of frames that resumed it.
  Task<void> Tick() {
    for (;;) {
      co_await NextFrame{};
      ++ticks;
    }
  }
};

// References for Instantiate: inside and outside the copied tree.
class ObjLinks : public Component {
 public:
  WeakRef<GameObject> object;
  WeakRef<Transform> transformRef;
  WeakRef<ObjLinks> peer;
  std::vector<WeakRef<GameObject>> list;
  float value = 1;
  // Starts at a value that neither the default of value (1) nor the test's 7 can produce, so an
  // Awake that did not run is recognisable.
  float valueSeenInAwake = -1;
  void Awake() override { valueSeenInAwake = value; }
  // valueSeenInAwake is not registered, since it records what Awake read and is not part of the
  // data to copy.
  static void Reflect(TypeBuilder<ObjLinks>& t) {
    t.Base<Component>();
    t.Field("object", &ObjLinks::object);
    t.Field("transform", &ObjLinks::transformRef);
    t.Field("peer", &ObjLinks::peer);
    t.Field("list", &ObjLinks::list);
    t.Field("value", &ObjLinks::value);
  }
};

// Called from the fixture's constructor, so a process that runs several of these tests registers
// the same types repeatedly.
void RegisterTypes() {
  auto& r = TypeRegistry::Get();
  r.RegisterComponent<ObjRecorder>("ObjRecorder");
  r.RegisterComponent<ObjTicker>("ObjTicker");
  r.RegisterComponent<ObjLinks>("ObjLinks");
}

class ObjectsTest : public ::testing::Test {
 protected:
  // The runtime is a member and therefore exists before this body runs. The log outlives each
  // fixture, so entries left by an earlier test must be dropped here.
  ObjectsTest() {
    RegisterTypes();
    gLog.clear();
  }
  std::vector<std::string> TakeLog() { return std::exchange(gLog, {}); }
  // 50 frames a second: exactly one fixed step per frame.
  TestRuntime rt{test_support::TestRuntimeOptions{.targetFrameRate = 50}};
};

using Log = std::vector<std::string>;

// The steps share two objects and build on each other, so they cannot be reordered or removed
// without changing the expected calls of those that follow.
TEST_F(ObjectsTest, LifeCycleFollowsActivationAndEnabling) {
  // Each step acts on the world built so far and lists the calls it must cause, in order.
  GameObject& parent = GameObject::Create("P");
  GameObject& child = GameObject::Create(GameObjectDef{.name = "C", .parent = &parent.transform()});
  ObjRecorder* pc = nullptr;
  ObjRecorder* cc = nullptr;
  struct Step {
    const char* what;
    std::function<void()> act;
    Log expected;
  };
  // The lambdas capture by reference because cc is still null when the table is built; the third
  // step assigns it and later steps use it.
  const std::vector<Step> steps = {
      {"adding to an active object awakes and enables at once",
       [&] { pc = &parent.AddComponent<ObjRecorder>(); },
       {"P.Awake", "P.OnEnable"}},
      {"Start comes before the first FixedUpdate and Update, once",
       [&] { rt.Frames(2); },
       {"P.Start", "P.FixedUpdate", "P.Update", "P.LateUpdate", "P.FixedUpdate", "P.Update", "P.LateUpdate"}},
      {"an inactive object's new component stays silent",
       [&] {
         // The object is deactivated before the component is added. In the other order Awake and
         // OnEnable would run at once, as they did for P in the first step.
         child.SetActive(false);
         cc = &child.AddComponent<ObjRecorder>();
         rt.Frames(1);
       },
       {"P.FixedUpdate", "P.Update", "P.LateUpdate"}},
      {"activation awakes and enables; Start waits for the next frame",
       [&] { child.SetActive(true); },
       {"C.Awake", "C.OnEnable"}},
      {"the next frame starts it before any update",
       [&] { rt.Frames(1); },
       {"C.Start", "P.FixedUpdate", "C.FixedUpdate", "P.Update", "C.Update", "P.LateUpdate", "C.LateUpdate"}},
      {"disabling a component: OnDisable, then no updates",
       [&] {
         // C's object stays active here, only its component is off. That state must last through
         // the parent's deactivation below, where C logs no second OnDisable.
         cc->SetEnabled(false);
         rt.Frames(1);
       },
       {"C.OnDisable", "P.FixedUpdate", "P.Update", "P.LateUpdate"}},
      {"deactivating the parent disables the children's enabled components only",
       [&] { parent.SetActive(false); },
       {"P.OnDisable"}},
      {"inactive objects get no calls at all",
       [&] { rt.Frames(3); },
       {}},
      {"reactivating enables without a second Awake; the disabled one stays quiet",
       [&] {
         // Yields P.OnEnable alone, because C's component is still disabled although its object is
         // active again. C.OnEnable comes from the next line, and no frame is needed for either.
         parent.SetActive(true);
         cc->SetEnabled(true);
       },
       {"P.OnEnable", "C.OnEnable"}},
      {"destroying: calls at the end of the frame, children first for OnDestroy",
       [&] {
         // Only marks the tree: the frame still delivers its fixed, normal and late updates to
         // both objects before the teardown. OnDisable then runs from parent to child, OnDestroy
         // from child to parent.
         Destroy(parent);
         rt.Frames(1);
       },
       {"P.FixedUpdate", "C.FixedUpdate", "P.Update", "C.Update", "P.LateUpdate", "C.LateUpdate", "P.OnDisable",
        "C.OnDisable", "C.OnDestroy", "P.OnDestroy"}},
  };
  for (const Step& s : steps) {
    // A mismatch does not stop the loop, and because the log is emptied by the comparison, surplus
    // calls of one step do not spill into the next.
    s.act();
    EXPECT_EQ(TakeLog(), s.expected) << s.what;
  }
}

// Awake depends on the object being active, while OnEnable, Start and the updates also need the
// component to be enabled.
TEST_F(ObjectsTest, DisabledComponentIsAwokenButNotStartedUntilEnabled) {
  GameObject& o = GameObject::Create(GameObjectDef{.name = "O", .active = false});
  auto& c = o.AddComponent<ObjRecorder>();
  // Must happen while the object is inactive; on an active object the component would already have
  // logged OnEnable.
  c.SetEnabled(false);
  o.SetActive(true);
  rt.Frames(2);
  EXPECT_EQ(TakeLog(), (Log{"O.Awake"}));
  // OnEnable is logged inside this call; Start and the updates follow in the next frame, with
  // Start ahead of FixedUpdate.
  c.SetEnabled(true);
  rt.Frames(1);
  EXPECT_EQ(TakeLog(), (Log{"O.OnEnable", "O.Start", "O.FixedUpdate", "O.Update", "O.LateUpdate"}));
}

// Routines follow the activity of the object, not the enabled flag of the component that started
// them.
TEST_F(ObjectsTest, DeactivatingStopsRoutinesButDisablingDoesNot) {
  GameObject& o = GameObject::Create("T");
  auto& t = o.AddComponent<ObjTicker>();
  t.Begin();
  rt.Frames(3);
  EXPECT_EQ(t.ticks, 3);

  // Two more frames take the count from 3 to 5 although the component is off.
  t.SetEnabled(false);
  rt.Frames(2);
  EXPECT_EQ(t.ticks, 5) << "a disabled component keeps its routines";
  EXPECT_TRUE(rt->routines().IsRunning(t.routine));

  o.SetActive(false);
  // Checked before any frame runs: deactivation stops the routine at once.
  EXPECT_FALSE(rt->routines().IsRunning(t.routine));
  rt.Frames(2);
  EXPECT_EQ(t.ticks, 5);

  // Starting one on an inactive object is refused with an error.
  t.Begin();
  // The handle of the stopped routine has been overwritten by the refused start, so a null here
  // belongs to the new attempt.
  EXPECT_TRUE(t.routine.IsNull());
  EXPECT_TRUE(rt.console.Contains("inactive"));
  // Zero also shows that the first routine was removed from the scheduler and not merely paused.
  EXPECT_EQ(rt->routines().Count(), 0u);
}

TEST_F(ObjectsTest, WeakReferencesReadEmptyOnceTheTargetIsGone) {
  GameObject& a = GameObject::Create("A");
  GameObject& b = GameObject::Create(GameObjectDef{.name = "B", .parent = &a.transform()});
  auto& rec = b.AddComponent<ObjRecorder>();
  WeakRef<GameObject> refA(a), refB(b);
  WeakRef<ObjRecorder> refRec(rec);
  // Built from the derived reference rather than from the component, so the conversion between
  // reference types is covered as well.
  WeakRef<Component> asBase(refRec);
  // A raw handle is kept to check the table directly, without going through WeakRef.
  const Handle oldHandle = b.GetHandle();

  // Only the root is destroyed; the child and its recorder must disappear with it.
  Destroy(a);
  EXPECT_TRUE(refA && refB && refRec) << "Destroy takes effect at the end of the frame";
  rt.Frames(1);
  EXPECT_FALSE(refA);
  EXPECT_FALSE(refB) << "children go with their parent";
  EXPECT_FALSE(refRec);
  EXPECT_FALSE(asBase);
  EXPECT_EQ(HandleTable::Resolve(oldHandle), nullptr);

  // A slot reused by a new object does not revive old handles.
  for (int i = 0; i < 8; ++i) GameObject::Create("filler" + std::to_string(i));
  EXPECT_FALSE(refB);

  GameObject& c = GameObject::Create("C");
  auto& comp = c.AddComponent<ObjRecorder>();
  WeakRef<ObjRecorder> refComp(comp);
  // Destroying a component leaves its object alive, so c can still be queried after the frame.
  Destroy(comp);
  rt.Frames(1);
  EXPECT_FALSE(refComp);
  EXPECT_EQ(c.GetComponent<ObjRecorder>(), nullptr);
  // Needs no frame, unlike Destroy, so the lookup on the next line already fails. The reference c
  // must not be used after this.
  DestroyImmediate(c);
  EXPECT_EQ(GameObject::Find("C"), nullptr);

  // Destroying the Transform is refused.
  GameObject& d = GameObject::Create("D");
  // An object cannot lose its Transform: D survives the frame and the refusal is logged as an
  // error.
  Destroy(d.transform());
  rt.Frames(1);
  EXPECT_NE(GameObject::Find("D"), nullptr);
  EXPECT_TRUE(rt.console.HasErrors());
}

TEST_F(ObjectsTest, SetParentKeepsTheWorldPoseOrTheLocalOne) {
  GameObject& p = GameObject::Create(GameObjectDef{
      .name = "P", .localPosition = {10, 0, 0}, .localRotation = Euler(0, 90, 0), .localScale = {2, 2, 2}});
  struct Case {
    bool worldPositionStays;
    Vector3 worldAfter;
    Vector3 localAfter;
  };
  // A positive turn about +y takes +z towards +x: local +z of P points along world +x.
  const Case cases[] = {
      {true, {0, 0, 5}, {-2.5f, 0, -5}},
      {false, {20, 0, 0}, {0, 0, 5}},
  };
  for (const Case& c : cases) {
    GameObject& o = GameObject::Create(GameObjectDef{.name = "O", .localPosition = {0, 0, 5}});
    const auto before = o.transform().version();
    // With the world pose kept, the offset from P is (0,0,5) - (10,0,0) = (-10,0,5). Undoing the
    // 90 degree turn gives (-5,0,-10), and undoing the scale of 2 gives (-2.5,0,-5). With the
    // local pose kept, (0,0,5) is scaled to (0,0,10), turned to (10,0,0) and moved to (20,0,0).
    o.transform().SetParent(&p.transform(), c.worldPositionStays);
    const Vector3 w = o.transform().position(), l = o.transform().localPosition();
    EXPECT_NEAR(glm::distance(w, c.worldAfter), 0, 1e-4) << c.worldPositionStays;
    EXPECT_NEAR(glm::distance(l, c.localAfter), 0, 1e-4) << c.worldPositionStays;
    EXPECT_NE(o.transform().version(), before);
    // The round trip runs through P's rotation and scale, so the two conversions must undo each
    // other in the right order.
    const Vector3 back = o.transform().InverseTransformPoint(o.transform().TransformPoint({1, 2, 3}));
    EXPECT_NEAR(glm::distance(back, Vector3(1, 2, 3)), 0, 1e-4);
    // Removes the object at once, so P has no child left over when the next case starts.
    DestroyImmediate(o);
  }

  // Moving an ancestor changes the version of everything below it.
  GameObject& child = GameObject::Create(GameObjectDef{.name = "Child", .parent = &p.transform()});
  const auto v = child.transform().version();
  p.transform().SetLocalPosition({1, 1, 1});
  // The version must grow, not just differ, and the child itself was not touched: the change has
  // to reach it from P.
  EXPECT_GT(child.transform().version(), v);

  // No cycles.
  p.transform().SetParent(&child.transform());
  EXPECT_EQ(p.transform().parent(), nullptr);
  EXPECT_TRUE(rt.console.HasErrors());
}

TEST_F(ObjectsTest, FindingFollowsSceneOrderAndActivity) {
  // Root1 { A(tag X) { A1 }, B(inactive, tag X) { B1 } }, Root2(tag X)
  GameObject& root1 = GameObject::Create("Root1");
  GameObject& a = GameObject::Create(GameObjectDef{.name = "A", .tag = "X", .parent = &root1.transform()});
  GameObject& a1 = GameObject::Create(GameObjectDef{.name = "A1", .parent = &a.transform()});
  GameObject& b = GameObject::Create(GameObjectDef{.name = "B", .tag = "X", .active = false, .parent = &root1.transform()});
  GameObject& b1 = GameObject::Create(GameObjectDef{.name = "B1", .parent = &b.transform()});
  GameObject& root2 = GameObject::Create(GameObjectDef{.name = "Root2", .tag = "X"});
  // The order of adding is deliberately not the scene order: results listed by creation would read
  // Root2, B1, A1, Root1. A and B get no recorder, which the searches below rely on.
  for (GameObject* o : {&root2, &b1, &a1, &root1}) o->AddComponent<ObjRecorder>();

  EXPECT_EQ(GameObject::Find("A1"), &a1);
  EXPECT_EQ(GameObject::Find("Root1/A/A1"), &a1);
  // A is a child of Root1 and not a root, so the rooted path has no match.
  EXPECT_EQ(GameObject::Find("/A/A1"), nullptr) << "a leading / means a root";
  EXPECT_EQ(GameObject::Find("B1"), nullptr) << "inactive objects are not found";
  // A comes before Root2 in scene order; B carries the tag too but is inactive.
  EXPECT_EQ(GameObject::FindWithTag("X"), &a);
  EXPECT_EQ(GameObject::FindGameObjectsWithTag("X"), (std::vector<GameObject*>{&a, &root2}));

  auto names = [](const std::vector<ObjRecorder*>& v) {
    std::vector<std::string> out;
    for (auto* c : v) out.push_back(c->gameObject().name());
    return out;
  };
  EXPECT_EQ(names(GameObject::FindObjectsOfType<ObjRecorder>()), (std::vector<std::string>{"Root1", "A1", "Root2"}));
  // Passing true includes inactive objects, and B1 appears at its place in the hierarchy, not at
  // the end.
  EXPECT_EQ(names(GameObject::FindObjectsOfType<ObjRecorder>(true)),
            (std::vector<std::string>{"Root1", "A1", "B1", "Root2"}));
  EXPECT_EQ(names(root1.GetComponentsInChildren<ObjRecorder>()), (std::vector<std::string>{"Root1", "A1"}));
  // B is inactive itself, which hides B1 as well unless inactive objects are asked for.
  EXPECT_EQ(b.GetComponentInChildren<ObjRecorder>(), nullptr);
  EXPECT_EQ(b.GetComponentInChildren<ObjRecorder>(true), b1.GetComponent<ObjRecorder>());
  // The search begins at the object itself, so A1 finds its own recorder. A has none, so the next
  // line climbs to Root1.
  EXPECT_EQ(a1.GetComponentInParent<ObjRecorder>(), a1.GetComponent<ObjRecorder>());
  EXPECT_EQ(a.GetComponentInParent<ObjRecorder>(), root1.GetComponent<ObjRecorder>());
  // The path is relative to this transform and therefore leaves out Root1.
  EXPECT_EQ(root1.transform().Find("A/A1"), &a1.transform());
}

TEST_F(ObjectsTest, RootsKeepTheirOrderThroughRemovalsMovesAndReinsertions) {
  std::vector<GameObject*> made;
  for (int i = 0; i < 300; ++i) {
    std::string name = "R";
    name += std::to_string(i);
    // made[i] is the object named R<i>. Most of these pointers dangle after the removals below, so
    // only the survivors may be dereferenced.
    made.push_back(&GameObject::Create(name));
  }
  auto names = [] {
    std::string out;
    for (GameObject* o : Scene::Active().GetRootGameObjects()) out += o->name() + " ";
    return out;
  };
  // Remove every root but a few (the removed ones leave holes behind until the list is compacted).
  for (int i = 0; i < 300; ++i)
    if (i % 100 != 7 && i != 299 && i != 0) DestroyImmediate(*made[static_cast<std::size_t>(i)]);
  // Five of 300 remain: 0, 299 and those with i % 100 == 7. Each name is followed by a space,
  // hence the one at the end.
  EXPECT_EQ(names(), "R0 R7 R107 R207 R299 ");
  // The index counts the live roots only: R207 is fourth, so 3, whatever holes lie before it.
  EXPECT_EQ(made[207]->transform().GetSiblingIndex(), 3u);
  made[299]->transform().SetSiblingIndex(1);
  EXPECT_EQ(names(), "R0 R299 R7 R107 R207 ");
  made[7]->transform().SetParent(&made[0]->transform());
  EXPECT_EQ(names(), "R0 R299 R107 R207 ");
  // A root that returns is appended at the end; it does not get back its earlier place between
  // R299 and R107.
  made[7]->transform().SetParent(nullptr);
  EXPECT_EQ(names(), "R0 R299 R107 R207 R7 ");
  EXPECT_EQ(made[7]->transform().GetSiblingIndex(), 4u);
  GameObject& late = GameObject::Create("Late");
  EXPECT_EQ(names(), "R0 R299 R107 R207 R7 Late ");
  // Five roots plus Late. R7 is a root again and counted once.
  EXPECT_EQ(Scene::Active().objectCount(), 6u);
  DestroyImmediate(*made[0]);
  DestroyImmediate(late);
  EXPECT_EQ(names(), "R299 R107 R207 R7 ");
  EXPECT_EQ(GameObject::Find("R107"), made[107]);
}

TEST_F(ObjectsTest, InstantiateRemapsInsideReferencesAndKeepsOutsideOnes) {
  GameObject& outside = GameObject::Create("Outside");
  GameObject& proto = GameObject::Create(GameObjectDef{.name = "Proto", .active = false});
  GameObject& part = GameObject::Create(GameObjectDef{.name = "Part", .parent = &proto.transform()});
  auto& rootLinks = proto.AddComponent<ObjLinks>();
  auto& partLinks = part.AddComponent<ObjLinks>();
  rootLinks.object = &part;
  rootLinks.transformRef = &part.transform();
  rootLinks.peer = &partLinks;
  // Covers three kinds of target in one list: a child of the copied tree, an object outside it and
  // the copied root itself.
  rootLinks.list = {&part, &outside, &proto};
  rootLinks.value = 7;
  partLinks.object = &outside;
  partLinks.peer = &rootLinks;

  struct Case {
    const char* what;
    Transform* parent;
  };
  GameObject& holder = GameObject::Create("Holder");
  for (const Case c : {Case{"root", nullptr}, Case{"under a parent", &holder.transform()}}) {
    proto.SetActive(true);  // the copy is active; its Awake must see the copied values
    GameObject& copy = Instantiate(proto, c.parent);
    proto.SetActive(false);
    auto* links = copy.GetComponent<ObjLinks>();
    ASSERT_NE(links, nullptr) << c.what;
    // Relies on Part being the only child, so index 0 of the copy is its counterpart.
    GameObject* copyPart = &copy.transform().GetChild(0).gameObject();
    auto* copyPartLinks = copyPart->GetComponent<ObjLinks>();
    EXPECT_EQ(copy.transform().parent(), c.parent) << c.what;
    EXPECT_EQ(links->object.Get(), copyPart) << c.what;
    EXPECT_EQ(links->transformRef.Get(), &copyPart->transform()) << c.what;
    EXPECT_EQ(links->peer.Get(), copyPartLinks) << c.what;
    // The order of the list is kept: Part becomes the copied part, Outside stays the same object
    // and Proto becomes the copy.
    EXPECT_EQ(links->list, (std::vector<WeakRef<GameObject>>{copyPart, &outside, &copy})) << c.what;
    EXPECT_EQ(copyPartLinks->object.Get(), &outside) << c.what;
    // Root and part refer to each other, so these references can be resolved only once both copies
    // exist.
    EXPECT_EQ(copyPartLinks->peer.Get(), links) << c.what;
    // A 1 would mean that Awake ran before the fields were copied, a -1 that it did not run.
    EXPECT_EQ(links->valueSeenInAwake, 7) << c.what;
    EXPECT_NE(links, &rootLinks);
  }
  EXPECT_EQ(rootLinks.object.Get(), &part) << "the original is untouched";
}

TEST_F(ObjectsTest, PersistentObjectsSurviveSceneLoads) {
  test_support::TempDir data;
  data.Write("levels/empty.json", R"({"objects": [{"name": "Level"}]})");
  GameObject& keep = GameObject::Create("Keep");
  GameObject& child = GameObject::Create(GameObjectDef{.name = "KeepChild", .parent = &keep.transform()});
  // The recorder sits on the child although only the parent is marked, so the test also shows that
  // persistence covers the tree below.
  child.AddComponent<ObjRecorder>();
  keep.DontDestroyOnLoad();
  GameObject::Create("Gone");
  EXPECT_TRUE(keep.IsPersistent());
  // Drops the Awake and OnEnable logged when the recorder was added, so the final expectation
  // proves that the load caused neither again.
  TakeLog();

  SceneManager::LoadScene((data / "levels/empty.json").string());
  EXPECT_NE(GameObject::Find("Gone"), nullptr) << "the load happens at the end of the frame";
  rt.Frames(1);
  EXPECT_EQ(GameObject::Find("Gone"), nullptr);
  EXPECT_NE(GameObject::Find("Level"), nullptr);
  EXPECT_EQ(GameObject::Find("KeepChild"), &child);
  // Start appears because this is the recorder's first frame. No OnDisable or OnDestroy may show
  // up around the load.
  EXPECT_EQ(TakeLog(), (Log{"KeepChild.Start", "KeepChild.FixedUpdate", "KeepChild.Update", "KeepChild.LateUpdate"}));
}

TEST(ObjectsEvent, HandlersChangingTheListWhileItIsRaised) {
  struct Listener {
    std::vector<std::string>* log;
    std::string name;
    void On(int v) { log->push_back(name + std::to_string(v)); }
  };
  std::vector<std::string> log;
  Event<int> event;
  Listener a{&log, "a"}, b{&log, "b"};
  event.Add(&a, &Listener::On);
  // Declared before the handler because the lambda captures it by reference; it gets its value
  // before the first Invoke reads it.
  HandlerKey selfRemoving{};
  selfRemoving = event.Add([&](int v) {
    const std::string value = std::to_string(v);
    log.push_back("s" + value);
    // The lambda goes on using its captures after this line, so the event has to keep a removed
    // handler alive until it returns.
    event.Remove(selfRemoving);         // itself: not called again
    event.Remove(&b, &Listener::On);    // a later one: skipped in this raise already
    event.Add([&](int w) { log.push_back("late" + std::to_string(w)); });  // from the next raise on
  });
  event.Add(&b, &Listener::On);
  EXPECT_TRUE(event.Contains(&b, &Listener::On));
  event.Invoke(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "s1"}));
  EXPECT_FALSE(event.Contains(&b, &Listener::On));
  // Left are a's handler and the one added during the raise; the self-removing one and b's are
  // gone.
  EXPECT_EQ(event.Count(), 2u);
  log.clear();
  event.Invoke(2);
  EXPECT_EQ(log, (std::vector<std::string>{"a2", "late2"}));

  // Identity is (object, member function): removing b's handler leaves a's alone; Clear inside a raise.
  event.Add(&b, &Listener::On);
  event.Remove(&b, &Listener::On);
  EXPECT_TRUE(event.Contains(&a, &Listener::On));
  // Runs third, after a's handler and the late one, so b's handler behind it must be skipped in
  // the same raise.
  event.Add([&](int) { event.Clear(); });
  event.Add(&b, &Listener::On);
  log.clear();
  event.Invoke(3);
  EXPECT_EQ(log, (std::vector<std::string>{"a3", "late3"}));
  EXPECT_TRUE(event.Empty());
}

}  // namespace
