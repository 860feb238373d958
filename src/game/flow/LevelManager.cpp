/*
 * Runs one level from set-up to result: puts the player's car on its spawn point and course,
 * starts the engine after a short wait, moves the car back onto the path and records how an
 * attempt ended. Init wires follower, camera and traps; RestartLevel goes through StartLevel to
 * StartLevelRoutine, and both finish methods meet in NoteEnd, which raises LevelEnded. They share
 * lastResult: while it holds a value, the next start or restart opens a new attempt and files that
 * result away.
 */
#include "game/flow/LevelManager.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "game/course/BezierPath.h"
#include "game/course/SpecialSegments.h"
#include "game/course/VehicleSplineFollow2.h"
#include "game/flow/GameManager.h"
#include "game/flow/LevelSeams.h"
#include "game/flow/QXSDKWrapper.h"
#include "game/vehicle/Vehicle.h"

#include <stdexcept>

namespace game {

using engine::Vector3;
using REDudazuzOridare::Vehicle;

namespace {
constexpr const char* kNoneReasonError = "AR: Destroy Event = none!";
}

// Registers the references, lap counters and distInit by name; the attempt and result fields are
// left out.
void LevelManager::Reflect(engine::TypeBuilder<LevelManager>& t) {
  t.Base<engine::Component>();
  t.Field("config", &LevelManager::config);
  t.Field("playerSpawn", &LevelManager::playerSpawn);
  t.Field("playerVehicle", &LevelManager::playerVehicle);
  t.Field("playerSplineFollow", &LevelManager::playerSplineFollow);
  t.Field("playerPath", &LevelManager::playerPath);
  t.Field("cameraPath", &LevelManager::cameraPath);
  t.Field("loopCount", &LevelManager::loopCount);
  t.Field("loopCountMax", &LevelManager::loopCountMax);
  t.Field("distInit", &LevelManager::distInit);
}

void LevelManager::Awake() {
  // A level object that was switched off (LevelLoader) keeps its manager, but that level is no longer live.
  LevelManager* current = instance_.Get();
  // A manager that is still active keeps the slot, so a second one waking beside it does not
  // replace it.
  if (!current || !current->gameObject().activeInHierarchy()) instance_ = this;
}

void LevelManager::OnDestroy() {
  // Skipped when another level's manager has taken the slot, which must survive this one's
  // destruction.
  if (instance_.Get() == this) instance_.Reset();
}

void LevelManager::Start() { Init(); }

// The follower set on the manager wins over the car's own; null when neither exists.
VehicleSplineFollow2* LevelManager::Follower() const {
  if (auto* f = playerSplineFollow.Get()) return f;
  if (auto* car = playerVehicle.Get()) return car->spline.Get();
  return nullptr;
}

void LevelManager::Init() {
  Vehicle* car = playerVehicle.Get();
  if (!car) {
    engine::Console::Error("AR: LevelManager '" + gameObject().name() +
                           "': playerVehicle is empty; set it to the player's car in the level file");
    return;
  }
  if (!playerSplineFollow) playerSplineFollow = car->spline;
  // One car drives every level of a scene: it follows the course of the level that starts.
  if (BezierPath* course = playerPath.Get())
    if (VehicleSplineFollow2* follower = Follower(); follower && follower->path.Get() != course) {
      // Path and segments change together: the segments sit on the course's own object, and those
      // of the previous level would not belong to the new path.
      follower->SetPath(course);
      follower->SetSegments(course->gameObject().GetComponent<SpecialSegments>());
    }
  SetCamera();
  SetPlayerToInitPos();
  car->Drive = false;
  // Read after SetPlayerToInitPos, so with a spawn point set it is measured from there, not from
  // where the car stood before.
  if (auto* follower = car->spline.Get()) distInit = follower->GetDistOnPath(false);
  if (TrapDirector* traps = TrapDirector::Instance()) traps->ResetAllTraps();
}

void LevelManager::SetCamera() {
  if (FollowCamera* camera = FollowCamera::Instance())
    camera->SetPaths(cameraPath.Get(), playerPath.Get(), Follower());
}

void LevelManager::SetPlayerToInitPos() {
  Vehicle* car = playerVehicle.Get();
  if (!car) return;
  car->ResetAll(false);
  if (engine::Transform* spawn = playerSpawn.Get()) car->PlaceAt(spawn->position(), spawn->rotation());
  if (VehicleSplineFollow2* follower = Follower()) follower->ForceUpdateNextPoint();
}

void LevelManager::StartLevel() {
  // RestartLevel has already cleared the result when it gets here, so one restart takes attempt
  // from 1 to 2, not 3.
  if (lastResult) BeginAttempt();  // started again from a panel after the level ended
  StartRoutine(StartLevelRoutine());
}

void LevelManager::BeginAttempt() {
  // An attempt dropped before its end adds no entry: restart attempt 1 midway, finish attempt 2
  // and restart, and attempt is 3 with one earlier result.
  if (lastResult) earlierResults.push_back({*lastResult, lastResultTime});
  lastResult.reset();
  lastResultTime = 0;
  ++attempt;
  // Game time, while lastResultTime is real time, so the two must not be subtracted from each
  // other.
  attemptStartedAt = engine::Time::time();
}

engine::Task<void> LevelManager::StartLevelRoutine() {
  Vehicle* car = playerVehicle.Get();
  if (!car) throw std::runtime_error("AR: StartLevel: playerVehicle is empty; set it in the level file");
  car->StopEngine();
  SetPlayerToInitPos();
  // Real time, so a time scale of 0 does not hold up the start.
  co_await engine::WaitForSecondsRealtime{kStartDelaySeconds};
  GameManager* gm = GameManager::Instance();
  if (!gm) throw std::runtime_error("AR: StartLevel: the level has no GameManager to count the start");
  // Raised before the event, which carries this counter as its attempt number.
  gm->countStartLvl0 += 1;
  QXSDKWrapper::SendStartEvent();
  car = playerVehicle.Get();  // the car may have gone during the wait
  if (!car) throw std::runtime_error("AR: StartLevel: the player's car is gone");
  car->StartEngine();
}

void LevelManager::RestartLevel() {
  Vehicle* car = playerVehicle.Get();
  if (!car) {
    engine::Console::Error("AR: RestartLevel: playerVehicle is empty");
    return;
  }
  BeginAttempt();
  car->StopEngine();
  TrapDirector* traps = TrapDirector::Instance();
  if (traps)
    for (const auto& bot : traps->BotVehicles())
      if (Vehicle* v = bot.Get()) v->StopEngine();
  car->ResetAll(true);
  SetPlayerToInitPos();
  if (traps) traps->ResetAllTraps();
  if (FollowCamera* camera = FollowCamera::Instance()) {
    // The target offsets go back first, so the forced position does not start from those of an
    // area the player has left.
    camera->Reset();
    camera->ForceUpdatePos();
  }
  StartLevel();
}

void LevelManager::FinishLevel_Fail(EndReason endReason) {
  if (Vehicle* car = playerVehicle.Get()) car->StopEngine();
  if (GameManager* gm = GameManager::Instance()) {
    gm->countEndLvl0 += 1;
    gm->SaveData();
  }
  // Runs before NoteEnd, so after a throw lastResult is unchanged and LevelEnded is not raised.
  QXSDKWrapper::SendEndEvent(endReason);  // throws for a value outside the enumeration
  NoteEnd(endReason);
  HudPanels* hud = HudPanels::Instance();
  switch (endReason) {
    case EndReason::None:
      // None is still counted, saved and recorded as an end; it just opens no panel.
      engine::Console::Error(kNoneReasonError);
      break;
    case EndReason::DestroyedByObstacle:
    case EndReason::DestroyedByCar:
      if (hud) hud->OpenPanelWithDelay(PanelsType::Crash, kEndPanelDelaySeconds);
      break;
    case EndReason::FinishLap:
      // Opens at once, unlike the crash and win panels with their delay.
      if (hud) hud->OpenPanel(PanelsType::Fail);
      break;
    case EndReason::Win:
      break;
  }
}

void LevelManager::FinishLevel_Win() {
  if (Vehicle* car = playerVehicle.Get()) car->StopEngine();
  if (GameManager* gm = GameManager::Instance()) {
    gm->countEndLvl0 += 1;
    gm->SaveData();
  }
  QXSDKWrapper::SendEndEvent(EndReason::Win);
  NoteEnd(EndReason::Win);
  if (HudPanels* hud = HudPanels::Instance()) hud->OpenPanelWithDelay(PanelsType::Win, kEndPanelDelaySeconds);
}

void LevelManager::NoteEnd(EndReason reason) {
  // Both fields are set before the event, so listeners can already read them.
  lastResult = reason;
  lastResultTime = engine::Time::realtimeSinceStartup();
  LevelEnded.Invoke(reason);
}

// The other teleports all end here, so each move raises PlayerTeleported once; without a car
// nothing happens.
void LevelManager::TeleportPlayerTo(const Vector3& pos, const Vector3& dir) {
  Vehicle* car = playerVehicle.Get();
  if (!car) return;
  car->ResetRigidBody();
  car->PlaceAt(pos, engine::LookRotation(dir, engine::kVectorUp));
  if (VehicleSplineFollow2* follower = Follower()) follower->ForceUpdateNextPoint();
  PlayerTeleported.Invoke();
}

// Puts the car on the nearest path point: abreast of distance 100, it lands at 100 facing the
// point at 105.
void LevelManager::TeleportPlayerToPath() {
  Vehicle* car = playerVehicle.Get();
  BezierPath* path = playerPath.Get();
  if (!car || !path) return;
  const Vector3 p = car->transform().position();
  const Vector3 c = path->GetClosestPointOnPath(p);
  const float d = path->GetClosestDistanceAlongPath(p);
  const Vector3 q = path->GetPointAtDistance(d + kTeleportAimAhead);
  TeleportPlayerTo(c, q - c);
}

// As above but shifted along the path: from distance 100 with offset 20 the car lands at 120
// facing 125.
void LevelManager::TeleportPlayerToPath(float offsetForward) {
  Vehicle* car = playerVehicle.Get();
  BezierPath* path = playerPath.Get();
  if (!car || !path) return;
  const Vector3 c = path->GetClosestPointOnPath(car->transform().position());
  const float d = path->GetClosestDistanceAlongPath(c);
  const Vector3 a = path->GetPointAtDistance(d + offsetForward);
  const Vector3 b = path->GetPointAtDistance(d + offsetForward + kTeleportAimAhead);
  TeleportPlayerTo(a, b - a);
}

void LevelManager::TeleportPlayerToPathDist(float dist) {
  BezierPath* path = playerPath.Get();
  if (!path) return;
  TeleportPlayerTo(path->GetPointAtDistance(dist), path->GetDirectionAtDistance(dist));
}

// The offset counts from the object's nearest path point: an object at 60 with offset -10 gives
// 50.
void LevelManager::TeleportPlayerTo(const engine::Transform& obj, float offset) {
  BezierPath* path = playerPath.Get();
  if (!path) return;
  const Vector3 c = path->GetClosestPointOnPath(obj.position());
  TeleportPlayerToPathDist(path->GetClosestDistanceAlongPath(c) + offset);
}

void LevelManager::RestorePlayer() {
  TeleportPlayerToPath(20);
  if (Vehicle* car = playerVehicle.Get()) car->RestoreAllParts();
}

}  // namespace game
