// The game spine's costs: the first level played headless, one physics step of three cars with the
// force model and the follower (beside Bullet's own raycast vehicle and the bare step), and the course's
// nearest-point query against the scan.
#include "support/FirstLevel.h"
#include "support/TempDir.h"
#include "support/TestRuntime.h"

#include "app/HeadlessPlay.h"
#include "engine/core/Assets.h"
#include "engine/core/GameObject.h"
#include "engine/core/Mesh.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/Rigidbody.h"
#include "game/course/BezierPath.h"
#include "game/course/CourseRoad.h"
#include "game/course/SpecialSegments.h"
#include "game/course/VehicleSplineFollow2.h"
#include "game/course/VertexPath.h"
#include "game/flow/GameRegistration.h"
#include "game/flow/LevelManager.h"
#include "game/vehicle/Vehicle.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>

namespace {

using engine::Vector3;
using REDudazuzOridare::Vehicle;

void RegisterAll() {
  engine::RegisterCoreTypes();
  engine::RegisterPhysicsTypes();
  game::RegisterGameTypes();
}

// ---- the first level, headless, through the app's play loop ----

void BM_FirstLevelHeadless(benchmark::State& state) {
  RegisterAll();
  test_support::TempDir persistent("sandbash-bench");
  const double seconds = 60;
  std::string last;
  for (auto _ : state) {
    app::PlayOptions options;
    options.level = "first";
    options.headless = true;
    options.seconds = seconds;
    options.dataDir = test_support::TestRuntime::RepositoryDataDir().string();
    options.persistentDir = persistent.path().string();
    std::ostringstream out, err;
    if (app::RunPlay(options, out, err) != 0) state.SkipWithError(err.str().c_str());
    last = out.str();
  }
  state.counters["sim_s_per_wall_s"] =
      benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  if (std::getenv("SANDBASH_SHOW_RUN")) std::fputs(last.c_str(), stdout);  // the progress lines
  // The run's summary line, for the record.
  const auto summary = last.rfind("done:");
  if (summary != std::string::npos) state.SetLabel(last.substr(summary, last.find('\n', summary) - summary));
}
BENCHMARK(BM_FirstLevelHeadless)->Unit(benchmark::kMillisecond)->Iterations(3);

// The shipped level played to its end by one of its input scripts (both bots, the rocks, the props and
// the HUD at work): simulated seconds per wall second of the whole run, start-up included, and of the
// frames alone.
void BM_ShippedLevelScript(benchmark::State& state, const char* script, double seconds) {
  RegisterAll();
  test_support::TempDir persistent("sandbash-bench");
  std::string last;
  double frames = 0;
  for (auto _ : state) {
    app::PlayOptions options;
    options.level = "first";
    options.headless = true;
    options.seconds = seconds;
    options.inputScript = (test_support::TestRuntime::RepositoryDataDir() / "inputs" / script).string();
    options.dataDir = test_support::TestRuntime::RepositoryDataDir().string();
    options.persistentDir = persistent.path().string();
    std::ostringstream out, err;
    if (app::RunPlay(options, out, err) != 0) state.SkipWithError(err.str().c_str());
    last = out.str();
    // The summary's own figure covers the frames only (it starts after the level loaded).
    const auto at = last.rfind("sim_per_wall=");
    if (at != std::string::npos) frames += std::stod(last.substr(at + 13));
  }
  state.counters["sim_s_per_wall_s"] =
      benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["frames_only_sim_per_wall"] = frames / static_cast<double>(state.iterations());
  const auto result = last.find(" result=");
  if (result != std::string::npos) state.SetLabel(last.substr(result + 1, last.find(' ', result + 1) - result - 1));
}
BENCHMARK_CAPTURE(BM_ShippedLevelScript, win, "level1-win.txt", 55.0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ShippedLevelScript, lose, "level1-lose.txt", 55.0)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- three cars on the first level's course ----

constexpr float kStep = 0.02f;

// The course and the player's car of the first level with two more cars from the player's template,
// driven by their followers.
class ThreeCars {
 public:
  ThreeCars() : rt_(test_support::TestRuntimeOptions{.targetFrameRate = 50}) {
    RegisterAll();
    engine::RegisterPhysics(rt_.runtime());
    const auto file = folder_.Write("drive.json", test_support::FirstLevelDriveHalf());
    const auto loaded = engine::SceneManager::LoadSceneNow(file.string());
    if (!loaded.ok) throw std::runtime_error(loaded.Describe());
    game::LevelManager* level = game::LevelManager::Instance();
    course_ = level->playerPath.Get();
    cars_.push_back(level->playerVehicle.Get());
    std::string error;
    const engine::TemplateRef car = engine::AssetDatabase::LoadTemplate("templates/player_car", error);
    for (float d : {30.0f, 60.0f}) {
      const Vector3 p = course_->GetPointAtDistance(d);
      auto& copy =
          engine::Instantiate(*car.Get(), p, engine::LookRotation(course_->GetDirectionAtDistance(d)));
      copy.SetTag("Bot");
      Vehicle* bot = copy.GetComponent<Vehicle>();
      bot->IsPlayer = false;
      bot->spline->path = course_;
      bot->spline->Init();
      cars_.push_back(bot);
    }
    rt_.RunSeconds(1);  // every Start has run and the level has started the player
    for (Vehicle* v : cars_) v->StartEngine();
    for (int i = 0; i < 100; ++i) Step();  // rolling
  }

