// Set-ups of the destruction tests: recording stand-ins for the damage numbers, the audio manager and a
// car's sound controller, collision records against tagged colliders, and small meshes.
#pragma once

#include "GameTestScene.h"

#include "engine/core/Mesh.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Rigidbody.h"
#include "game/vehicle/MeshDeformerSetup.h"

#include <memory>
#include <string>
#include <vector>

namespace game_test {

struct DamageNumberCall {
  int vehicleID;
  Vector3 point;
  float value;
};

class RecordingNumbers : public engine::Component, public game::DamageNumbers {
 public:
  std::vector<DamageNumberCall> calls;
  void Awake() override { game::SceneSeam<game::DamageNumbers>::Set(this); }
  void OnDestroy() override { game::SceneSeam<game::DamageNumbers>::ClearIf(this); }
  void SpawnDamageNumber(int vehicleID, Vector3 point, float value) override {
    calls.push_back({vehicleID, point, value});
  }
};

struct SoundCall {
  game::Sound sound;
  float volume;
  bool ignorePause;
};

class RecordingAudio : public engine::Component, public game::GameAudio {
 public:
  std::vector<SoundCall> calls;
  void Awake() override { game::SceneSeam<game::GameAudio>::Set(this); }
  void OnDestroy() override { game::SceneSeam<game::GameAudio>::ClearIf(this); }
  void Play(game::Sound sound) override { calls.push_back({sound, -1, true}); }
  void Play(game::Sound sound, float volume, bool ignorePause) override {
    calls.push_back({sound, volume, ignorePause});
  }
};

class RecordingCarSounds : public engine::Component, public game::CarSounds {
 public:
  std::vector<double> crashes;  // game time of each crash sound
  std::vector<float> crashForces;
  std::vector<float> velos;
  void OnCollision(const engine::Collision& /*collision*/, float force) override {
    crashes.push_back(engine::Time::time());
    crashForces.push_back(force);
  }
  void SetVelo(float velo) override { velos.push_back(velo); }
};

// A static box with a tag, to be the other side of collision records.
inline engine::BoxCollider& TaggedBox(const std::string& tag, const Vector3& position = {0, 0, 10}) {
  auto& o = engine::GameObject::Create(
      engine::GameObjectDef{.name = tag + " box", .tag = tag, .localPosition = position});
  return o.AddComponent<engine::BoxCollider>();
}

// The record the engine hands a car that touches `other`: one contact, the normal pointing at the car.
inline engine::Collision CollisionWith(engine::Collider& other, const Vector3& relativeVelocity,
                                       const Vector3& normal = {0, 0, -1}, const Vector3& point = {0, 0, 2}) {
  engine::Collision c;
  c.collider = &other;
  c.gameObject = &other.gameObject();
  c.rigidbody = other.attachedRigidbody();
  c.relativeVelocity = relativeVelocity;
  c.contactCount = 1;
  c.contacts[0].point = point;
  c.contacts[0].normal = normal;
  return c;
}

inline engine::AssetRef<REDudazuzOridare::MeshDeformerSetup> DeformSetup(float radius, float deform,
                                                                         float detach) {
  auto setup = std::make_shared<REDudazuzOridare::MeshDeformerSetup>();
  setup->radius = radius;
  setup->deform_multiplier = deform;
  setup->detach_multiplier = detach;
  return {"", setup};
}

// A mesh of the given vertices and one triangle over the first three.
inline std::shared_ptr<engine::Mesh> MeshOf(std::string name, std::vector<Vector3> vertices) {
  auto mesh = std::make_shared<engine::Mesh>(std::move(name));
  mesh->SetVertices(std::move(vertices));
  const std::int32_t tri[] = {0, 1, 2};
  mesh->SetTriangles(tri);
  return mesh;
}

}  // namespace game_test
