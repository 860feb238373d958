/*
 * Simulates a capped pool of particles on the CPU. Emit appends to particles_, Update moves and
 * ages what is there and erases the expired, and both leave drawing to whoever reads the list. All
 * randomness comes from state_, which Awake seeds before it may call Play, so the same seed and
 * the same calls give the same burst.
 */
#include "engine/render/ParticleSystem.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr float kGravity = -9.81f;
constexpr float kPi = 3.14159265358979f;
}  // namespace

void ParticleSystem::Reflect(TypeBuilder<ParticleSystem>& t) {
  t.Base<Component>();
  t.Field("playOnAwake", &ParticleSystem::playOnAwake);
  t.Field("burstCount", &ParticleSystem::burstCount);
  t.Field("maxParticles", &ParticleSystem::maxParticles);
  t.Field("startSpeed", &ParticleSystem::startSpeed);
  t.Field("spreadAngle", &ParticleSystem::spreadAngle);
  t.Field("startLifetime", &ParticleSystem::startLifetime);
  t.Field("startSize", &ParticleSystem::startSize);
  t.Field("gravityModifier", &ParticleSystem::gravityModifier);
  t.Field("drag", &ParticleSystem::drag);
  t.Field("startColor", &ParticleSystem::startColor);
  t.Field("endColor", &ParticleSystem::endColor);
  t.Field("seed", &ParticleSystem::seed);
}

void ParticleSystem::Awake() {
  // Xorshift maps zero to zero for ever, so a seed of 0 becomes 1.
  state_ = seed ? static_cast<std::uint32_t>(seed) : 1u;
  if (playOnAwake) Play();
}

float ParticleSystem::NextRandom() {
  // xorshift32: cheap and the same on every machine.
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  // The top 24 bits fit a float exactly, so the result reaches 0 but stays below 1.
  return static_cast<float>(state_ >> 8) / 16777216.0f;
}

void ParticleSystem::Play() { Emit(burstCount); }

void ParticleSystem::Emit(int count) {
  const Vector3 origin = transform().position();
  const Quaternion rotation = transform().rotation();
  // With 500 of 512 particles alive, a burst of 24 is cut to 12; a full pool emits none.
  const int room = std::max(0, maxParticles - static_cast<int>(particles_.size()));
  count = std::clamp(count, 0, room);
  particles_.reserve(std::max(0, maxParticles));
  const float spread = std::clamp(spreadAngle, 0.0f, 180.0f) * kPi / 180.0f;
  for (int n = 0; n < count; ++n) {
    const float theta = spread * NextRandom();
    const float phi = 2 * kPi * NextRandom();
    const Vector3 local{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
    Particle p;
    p.position = origin;
    // Speed falls between half and all of startSpeed, so 6 gives 3 to 6 m/s.
    p.velocity = rotation * local * (startSpeed * (0.5f + 0.5f * NextRandom()));
    p.lifetime = std::max(0.01f, startLifetime * (0.6f + 0.4f * NextRandom()));
    p.size = startSize;
    particles_.push_back(p);
  }
  emittedTotal_ += count;
}

void ParticleSystem::Update() {
  const float dt = Time::deltaTime();
  if (dt <= 0 || particles_.empty()) return;
  // This form stays within 0..1 however long the frame, so drag can slow a particle but not
  // reverse it.
  const float damping = 1.0f / (1.0f + dt * std::max(0.0f, drag));
  for (Particle& p : particles_) {
    p.velocity.y += kGravity * gravityModifier * dt;
    p.velocity *= damping;
    p.position += p.velocity * dt;
    p.age += dt;
  }
  particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                  [](const Particle& p) { return p.age >= p.lifetime; }),
                   particles_.end());
}

}  // namespace engine
