// A burst of simple particles (sparks, smoke, debris) that live on game time: Play() emits a burst at the
// object's position, Update moves them under gravity and drag until their lifetime ends. The window draws
// them as coloured points; headless runs simulate them the same way, so counts and positions are
// deterministic.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Reflection.h"

#include <cstdint>
#include <vector>

namespace engine {

class ParticleSystem final : public Component {
 public:
  struct Particle {
    Vector3 position{0, 0, 0};  // world space, metres
    Vector3 velocity{0, 0, 0};  // m/s
    float age = 0;              // seconds
    float lifetime = 1;         // seconds
    float size = 0.1f;          // metres
  };

  static void Reflect(TypeBuilder<ParticleSystem>& t);

  void Update() override;
  void Awake() override;

  // Emits `burstCount` particles (or `count` when given) from the object's position.
  void Play();
  void Emit(int count);
  void Stop() { particles_.clear(); }
  bool isPlaying() const { return !particles_.empty(); }
  const std::vector<Particle>& particles() const { return particles_; }
  std::int64_t emittedTotal() const { return emittedTotal_; }

  bool playOnAwake = false;
  int burstCount = 24;
  int maxParticles = 512;
  float startSpeed = 6;         // m/s, spread over a cone around the object's up axis
  float spreadAngle = 60;       // degrees from the up axis
  float startLifetime = 0.8f;   // seconds
  float startSize = 0.12f;      // metres
  float gravityModifier = 1;    // times the engine's gravity
  float drag = 0.5f;            // 1/s
  Color startColor{1, 0.75f, 0.2f, 1};
  Color endColor{0.3f, 0.3f, 0.3f, 0};  // colour at the end of a particle's life
  int seed = 1;                 // bursts are reproducible from this

 private:
  float NextRandom();  // 0..1
  std::vector<Particle> particles_;
  std::uint32_t state_ = 1;
  std::int64_t emittedTotal_ = 0;
};

}  // namespace engine
