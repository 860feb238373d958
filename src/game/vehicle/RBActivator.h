// A prop whose pieces become loose physics bodies when a car drives into its trigger volume. Bodies are
// created at the first hit and reused: Restore() puts the pieces back, kinematic, ready for the next car.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"
#include "engine/core/Transform.h"

#include <vector>

namespace engine {
class Collider;
class Rigidbody;
}  // namespace engine

namespace REDudazuzOridare {

class RBActivator : public engine::Component {
 public:
  static constexpr const char* player = "Player";
  static constexpr const char* bot = "Bot";

  bool isEnabled = true;  // the prop reacts to cars
  bool useRestorePos = false;
  std::vector<engine::WeakRef<engine::Transform>> parts;  // empty: the prop itself
  std::vector<engine::WeakRef<engine::Rigidbody>> parts_RB;
  engine::Vector3 initPos{0, 0, 0};
  engine::Quaternion initRot{0, 0, 0, 0};  // an all-zero record (no pose recorded) restores as no rotation
  std::vector<engine::Vector3> init_partsPos;
  std::vector<engine::Quaternion> init_partsRot;
  bool inUse = false;  // hit since the last restore
  bool RBAdded = false;

  static void Reflect(engine::TypeBuilder<RBActivator>& t);

  void Awake() override;
  void OnTriggerEnter(engine::Collider& other) override;

  virtual void Restore();
  void SetActiveRigidBody(bool state);
  void AddRigidBody(engine::Collider& other);
  virtual void EnterAction(engine::Collider& other);
  void SavePos();
  // Authoring: onto the track below, and a trigger sphere around the prop.
  void SnapToGround();
  void AdjustTrigger();
};

}  // namespace REDudazuzOridare
