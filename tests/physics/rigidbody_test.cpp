// Rigid bodies: gravity, rest, forces, settings and bodies that come and go.
#include <algorithm>

#include "physics/physics_test_support.h"
#include "platform/core/registry.h"

namespace lifespan::testing {
namespace {

class RigidbodyTest : public PhysicsTest {
 protected:
  // With gravity off, the body moves only by what the test does to it. The reference is valid
  // until its object or the component is destroyed.
  Rigidbody& floatingBody(float mass) {
    GameObject& o = rt.createObject("Body");
    auto* rb = o.addComponent<Rigidbody>();
    rb->mass = mass;
    rb->useGravity = false;
    o.addComponent<SphereCollider>();
    return *rb;
  }
};

TEST_F(RigidbodyTest, FallingSphereComesToRestOnAStaticBox) {
  scene(R"({"objects":[
    {"name":"Ground","tag":"Ground","position":[0,-0.5,0],
     "components":[{"type":"BoxCollider","size":[10,1,10]},{"type":"ContactRecorder"}]},
    {"name":"Ball","position":[0,3,0],
     "components":[{"type":"Rigidbody"},{"type":"SphereCollider","radius":0.5},{"type":"ContactRecorder"}]}]})");
  // The ball drops 2.5 m in about 0.7 s; the rest of the four seconds is for settling and falling
  // asleep.
  frames(240);
  auto& ball = component<Rigidbody>("Ball");
  EXPECT_TRUE(near(object("Ball").transform().position(), {0, 0.5f, 0}, 0.03f));
  EXPECT_LT(glm::length(ball.velocity()), 0.05f);
  EXPECT_TRUE(ball.isSleeping()) << "a body at rest goes to sleep";
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, (std::vector<std::string>{"Ball:collisionEnter:Ground", "Ground:collisionEnter:Ball"}))
      << "one contact, however long the ball rests";
  const Collision& hit = component<ContactRecorder>("Ball").collisions.at(0);
  EXPECT_EQ(hit.otherTag, "Ground");
  // The ball lands at about 7 m/s downwards. Seen from the ball, the ground's velocity minus its
  // own points up, hence the positive sign.
  EXPECT_GT(hit.relativeVelocity.y, 5.0f) << "the ground comes up at the falling ball";
  ASSERT_FALSE(hit.contacts.empty());
  EXPECT_TRUE(near(hit.contacts[0].normal, {0, 1, 0}, 1e-3f));
  EXPECT_NEAR(hit.contacts[0].point.y, 0.0f, 0.15f);
}

// More bodies in contact at once than the world's pools hold (256 contact manifolds):
// the rest come from the heap, and every ball still lands and rests on the ground.
TEST_F(RigidbodyTest, MoreContactsThanThePoolsHoldAllLand) {
  // The ground comes first without a comma, and each ball appended below brings its own leading
  // comma, which keeps the list valid JSON.
  std::string objects = R"({"name":"Ground","position":[0,-0.5,0],"components":[{"type":"BoxCollider","size":[60,1,60]}]})";
  // The balls stand 2 m apart with a radius of 0.5, so they never touch each other and each needs
  // one manifold with the ground. 324 is therefore well over the 256 in the pool.
  constexpr int kSide = 18;  // 324 balls
  for (int i = 0; i < kSide * kSide; ++i)
    objects += R"(,{"name":"Ball)" + std::to_string(i) + R"(","position":[)" + std::to_string((i % kSide) * 2 - kSide) +
               ",1," + std::to_string((i / kSide) * 2 - kSide) +
               R"(],"components":[{"type":"Rigidbody"},{"type":"SphereCollider","radius":0.5}]})";
  scene(R"({"objects":[)" + objects + "]}");
  frames(120);
  for (int i = 0; i < kSide * kSide; ++i) {
    const std::string name = "Ball" + std::to_string(i);
    // Fatal, so the test stops at the first ball out of place and does not report hundreds of
    // them.
    ASSERT_NEAR(object(name.c_str()).transform().position().y, 0.5f, 0.05f) << name;
  }
}