  // What one fixed step does for the cars: each car's force model and follower, then the physics step.
  void Components() {
    for (Vehicle* v : cars_) {
      v->FixedUpdate();
      v->spline->FixedUpdate();
    }
  }
  void Physics() { engine::PhysicsSystem::Current()->Step(kStep); }
  void Step() {
    Components();
    Physics();
  }
  float Speed() const { return cars_[0]->speed; }
  game::BezierPath& course() { return *course_; }

 private:
  test_support::TempDir folder_{"sandbash-bench-cars"};
  test_support::TestRuntime rt_;
  game::BezierPath* course_ = nullptr;
  std::vector<Vehicle*> cars_;
};

void BM_ThreeCars_ForceModelAndFollower(benchmark::State& state) {
  ThreeCars scene;
  for (auto _ : state) scene.Step();
  state.counters["player_kmh"] = scene.Speed();
}
BENCHMARK(BM_ThreeCars_ForceModelAndFollower)->Unit(benchmark::kMicrosecond);

// The same moving scene; only its physics step is timed.
void BM_ThreeCars_BarePhysicsStep(benchmark::State& state) {
  ThreeCars scene;
  for (auto _ : state) {
    scene.Components();
    const auto start = std::chrono::steady_clock::now();
    scene.Physics();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_ThreeCars_BarePhysicsStep)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The peer: the same road and three chassis of the same size, mass and wheel layout as Bullet raycast
// vehicles, steered along the same course by a look-ahead point.
class RaycastVehicles {
 public:
  explicit RaycastVehicles(const game::VertexPath& course, const engine::Mesh& road) : course_(course) {
    world_ = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher_, &broadphase_, &solver_, &config_);
    world_->setGravity({0, -9.81f, 0});
    for (int t = 0; t + 2 < static_cast<int>(road.triangles().size()); t += 3) {
      auto v = [&](int k) {
        const Vector3& p =
            road.vertices()[static_cast<std::size_t>(road.triangles()[static_cast<std::size_t>(t + k)])];
        return btVector3(p.x, p.y, p.z);
      };
      mesh_.addTriangle(v(0), v(1), v(2));
    }
    roadShape_ = std::make_unique<btBvhTriangleMeshShape>(&mesh_, true);
    groundBody_ = std::make_unique<btRigidBody>(0.0f, nullptr, roadShape_.get());
    world_->addRigidBody(groundBody_.get());
    floorBody_ = std::make_unique<btRigidBody>(0.0f, nullptr, &floorShape_);  // the level's ground box
    world_->addRigidBody(floorBody_.get());

    chassisBox_ = std::make_unique<btBoxShape>(btVector3(0.9f, 0.45f, 2.0f));
    chassisShape_.addChildShape(btTransform(btQuaternion::getIdentity(), {0, 0.15f, 0}), chassisBox_.get());
    raycaster_ = std::make_unique<btDefaultVehicleRaycaster>(world_.get());
    for (float d : {5.0f, 30.0f, 60.0f}) {
      const Vector3 p = course.GetPointAtDistance(d);
      const Vector3 f = course.GetDirectionAtDistance(d);
      btTransform start(btQuaternion(btVector3(0, 1, 0), std::atan2(f.x, f.z)), {p.x, p.y, p.z});
      Car car;
      btVector3 inertia;
      chassisShape_.calculateLocalInertia(1000, inertia);
      car.motion = std::make_unique<btDefaultMotionState>(start);
      car.body = std::make_unique<btRigidBody>(1000.0f, car.motion.get(), &chassisShape_, inertia);
      car.body->setActivationState(DISABLE_DEACTIVATION);
      world_->addRigidBody(car.body.get());
      car.vehicle = std::make_unique<btRaycastVehicle>(tuning_, car.body.get(), raycaster_.get());
      car.vehicle->setCoordinateSystem(0, 1, 2);
      for (const auto& [x, z, front] : {std::tuple{-0.8f, 1.3f, true}, std::tuple{0.8f, 1.3f, true},
                                        std::tuple{-0.8f, -1.3f, false}, std::tuple{0.8f, -1.3f, false}}) {
        btWheelInfo& w =
            car.vehicle->addWheel({x, 0, z}, {0, -1, 0}, {-1, 0, 0}, 0.5f, 0.33f, tuning_, front);
        w.m_suspensionStiffness = 20;
        w.m_wheelsDampingRelaxation = 2.3f;
        w.m_wheelsDampingCompression = 4.4f;
        w.m_frictionSlip = 1.5f;
        w.m_rollInfluence = 0.1f;
      }
      world_->addVehicle(car.vehicle.get());
      cars_.push_back(std::move(car));
    }
    for (int i = 0; i < 150; ++i) Step();
  }
  ~RaycastVehicles() {
    for (auto& c : cars_) {
      world_->removeVehicle(c.vehicle.get());
      world_->removeRigidBody(c.body.get());
    }
    world_->removeRigidBody(groundBody_.get());
    world_->removeRigidBody(floorBody_.get());
  }

  void Step() {
    for (Car& c : cars_) {
      const btTransform& t = c.body->getWorldTransform();
      const btVector3 forward = t.getBasis().getColumn(2);
      const btVector3 origin = t.getOrigin();
      const btVector3 probe = origin + forward * 4;
      const float d = course_.GetClosestDistanceAlongPath({probe.x(), probe.y(), probe.z()});
      const Vector3 next = course_.GetPointAtDistance(d + 10);
      const btVector3 local = t.getBasis().transpose() * (btVector3(next.x, next.y, next.z) - origin);
      const float heading = std::clamp(local.x() / std::max(1e-3f, local.length()), -1.0f, 1.0f);
      const float kmh = c.vehicle->getCurrentSpeedKmHour();
      for (int w = 0; w < 2; ++w) c.vehicle->setSteeringValue(heading * 0.5f, w);
      for (int w = 2; w < 4; ++w) c.vehicle->applyEngineForce(kmh < 60 ? 2000.0f : 0.0f, w);
    }
    world_->stepSimulation(kStep, 0, kStep);
  }
  float Speed() const { return std::fabs(cars_[0].vehicle->getCurrentSpeedKmHour()); }
  float OffCourse() const {
    const btVector3 o = cars_[0].body->getWorldTransform().getOrigin();
    const Vector3 p(o.x(), o.y(), o.z());
    return engine::Distance(course_.GetClosestPointOnPath(p), p);
  }

 private:
  struct Car {
    std::unique_ptr<btDefaultMotionState> motion;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btRaycastVehicle> vehicle;
  };
  const game::VertexPath& course_;
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_{&config_};
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  btTriangleMesh mesh_;
  std::unique_ptr<btBvhTriangleMeshShape> roadShape_;
  std::unique_ptr<btRigidBody> groundBody_;
  btStaticPlaneShape floorShape_{btVector3(0, 1, 0), -1.0f};
  std::unique_ptr<btRigidBody> floorBody_;
  std::unique_ptr<btBoxShape> chassisBox_;
  btCompoundShape chassisShape_;
  std::unique_ptr<btDefaultVehicleRaycaster> raycaster_;
  btRaycastVehicle::btVehicleTuning tuning_;
  std::vector<Car> cars_;
};

void BM_ThreeCars_BulletRaycastVehicle(benchmark::State& state) {
  ThreeCars scene;  // for the course and the road mesh the level builds
  game::CourseRoad* road = engine::GameObject::Find("Course")->GetComponent<game::CourseRoad>();
  RaycastVehicles peer(scene.course().path(), *road->mesh());
  for (auto _ : state) peer.Step();
  state.counters["player_kmh"] = peer.Speed();
  state.counters["player_off_course_m"] = peer.OffCourse();
}
BENCHMARK(BM_ThreeCars_BulletRaycastVehicle)->Unit(benchmark::kMicrosecond);

// One wheel's ground cast on the road, and a ray in its place: most of a car's step is its four casts.
// The sphere either walks the road's tree every time or keeps the triangles around it, as wheels do.
enum class Cast { Sphere, SphereKeepingTriangles, Ray };
template <Cast kCast>
void BM_WheelGroundCast(benchmark::State& state) {
  ThreeCars scene;
  const Vector3 origin = scene.course().GetPointAtDistance(120);
  const engine::LayerMask track = engine::Layers::GetMask({"Track"});
  engine::RaycastHit hit;
  engine::NearbyTriangles nearby;
  for (auto _ : state) {
    bool found = false;
    if constexpr (kCast == Cast::Sphere)
      found = engine::Physics::SphereCast(origin, 0.33f, engine::kVectorDown, hit, 0.5f, track);
    else if constexpr (kCast == Cast::SphereKeepingTriangles)
      found = engine::Physics::SphereCast(origin, 0.33f, engine::kVectorDown, hit, 0.5f, track, nearby);
    else
      found = engine::Physics::Raycast(origin, engine::kVectorDown, hit, 0.83f, track);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_WheelGroundCast<Cast::Sphere>)->Name("BM_WheelGroundCast_Sphere")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WheelGroundCast<Cast::SphereKeepingTriangles>)
    ->Name("BM_WheelGroundCast_SphereKeepingTriangles")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WheelGroundCast<Cast::Ray>)->Name("BM_WheelGroundCast_Ray")->Unit(benchmark::kMicrosecond);

