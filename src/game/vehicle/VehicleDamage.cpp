// The damage side of Vehicle: which collisions count, what one costs (push, crash sound, hit points, the
// listeners' dents and tear-offs), destruction and the repair of every piece.
#include "game/vehicle/Vehicle.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Rigidbody.h"
#include "game/flow/LayersExt.h"
#include "game/flow/LevelManager.h"
#include "game/flow/LevelSeams.h"
#include "game/vehicle/MeshDeformer.h"
#include "game/vehicle/MeshMorpher.h"
#include "game/vehicle/VehiclePart.h"
#include "game/vehicle/VehiclePartWheel.h"

#include <algorithm>
#include <cmath>

namespace REDudazuzOridare {

using engine::Vector3;

namespace {
constexpr float kFullHP = 100;
constexpr float kExplosionPerForce = 3000;  // push strength per unit of collision force
constexpr float kExplosionRadius = 10;
constexpr float kExplosionDepth = 1;  // the push comes from this far below the contact
constexpr float kDefaultDamage = 10;
constexpr const char* kResetPlayerHP = "AR: Reset Player HP";

const game::LevelConfigSO* LevelConfig() {
  game::LevelManager* level = game::LevelManager::Instance();
  return level ? level->config.Get() : nullptr;
}
}  // namespace

void Vehicle::ReflectDamage(engine::TypeBuilder<Vehicle>& t) {
  t.Field("isDestroyed", &Vehicle::isDestroyed);
  t.Field("deformSetup", &Vehicle::deformSetup);
  t.Field("soundController", &Vehicle::soundController);
  t.Field("enableCollision", &Vehicle::enableCollision);
  t.Field("endReason", &Vehicle::endReason);
  t.Field("partsList", &Vehicle::partsList);
  t.Field("partWheels", &Vehicle::partWheels);
  t.Field("partDeformers", &Vehicle::partDeformers);
  t.Field("partMorphers", &Vehicle::partMorphers);
}

// The three getters fall back to the MeshDeformerSetup defaults, so listeners can use the result
// without checking deformSetup.
float Vehicle::DentRadius() const {
  return deformSetup ? deformSetup->radius : MeshDeformerSetup::kDefaultRadius;
}
float Vehicle::DeformMultiplier() const {
  return deformSetup ? deformSetup->deform_multiplier : MeshDeformerSetup::kDefaultDeformMultiplier;
}
// VehiclePart and VehiclePartCollider scale the force they receive by this, on top of the level's
// collisionForceMultiplier, which ManageCollision has already applied.
float Vehicle::DetachMultiplier() const {
  return deformSetup ? deformSetup->detach_multiplier : MeshDeformerSetup::kDefaultDetachMultiplier;
}

// The cast comes first, so a controller assigned later is still found after a failed search.
// soundSearched_ limits the walk over the children to one, and a hit is written back to
// soundController so that the next call succeeds on the cast.
game::CarSounds* Vehicle::Sounds() {
  if (auto* sounds = dynamic_cast<game::CarSounds*>(soundController.Get())) return sounds;
  if (soundSearched_) return nullptr;
  soundSearched_ = true;
  // A level that adds the controller below the car's instance can only name its object (whose first
  // component is the Transform), or leave the field empty.
  engine::Component* named = soundController.Get();
  const engine::GameObject& where = named ? named->gameObject() : gameObject();
  for (engine::Component* c : where.GetComponentsInChildren<engine::Component>(true))
    if (auto* sounds = dynamic_cast<game::CarSounds*>(c)) {
      soundController = c;
      return sounds;
    }
  return nullptr;
}

void Vehicle::SetSoundVelocity(float velo) {
  if (game::CarSounds* sounds = Sounds()) sounds->SetVelo(velo);
}

// Works as an allow list: a tag that is neither Attacker nor Obstacle is ignored, just as BonusStr
// and Track are.
bool Vehicle::IsCollisionLegit(const engine::Collision& collision) const {
  const std::string& tag = collision.tag();
  if (tag == game::LayersExt::BonusStr || tag == game::LayersExt::Track) return false;
  if (tag == game::LayersExt::Attacker) return true;
  return tag == game::LayersExt::Obstacle;
}

void Vehicle::OnCollisionEnter(const engine::Collision& collision) {
  if (isDestroyed || !IsCollisionLegit(collision)) return;
  // Comes before the enableCollision test, so an Attacker contact resets the camera even during
  // the pause between counted collisions.
  if (collision.tag() == game::LayersExt::Attacker)
    if (game::FollowCamera* camera = game::FollowCamera::Instance()) camera->Reset();
  if (!enableCollision) return;
  // The pause starts before the contact and force tests, so even a touch that costs nothing blocks
  // the ones after it until enableCollision is set again.
  enableCollision = false;
  collisionFrame = 0;
  if (collision.contactCount == 0) return;
  const engine::ContactPoint& contact = collision.GetContact(0);
  const Vector3 point = contact.point;
  const Vector3 normal = contact.normal;
  // With normal (0, 1, 0) and relative velocity (3, -7.8, 0) the projection is 7.8 long and force
  // becomes 7; the sideways 3 does not count. The sign of the normal makes no difference. A
  // projection of 0.9 truncates to 0 and goes no further.
  const Vector3 v = collision.relativeVelocity;
  // The speed of the impact along the normal, as a whole number.
  const float force =
      std::trunc(std::clamp(engine::Magnitude(normal * engine::Dot(normal, v)), 0.0f, kMaxCollisionForce));
  if (force >= 1) ManageCollision(collision, point, normal, force);
}

// lastCollision is stored first because TakeDamage reads its tag to choose endReason. TakeDamage
// runs before VehicleCollision so that on the fatal hit isDestroyed is already set when the
// listeners run, which is what makes a VehiclePartWheel let go. Damage gets the raw force; the
// listeners get it scaled by collisionForceMultiplier.
void Vehicle::ManageCollision(const engine::Collision& collision, Vector3 point, Vector3 normal,
                              float force) {
  lastCollision = collision;
  if (engine::Rigidbody* body = GetBody())
    body->AddExplosionForce(force * kExplosionPerForce, point - Vector3(0, kExplosionDepth, 0),
                            kExplosionRadius);
  ManageSound(collision, force);
  TakeDamage(force, point);
  const game::LevelConfigSO* config = LevelConfig();
  VehicleCollision(point, normal, (config ? config->collisionForceMultiplier : 1.0f) * force);
}

void Vehicle::AdvanceSoundLock() {
  if (soundCollsionLocked && engine::Time::time() >= soundUnlockTime_) soundCollsionLocked = false;
}

void Vehicle::ManageSound(const engine::Collision& collInfo, float force) {
  if (!IsPlayer) return;
  // The cool-down is a deadline on game time rather than a routine, so that stopping the car's routines
  // (StopEngine at the level's end) cannot leave the crash sound locked for good.
  AdvanceSoundLock();
  if (soundCollsionLocked) return;
  soundCollsionLocked = true;
  // A crash at 12.0 s keeps later ones silent until 14.0 s; those return above and so do not
  // extend the deadline.
  soundUnlockTime_ = engine::Time::time() + kSoundLockSeconds;
  if (game::CarSounds* sounds = Sounds()) sounds->OnCollision(collInfo, force);
}

void Vehicle::TakeDamage() { TakeDamage(kDefaultDamage, transform().position() + transform().forward()); }

// The threshold applies to the unscaled damage, so 0.9 is dropped whatever the multiplier.
// Reaching exactly 0 destroys the car: with hp 30, damage 20 and a multiplier of 1.5, nothing is
// left.
void Vehicle::TakeDamage(float damage, Vector3 damagePoint) {
  if (damage < 1 || isDestroyed) return;
  const game::LevelConfigSO* config = LevelConfig();
  const float d = (config ? config->damageMultiplier : 1.0f) * damage;
  hp -= d;
  if (game::DamageNumbers* numbers = game::DamageNumbers::Instance())
    numbers->SpawnDamageNumber(vehicleID, damagePoint, d);
  if (hp > 0) {
    if (IsPlayer)
      if (game::HudPanels* hud = game::HudPanels::Instance()) hud->SetHP(hp);
    return;
  }
  if (IsPlayer) {
    // Any other tag leaves endReason as it was. The choice has to be made before OnDestroyVehicle
    // passes it to the level.
    const std::string& tag = lastCollision.tag();
    if (tag == game::LayersExt::Obstacle)
      endReason = EndReason::DestroyedByObstacle;
    else if (tag == game::LayersExt::Attacker)
      endReason = EndReason::DestroyedByCar;
  }
  isDestroyed = true;
  hp = 0;
  OnDestroyVehicle();
}

void Vehicle::VehicleCollision(Vector3 point, Vector3 normal, float force) {
  OnVehicleCollision.Invoke(point, normal, force);
}

// Destroys the car without a collision: OnVehicleCollision is not raised here, so this call alone
// tears off no part and drops no wheel.
void Vehicle::DestroyCar(EndReason reason) {
  endReason = reason;
  isDestroyed = true;
  hp = 0;
  OnDestroyVehicle();
}

// Callers set endReason first, since the player's branch hands it to the level. For a bot, its
// traps are disabled before the win check.
void Vehicle::OnDestroyVehicle() {
  if (IsPlayer) {
    if (game::HudPanels* hud = game::HudPanels::Instance()) hud->SetHP(0);
    if (game::LevelManager* level = game::LevelManager::Instance()) level->FinishLevel_Fail(endReason);
    return;
  }
  if (game::TrapDirector* traps = game::TrapDirector::Instance()) {
    traps->DisableTrapsWithBot(botType);
    traps->CheckIf_PlayerWin();
  }
}

void Vehicle::ResetHP() {
  isDestroyed = false;
  hp = kFullHP;
  if (IsPlayer) {
    engine::Console::Info(kResetPlayerHP);
    if (game::HudPanels* hud = game::HudPanels::Instance()) hud->SetHP(kFullHP);
  }
}

// Walks the stored lists and not the hierarchy, so pieces that have left the car are still
// reached. The references are weak, and entries whose object is gone are skipped.
void Vehicle::RestoreAllParts() {
  ResetHP();
  for (const auto& part : partsList)
    if (VehiclePart* p = part.Get()) p->Restore();
  for (const auto& wheel : partWheels)
    if (VehiclePartWheel* w = wheel.Get()) w->Restore();
  for (const auto& deformer : partDeformers)
    if (MeshDeformer* d = deformer.Get()) d->Restore();
  for (const auto& morpher : partMorphers)
    if (MeshMorpher* m = morpher.Get()) m->TotalRestore();
}

// Call it while the car is whole: a torn-off part or wheel has been unparented, so the search
// would miss it and RestoreAllParts could no longer bring it back.
void Vehicle::FindAllParts() {
  const engine::GameObject& o = gameObject();
  partsList.clear();
  partWheels.clear();
  partDeformers.clear();
  partMorphers.clear();
  for (VehiclePart* p : o.GetComponentsInChildren<VehiclePart>(true)) partsList.emplace_back(p);
  for (VehiclePartWheel* w : o.GetComponentsInChildren<VehiclePartWheel>(true)) partWheels.emplace_back(w);
  for (MeshDeformer* d : o.GetComponentsInChildren<MeshDeformer>(true)) partDeformers.emplace_back(d);
  for (MeshMorpher* m : o.GetComponentsInChildren<MeshMorpher>(true)) partMorphers.emplace_back(m);
}

}  // namespace REDudazuzOridare