// An impulse is divided by the mass at once: 4 / 2 = 2 m/s. A velocity change ignores the mass. A
// force shows only after the step: 100 / 2 * 0.02 = 1 m/s.
TEST_F(RigidbodyTest, ForcesChangeVelocityByModeAndMass) {
  struct Case {
    ForceMode mode;
    Vec3 push;
    Vec3 now;         // velocity right after the call
    Vec3 afterStep;   // velocity after one physics step
  } cases[] = {
      {ForceMode::Impulse, {4, 0, 0}, {2, 0, 0}, {2, 0, 0}},
      {ForceMode::VelocityChange, {4, 0, 0}, {4, 0, 0}, {4, 0, 0}},
      // 100 N on 2 kg for one 0.02 s step.
      {ForceMode::Force, {100, 0, 0}, {0, 0, 0}, {1, 0, 0}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(enumName(c.mode));
    Rigidbody& rb = floatingBody(2);
    // Lets the world take in the new body before it is pushed.
    frames(1);
    rb.addForce(c.push, c.mode);
    EXPECT_TRUE(near(rb.velocity(), c.now, 1e-5f));
    // Called directly to get exactly one step; a 60 Hz frame may run none, as steps come at 50 Hz.
    world().fixedStep(0.02f);
    EXPECT_TRUE(near(rb.velocity(), c.afterStep, 1e-4f));
    // The step moves the body with the velocity it has just gained, so the force case already
    // shows 1 * 0.02 = 0.02 m.
    EXPECT_NEAR(rb.transform().position().x, c.afterStep.x * 0.02f, 1e-4f) << "the body moved with it";
    rt.destroyImmediate(&rb.gameObject());
  }
}

TEST_F(RigidbodyTest, KinematicBodyIgnoresPushesAndReportsItsMotion) {
  Rigidbody& rb = floatingBody(1);
  rb.isKinematic = true;
  // The body was created dynamic, so the world is brought up to date before the pushes are tried.
  world().syncTransforms();
  rb.setVelocity({5, 0, 0});
  rb.addForce({0, 100, 0}, ForceMode::Impulse);
  EXPECT_EQ(rb.velocity(), Vec3(0));
  rb.transform().setPosition({0.1f, 0, 0});
  world().fixedStep(0.02f);
  // The velocity of a kinematic body is worked out from how far its transform moved during the
  // step: 0.1 / 0.02 = 5 m/s. The 5 m/s set earlier was dropped, as the zero above shows.
  EXPECT_TRUE(near(rb.velocity(), {5, 0, 0}, 1e-3f)) << "0.1 m in one step";
  EXPECT_TRUE(near(rb.transform().position(), {0.1f, 0, 0}, 1e-6f));
}

// The rows with gravity expect a drop of 5.0 m and not 4.9, because each step moves the body with
// its new velocity. Mass 1 and mass 50 must fall alike. With drag, the speed after 50 steps is 2 /
// 1.02^50, about 0.74 m/s.
TEST_F(RigidbodyTest, SettingsShapeTheMotion) {
  // Each body starts at 2 m/s along x with no gravity unless stated; one second later:
  struct Case {
    const char* body;
    float speed;  // |velocity|
    float y;      // height
  } cases[] = {
      {R"({"type":"Rigidbody","useGravity":false,"velocity":[2,0,0]})", 2.0f, 0.0f},
      // 1 / (1 + 1 * 0.02) per step, 50 steps.
      {R"({"type":"Rigidbody","useGravity":false,"drag":1,"velocity":[2,0,0]})", 2.0f * 0.3715f, 0.0f},
      {R"({"type":"Rigidbody","velocity":[2,0,0]})", std::hypot(2.0f, 9.81f), -5.0f},
      {R"({"type":"Rigidbody","mass":50,"velocity":[2,0,0]})", std::hypot(2.0f, 9.81f), -5.0f},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.body);
    scene(std::string(R"({"objects":[{"name":"Body","components":[{"type":"SphereCollider"},)") + c.body + "]}]}");
    frames(60);
    auto& rb = component<Rigidbody>("Body");
    EXPECT_NEAR(glm::length(rb.velocity()), c.speed, 0.02f * c.speed + 0.02f);
    EXPECT_NEAR(rb.transform().position().y, c.y, 0.15f);
    // Each case names its object Body, so the old one has to go before the next lookup by name.
    rt.destroyImmediate(&object("Body"));
  }
}

