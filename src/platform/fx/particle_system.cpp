/*
 * Simulates a pool of particles: each update ages and removes, moves the survivors, then emits new
 * ones. Steady emission, bursts and outside calls all go through Emit, which enforces the
 * capacity. Playing and emitting are separate states, as a finished effect still counts as playing
 * until its last particle is gone.
 */
#include "platform/fx/particle_system.h"

#include <algorithm>
#include <cmath>

#include "platform/core/registry.h"
#include "platform/core/runtime.h"

namespace lifespan {

int ParticleSystem::capacity() const { return std::clamp(maxParticles, 0, kParticleLimit); }

void ParticleSystem::reserve() {
  // Only grows, and only when maxParticles was raised: steady play never reallocates.
  if (particles_.capacity() < size_t(capacity())) particles_.reserve(size_t(capacity()));
}

void ParticleSystem::awake() { reserve(); }

void ParticleSystem::onEnable() {
  if (playOnAwake) Play();
}

void ParticleSystem::onDisable() {
  Stop();
  // Updates stop while disabled, so remaining particles would otherwise reappear frozen in place
  // on the next enable.
  Clear();
}

void ParticleSystem::Play() {
  // Also ignored while the last particles of an ended run fade out; call Stop first to restart at
  // once.
  if (playing_ || !isActiveAndEnabled()) return;
  playing_ = true;
  emitting_ = true;
  time_ = 0;
  emissionDebt_ = 0;
  Emit(burstCount);
}

// Live particles stay and age out in update; only Clear removes them.
void ParticleSystem::Stop() {
  playing_ = false;
  emitting_ = false;
  emissionDebt_ = 0;
}

void ParticleSystem::Clear() { particles_.clear(); }

void ParticleSystem::Emit(int count) { Emit(count, transform().position()); }

void ParticleSystem::Emit(int count, const Vec3& at) {
  // An inactive effect does not simulate, so what it emitted would hang in the air.
  if (count <= 0 || !isActiveAndEnabled()) return;
  reserve();
  // What does not fit is dropped, not queued. The difference is negative if maxParticles was
  // lowered below the live count, and spawn then does nothing.
  spawn(std::min(count, capacity() - particleCount()), at);
}

void ParticleSystem::spawn(int count, const Vec3& centre) {
  Random& rnd = runtime().random();
  const float radius = std::max(shapeRadius, 0.0f);
  for (int i = 0; i < count; ++i) {
    // A uniform direction, then a uniform depth inside the sphere along it.
    const float z = rnd.range(-1.0f, 1.0f);
    const float a = rnd.range(0.0f, 2 * kPi);
    // The circle's radius at height z on the unit sphere; the max guards against a tiny negative
    // from rounding.
    const float r = std::sqrt(std::max(0.0f, 1 - z * z));
    const Vec3 dir(r * std::cos(a), r * std::sin(a), z);
    Particle& p = particles_.emplace_back();
    // Volume grows with the cube of the radius, so the cube root spreads particles evenly: 0.125
    // maps to half the radius, leaving an eighth of them inside it.
    p.position = centre + dir * (radius * std::cbrt(rnd.value()));
    p.velocity = dir * startSpeed;
    p.color = startColor;
    p.size = startSize;
    p.age = 0;
    p.lifetime = startLifetime;
  }
}

void ParticleSystem::update() {
  const float dt = runtime().time().deltaTime;

  // Stable removal keeps indices in birth order, which steering effects rely on.
  std::erase_if(particles_, [dt](Particle& p) {
    p.age += dt;
    // Negated so that a NaN age or lifetime also removes the particle instead of keeping it
    // forever.
    return !(p.age < p.lifetime);
  });
  const Vec3 gravity(0, -kGravity * gravityModifier * dt, 0);
  for (Particle& p : particles_) {
    p.velocity += gravity;
    p.position += p.velocity * dt;
  }

  // Emission follows the movement, so new particles are first seen where they spawned.
  if (emitting_) {
    time_ += dt;
    // Fractions carry over: a rate of 25 at 0.02 s per frame owes 0.5, so one particle appears
    // every second frame.
    emissionDebt_ += std::max(emissionRate, 0.0f) * dt;
    const float whole = std::floor(emissionDebt_);
    emissionDebt_ -= whole;
    // Clamped before the cast: a huge rate must not overflow the count.
    Emit(int(std::min(whole, float(kParticleLimit))));
    if (time_ >= duration) {
      // A zero duration cannot loop, since fmod by zero gives NaN. A frame longer than several
      // durations still fires one burst.
      if (looping && duration > 0) {
        time_ = std::fmod(time_, duration);
        Emit(burstCount);
      } else {
        emitting_ = false;
      }
    }
  }
  if (playing_ && !emitting_ && particles_.empty()) playing_ = false;
}

float ParticleSystem::currentSize(const Particle& p) const {
  // A lifetime of zero counts as fully aged, which avoids the division.
  const float t = p.lifetime > 0 ? clamp01(p.age / p.lifetime) : 1.0f;
  return p.size * lerp(1.0f, endSizeMultiplier, t);
}

Color ParticleSystem::currentColor(const Particle& p) const {
  const float t = p.lifetime > 0 ? clamp01(p.age / p.lifetime) : 1.0f;
  Color c = p.color;
  // Scales the copy's alpha, so the particle keeps its start colour and the fade does not
  // compound.
  c.a *= lerp(1.0f, endAlphaMultiplier, t);
  return c;
}

void ParticleSystem::bind(ClassBuilder<ParticleSystem>& b) {
  using P = ParticleSystem;
  b.field("duration", &P::duration)
      .field("looping", &P::looping)
      .field("playOnAwake", &P::playOnAwake)
      .field("startLifetime", &P::startLifetime)
      .field("startSpeed", &P::startSpeed)
      .field("startSize", &P::startSize)
      .field("startColor", &P::startColor)
      .field("emissionRate", &P::emissionRate)
      .field("burstCount", &P::burstCount)
      .field("gravityModifier", &P::gravityModifier)
      .field("shapeRadius", &P::shapeRadius)
      .field("maxParticles", &P::maxParticles)
      .field("endSizeMultiplier", &P::endSizeMultiplier)
      .field("endAlphaMultiplier", &P::endAlphaMultiplier)
      .property("isPlaying", [](const P& p) { return p.isPlaying(); })
      .property("particleCount", &P::particleCount)
      .op("Play", &P::Play)
      .op("Stop", &P::Stop)
      .op("Clear", &P::Clear)
      .op("Emit", [](P& p, int count) { p.Emit(count); });
}

LIFESPAN_COMPONENT(ParticleSystem)

}  // namespace lifespan