// ---- nearest point on a course ----

game::VertexPath WindingPath(int vertices) {
  std::vector<Vector3> v, t;
  for (int i = 0; i < vertices; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(vertices);
    const float r = static_cast<float>(vertices) / 6.2831853f;  // about 1 m between vertices
    v.emplace_back(r * std::cos(a) + 0.1f * r * std::cos(9 * a), 3 * std::sin(5 * a), r * std::sin(2 * a));
    t.emplace_back(1, 0, 0);
  }
  game::VertexPath p;
  p.Build(std::move(v), std::move(t), true);
  return p;
}

// Queries where the game makes them: within a corridor's reach of the course. Before timing, the tree's
// answers are checked against the scan's for every query: a fast wrong answer is no figure.
template <bool kTree>
void BM_ClosestPoint(benchmark::State& state) {
  const game::VertexPath path = WindingPath(static_cast<int>(state.range(0)));
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> along(0, path.length()), side(-15, 15);
  std::vector<Vector3> queries(1024);
  for (auto& q : queries)
    q = path.GetPointAtDistance(along(rng)) + Vector3(side(rng), side(rng) * 0.1f, side(rng));
  int disagreements = 0;
  for (const Vector3& q : queries) {
    const game::PathProjection tree = path.Project(q), scan = path.ProjectBruteForce(q);
    // Equally near points are both right; the distances must agree.
    if (std::fabs(std::sqrt(tree.sqrDistance) - std::sqrt(scan.sqrDistance)) > 1e-3f) ++disagreements;
  }
  state.counters["disagreements"] = disagreements;
  if (disagreements > 0) {
    state.SkipWithError("the tree's nearest points differ from the scan's");
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    const Vector3& q = queries[i++ & 1023];
    benchmark::DoNotOptimize(kTree ? path.Project(q) : path.ProjectBruteForce(q));
  }
}
BENCHMARK(BM_ClosestPoint<true>)->Name("BM_ClosestPoint_Tree")->Arg(520)->Arg(5000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_ClosestPoint<false>)
    ->Name("BM_ClosestPoint_BruteForce")
    ->Arg(520)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
