/*
 * Pulls the live particles of one effect towards this object in late update. While the effect
 * plays, a delay timer runs first, then a progress value climbs from 0 to 1. On each frame of the
 * pull the live particles are copied to a working buffer, placed by that progress between their
 * captured start and the magnet, and copied back. When the effect is not playing, both counters
 * return to zero.
 */
#include "effects/magnetic_particle.h"

#include <algorithm>

#include "platform/core/runtime.h"

namespace lifespan {

void MagneticParticle::start() { particleSystem = getComponent<ParticleSystem>(); }

// Looks the particle system up again if it is not set, so this also works when called before
// start. The buffer grows but does not shrink.
void MagneticParticle::InitializeIfNeeded() {
  if (!particleSystem) particleSystem = getComponent<ParticleSystem>();
  ParticleSystem* ps = particleSystem.get();
  if (!ps) return;
  // Clamping comes before the cast because a negative maximum turned into size_t would ask for an
  // enormous buffer.
  const size_t max = size_t(std::clamp(ps->maxParticles, 0, ParticleSystem::kParticleLimit));
  if (particles_.size() < max) particles_.resize(max);
}

void MagneticParticle::GetStartValueParticle() {
  InitializeIfNeeded();
  ParticleSystem* ps = particleSystem.get();
  if (!ps) return;
  startSize = ps->startSize;
  auto live = ps->particles();
  // The smaller of the two sizes keeps the copy inside both buffers.
  const size_t n = std::min(live.size(), particles_.size());
  std::copy_n(live.begin(), n, particles_.begin());
  ParticleStartPosition.resize(n);
  for (size_t i = 0; i < n; ++i) ParticleStartPosition[i] = particles_[i].position;
  GetStartValue = true;
}

void MagneticParticle::lateUpdate() {
  ParticleSystem* ps = particleSystem.get();
  if (!ps) return;
  if (!ps->isPlaying()) {
    lerpValueMagnet = 0;
    cooldownValue = 0;
    ps->Stop();
    return;
  }
  const float dt = runtime().time().deltaTime;
  cooldownValue += dt;
  // At full progress the pull is over and particles are left alone until the effect stops and
  // resets the counters.
  if (cooldownValue < delayBeforeMagnet || lerpValueMagnet >= 1) return;
  if (!GetStartValue) GetStartValueParticle();
  InitializeIfNeeded();
  // A zero duration completes the pull at once instead of dividing by zero.
  lerpValueMagnet += durationLerp > 0 ? dt / durationLerp : 1.0f;

  auto live = ps->particles();
  const size_t n = std::min(live.size(), particles_.size());
  std::copy_n(live.begin(), n, particles_.begin());
  const Vec3 magnet = transform().position();
  const float t = clamp01(lerpValueMagnet);
  for (size_t i = 0; i < n; ++i) {
    Particle& p = particles_[i];
    // Born after the capture: it joins the pull from where it is now.
    if (i >= ParticleStartPosition.size()) ParticleStartPosition.push_back(p.position);
    const Vec3 from = ParticleStartPosition[i];
    // Measured from the captured start, not from last frame's position, so the steps do not
    // compound: from 4 to a magnet at 10, t = 0.25 gives 5.5.
    p.position = from + (magnet - from) * t;
    if (shrinkSize) p.size = lerp(startSize, startSize * 0.5f, t);
    if (glm::length(magnet - p.position) < distanceForCollect) p.size = 0;
  }
  std::copy_n(particles_.begin(), n, live.begin());
}

void MagneticParticle::bind(ClassBuilder<MagneticParticle>& b) {
  using M = MagneticParticle;
  b.field("shrinkSize", &M::shrinkSize)
      .field("distanceForCollect", &M::distanceForCollect)
      .field("delayBeforeMagnet", &M::delayBeforeMagnet)
      .field("durationLerp", &M::durationLerp)
      .field("debug", &M::debug)
      .field("lerpValueMagnet", &M::lerpValueMagnet)
      .field("cooldownValue", &M::cooldownValue)
      .field("startSize", &M::startSize)
      .field("ParticleStartPosition", &M::ParticleStartPosition)
      .field("GetStartValue", &M::GetStartValue)
      .field("particleSystem", &M::particleSystem)
      .op("InitializeIfNeeded", &M::InitializeIfNeeded)
      .op("GetStartValueParticle", &M::GetStartValueParticle);
}

LIFESPAN_COMPONENT(MagneticParticle)

}  // namespace lifespan