TEST_F(RigidbodyTest, MovingADynamicBodysTransformTeleportsIt) {
  Rigidbody& rb = floatingBody(1);
  rb.setVelocity({1, 0, 0});
  frames(30);
  rb.transform().setPosition({-10, 2, 0});
  // The step takes over the new position first and then moves on from it, which adds 1 * 0.02 m
  // along x.
  world().fixedStep(0.02f);
  EXPECT_TRUE(near(rb.transform().position(), {-10 + 0.02f, 2, 0}, 1e-4f));
  EXPECT_TRUE(near(rb.velocity(), {1, 0, 0}, 1e-4f)) << "keeps its velocity";
}

TEST_F(RigidbodyTest, BodyAddedOrRemovedAtRunTimeChangesHowItsCollidersMove) {
  GameObject& crate = rt.createObject("Crate");
  crate.transform().setPosition({0, 5, 0});
  crate.addComponent<BoxCollider>();
  frames(10);
  // Compared exactly, since a static collider must not be moved at all, not even by rounding.
  EXPECT_EQ(crate.transform().position().y, 5.0f) << "static without a body";
  auto* rb = crate.addComponent<Rigidbody>();
  frames(30);
  float y = crate.transform().position().y;
  EXPECT_LT(y, 4.0f) << "falls once it has a body";
  // Destroys only the component, so the crate and its collider stay; rb must not be used from here
  // on.
  rt.destroyImmediate(rb);
  frames(10);
  EXPECT_EQ(crate.transform().position().y, y) << "static again";
  auto hit = world().raycast({0, 10, 0}, {0, -1, 0});
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->point.y, y + 0.5f, 1e-3f) << "its collider stayed in the world where it stopped";
  EXPECT_EQ(world().stats().bodies, 0);

  // A collider moved under a body's object joins that body.
  Rigidbody& carrier = floatingBody(1);
  carrier.transform().setPosition({20, 0, 0});
  // The crate keeps its place in the world and hangs 20 m to the side of the carrier, so the ray
  // at x 0 still finds it, now as part of the carrier's body.
  crate.transform().setParent(&carrier.transform());
  carrier.setVelocity({0, 1, 0});
  frames(30);
  // 30 frames at 1 m/s lift the carrier, and the crate with it, by 0.5 m.
  EXPECT_NEAR(crate.transform().position().y, y + 0.5f, 0.02f);
  hit = world().raycast({0, 10, 0}, {0, -1, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider.get(), crate.getComponent<Collider>());
  EXPECT_EQ(hit->rigidbody.get(), &carrier);
}

TEST_F(RigidbodyTest, NonFiniteInputIsRefused) {
  Rigidbody& rb = floatingBody(1);
  rb.setVelocity({1, 0, 0});
  rb.setVelocity({NAN, 0, 0});
  rb.addForce({0, INFINITY, 0}, ForceMode::Impulse);
  // The refused calls must leave the last good velocity as it was, neither zeroed nor partly
  // changed.
  EXPECT_EQ(rb.velocity(), Vec3(1, 0, 0));
  EXPECT_TRUE(Log::contains(LogLevel::Error, "Rigidbody.velocity: ignored a non-finite vector on 'Body'"));
  frames(10);
  // Ten frames last 0.167 s, which holds eight whole steps of 0.02 s, so the body has moved 0.16 m
  // and the remainder waits for a later frame.
  EXPECT_TRUE(near(rb.transform().position(), {0.16f, 0, 0}, 1e-3f));
}

}  // namespace
}  // namespace lifespan::testing
