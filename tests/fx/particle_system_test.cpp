/*
 * Runs a single particle effect through its life: bursts, steady emission, stopping, ageing and
 * activation. Each test builds a one-object scene from JSON settings, then alternates direct calls
 * with fixed frames, 60 to the second, and counts what is alive. Emission is off unless a test
 * asks for it, so the counts can be worked out exactly or to within one particle.
 */
#include "platform/fx/particle_system.h"

#include <gtest/gtest.h>

#include "support/runtime_test.h"

namespace lifespan {
namespace {

class ParticleSystemTest : public testing::RuntimeTest {
 protected:
  // An effect at (0, 5, 0) with the given settings over quiet defaults.
  ParticleSystem& effect(const std::string& settings) {
    // The settings are pasted in after the defaults, so a key may appear twice. The falling test
    // needs its later shapeRadius of 0 to win over the 0.5 here.
    scene(R"({"objects":[{"name":"FX","position":[0,5,0],"components":[{"type":"ParticleSystem",)"
          R"("playOnAwake":false,"emissionRate":0,"startSpeed":0,"shapeRadius":0.5)" +
          (settings.empty() ? "" : "," + settings) + "}]}]}");
    return *rt.find("FX")->getComponent<ParticleSystem>();
  }
};

TEST_F(ParticleSystemTest, PlayEmitsTheBurstAndLoopsRepeatIt) {
  ParticleSystem& ps = effect(R"("burstCount":25,"duration":1,"startLifetime":10)");
  EXPECT_FALSE(ps.isPlaying());
  ps.Play();
  EXPECT_TRUE(ps.isPlaying());
  EXPECT_EQ(ps.particleCount(), 25);
  for (const Particle& p : ps.particles()) EXPECT_LE(glm::length(p.position - Vec3(0, 5, 0)), 0.5f + 1e-5f);
  ps.Play();
  EXPECT_EQ(ps.particleCount(), 25) << "Play while playing changes nothing";
  // One frame past the duration of 1 s. The first 25 live for 10 s, so the second burst adds to
  // them.
  frames(61);
  EXPECT_EQ(ps.particleCount(), 50) << "the second cycle bursts again";
}

TEST_F(ParticleSystemTest, RateEmitsPerSecondAndAOneShotStopsWhenItsParticlesHaveDied) {
  ParticleSystem& ps = effect(R"("emissionRate":20,"duration":1,"looping":false,"startLifetime":0.5)");
  ps.Play();
  frames(30);
  // 20 per second × 0.5 s = 10, with one either way for births and deaths at frame edges.
  EXPECT_NEAR(ps.particleCount(), 10, 1) << "half a second of particles that live half a second";
  frames(31);
  EXPECT_FALSE(ps.isEmitting()) << "one cycle only";
  EXPECT_TRUE(ps.isPlaying()) << "still playing while particles live";
  // Longer than the 0.5 s lifetime, so even a particle born at the very end of the cycle is gone.
  frames(31);
  EXPECT_EQ(ps.particleCount(), 0);
  EXPECT_FALSE(ps.isPlaying());
}

TEST_F(ParticleSystemTest, NothingGrowsBeyondMaxParticles) {
  ParticleSystem& ps = effect(R"("burstCount":50,"maxParticles":20,"emissionRate":5000,"startLifetime":100)");
  ps.Play();
  EXPECT_EQ(ps.particleCount(), 20);
  // Taken with the buffer already full. Nothing dies within 100 s, so the Emit and the two seconds
  // at 5000 per second all push against the limit.
  const Particle* buffer = ps.particles().data();
  ps.Emit(100);
  frames(120);
  EXPECT_EQ(ps.particleCount(), 20);
  EXPECT_EQ(ps.particles().data(), buffer) << "the reserved buffer is never reallocated";

  ps.maxParticles = 1 << 30;
  ps.Clear();
  ps.Emit(1 << 30);
  EXPECT_EQ(ps.particleCount(), ParticleSystem::kParticleLimit) << "a huge setting is capped, not reserved";
}

TEST_F(ParticleSystemTest, StopEndsEmissionButLiveParticlesFinishTheirLives) {
  ParticleSystem& ps = effect(R"("burstCount":5,"emissionRate":60,"startLifetime":1)");
  ps.Play();
  ps.Stop();
  // False at once although five particles live, unlike a one-shot effect that runs out by itself.
  EXPECT_FALSE(ps.isPlaying());
  frames(30);
  EXPECT_EQ(ps.particleCount(), 5) << "no more emitted after the stop";
  frames(31);
  EXPECT_EQ(ps.particleCount(), 0);

  ps.Emit(3);
  EXPECT_EQ(ps.particleCount(), 3) << "Emit works while stopped";
  ps.Clear();
  EXPECT_EQ(ps.particleCount(), 0);
}

TEST_F(ParticleSystemTest, ParticlesMoveFallAndChangeOverTheirLives) {
  ParticleSystem& ps = effect(
      R"("shapeRadius":0,"startSpeed":2,"gravityModifier":1,"startLifetime":2,"startSize":0.4,)"
      R"("endSizeMultiplier":0.5,"endAlphaMultiplier":0,"startColor":"#ff0000")");
  ps.Emit(1, Vec3(10, 0, 0));
  // Read before the first frame, while gravity has not yet bent the velocity.
  const Vec3 dir = glm::normalize(ps.particles()[0].velocity);
  frames(60);
  const Particle& p = ps.particles()[0];
  // Speed 2 for one second from the emit point. Sixty frames are also half of the 2 s lifetime,
  // hence the half-way size and alpha below.
  const Vec3 noGravity = Vec3(10, 0, 0) + dir * 2.0f;
  EXPECT_NEAR(p.position.x, noGravity.x, 1e-3f);
  EXPECT_NEAR(p.position.z, noGravity.z, 1e-3f);
  EXPECT_NEAR(p.position.y, noGravity.y - 0.5f * ParticleSystem::kGravity, 0.1f) << "about g/2 after a second";
  EXPECT_NEAR(ps.currentSize(p), 0.3f, 1e-3f) << "half-way from 0.4 to 0.2";
  EXPECT_NEAR(ps.currentColor(p).a, 0.5f, 1e-3f);
  EXPECT_EQ(ps.currentColor(p).r, 1);
}

TEST_F(ParticleSystemTest, OutsideCodeCanSteerAndRemoveParticles) {
  ParticleSystem& ps = effect(R"("startLifetime":10)");
  ps.Emit(3);
  auto live = ps.particles();
  live[0].position = Vec3(7, 7, 7);
  // An age equal to the lifetime makes the next frame remove the particle. The first one has no
  // speed, so it stays exactly where it was put.
  live[1].age = live[1].lifetime;
  frames(1);
  ASSERT_EQ(ps.particleCount(), 2);
  EXPECT_EQ(ps.particles()[0].position, Vec3(7, 7, 7));
}

TEST_F(ParticleSystemTest, PlayOnAwakePlaysOnActivationAndDeactivationClears) {
  scene(R"({"objects":[{"name":"FX","components":[{"type":"ParticleSystem","burstCount":4,"emissionRate":0}]}]})");
  ParticleSystem& ps = *rt.find("FX")->getComponent<ParticleSystem>();
  EXPECT_TRUE(ps.isPlaying());
  EXPECT_EQ(ps.particleCount(), 4);
  ps.gameObject().setActive(false);
  EXPECT_FALSE(ps.isAlive());
  ps.Emit(5);
  ps.Play();
  EXPECT_FALSE(ps.isAlive()) << "an inactive effect neither emits nor plays";
  ps.gameObject().setActive(true);
  // Four, not nine: the Emit(5) made while inactive was dropped, not saved for later.
  EXPECT_EQ(ps.particleCount(), 4) << "played again";
}

}  // namespace
}  // namespace lifespan
