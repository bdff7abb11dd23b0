// The object follower and the magnetic particles, frame by frame.
#include <gtest/gtest.h>

#include "effects/follow_scene_object.h"
#include "effects/magnetic_particle.h"
#include "effects/replace_by_utility.h"
#include "platform/graphics/mesh_renderer.h"
#include "support/runtime_test.h"

namespace lifespan::testing {
namespace {

// The follower is created at the origin with the leader at z 10, so the captured offset is
// (0,0,10). The goal is the leader's position less that offset, on the axes that are switched on.
class FollowTest : public RuntimeTest {
 protected:
  FollowTest() {
    scene(R"({"objects":[{"name":"Leader","position":[0,0,10]},
      {"name":"Follower","components":[{"type":"FollowSceneObject","Target":"Leader"}]}]})");
    leader = &rt.find("Leader")->transform();
    self = &rt.find("Follower")->transform();
    follow = rt.find("Follower")->getComponent<FollowSceneObject>();
  }
  Transform* leader;
  Transform* self;
  FollowSceneObject* follow;
};

TEST_F(FollowTest, OneWayAxisNeverGoesBack) {
  follow->Z = follow->OneWay_Z = true;
  EXPECT_EQ(follow->offset, Vec3(0, 0, 10)) << "captured at creation";
  // The goal in z is 15 - 10 = 5. The later leader positions 12 and 17 give 2, which is behind and
  // ignored, and then 7, which is ahead and taken.
  leader->setPosition({3, 0, 15});
  frames(1);
  EXPECT_EQ(self->position(), Vec3(0, 0, 5)) << "x does not follow";
  leader->setPosition({0, 0, 12});
  frames(1);
  EXPECT_EQ(self->position().z, 5) << "the goal went back";
  leader->setPosition({0, 0, 17});
  frames(1);
  EXPECT_EQ(self->position().z, 7);
}

TEST_F(FollowTest, SmoothingBoundsTheSpeedAndStopAndSetTargetWork) {
  follow->X = follow->Y = follow->Z = true;
  follow->SmoothMove = true;
  leader->setPosition({0, 0, 110});
  frames(60);  // one second at the default 10 units per second
  EXPECT_NEAR(self->position().z, 10, 1e-3);
  // camTarget holds the full goal, 110 - 10 = 100, while the object itself has covered only 10
  // units of the way.
  EXPECT_EQ(follow->camTarget, Vec3(0, 0, 100));

  follow->StopFollow();
  frames(10);
  EXPECT_NEAR(self->position().z, 10, 1e-3);
  GameObject& other = rt.createObject("Other");
  other.transform().setPosition({5, 0, 0});
  // Smoothing is switched off so that the single frame below reaches the goal at once.
  follow->SmoothMove = false;
  // A new target switches following back on and captures the offset again from the current
  // positions: 5 - 0 in x. Moving the target by (1,1,0) then moves the follower by the same
  // amount.
  follow->SetTarget(Ref<GameObject>(&other));
  EXPECT_TRUE(follow->Follow);
  EXPECT_NEAR(follow->offset.x, 5, 1e-4);
  other.transform().setPosition({6, 1, 0});
  frames(1);
  EXPECT_NEAR(self->position().x, 1, 1e-4);
  EXPECT_NEAR(self->position().y, 1, 1e-4);
}

TEST_F(FollowTest, LimitXScalesTheGoalOnceLocallyAndTwiceInTheWorld) {
  follow->X = true;
  follow->LimitX = true;
  // With no offset the goal in x is the leader's own 10. The limit multiplies it by 0.6, giving 6
  // in local mode; in world mode it is applied twice, giving 3.6.
  follow->offset = Vec3(0);
  for (bool local : {true, false}) {
    follow->Follow_Local = local;
    leader->setPosition({10, 0, 10});
    frames(1);
    EXPECT_NEAR(self->position().x, local ? 6.0f : 3.6f, 1e-4) << (local ? "local" : "world");
  }
}

TEST_F(FollowTest, LookAtWithoutATargetWaitsForOne) {
  // Made without a target: it turns nowhere, and faces the first target it is given.
  FollowSceneObject* late = nullptr;
  {
    rt.beginBatch();
    GameObject& l = rt.createObject("Late");
    late = l.addComponent<FollowSceneObject>();
    late->LoockAtTarget = true;
    rt.endBatch();
  }
  EXPECT_EQ(late->transform().rotation(), Quat(1, 0, 0, 0));
  GameObject& t = rt.createObject("Right");
  t.transform().setPosition({5, 0, 0});
  late->SetTarget(Ref<GameObject>(&t));
  // No frame has run since SetTarget, so the turn happens within that call.
  EXPECT_NEAR(glm::length(late->transform().forward() - Vec3(1, 0, 0)), 0, 1e-4);
}

// The particles are born without speed and live 5 s, longer than the tests run, so movement or
// shrinking comes from the magnet. Nothing plays by itself, which lets each test choose the moment
// of the burst, and room for 16 leaves space for particles added later.
class MagnetTest : public RuntimeTest {
 protected:
  MagnetTest() {
    scene(R"({"objects":[{"name":"Magnet","position":[0,0,0],"components":[
      {"type":"ParticleSystem","playOnAwake":false,"looping":false,"duration":0.1,"startLifetime":5,
       "startSpeed":0,"startSize":0.2,"burstCount":8,"emissionRate":0,"shapeRadius":2,"maxParticles":16},
      {"type":"MagneticParticle"}]}]})");
    ps = rt.find("Magnet")->getComponent<ParticleSystem>();
    magnet = rt.find("Magnet")->getComponent<MagneticParticle>();
    frames(1);
  }
  ParticleSystem* ps;
  MagneticParticle* magnet;
};

TEST_F(MagnetTest, ABurstWaitsThenFliesInShrinkingAndVanishes) {
  ps->Play();
  // Copied, because the effect changes the live particles in place and the checks need the birth
  // positions.
  const std::vector<Particle> born(ps->particles().begin(), ps->particles().end());
  ASSERT_EQ(born.size(), 8u);
  frames(54);  // 0.9 s: untouched
  for (size_t i = 0; i < born.size(); ++i) EXPECT_EQ(ps->particles()[i].position, born[i].position);
  frames(36);  // 1.5 s: half way
  EXPECT_TRUE(magnet->GetStartValue);
  // The pull starts after 1 s and lasts 1 s, so 90 frames give about 0.5. The tolerance of 0.05
  // allows for three frames.
  EXPECT_NEAR(magnet->lerpValueMagnet, 0.5f, 0.05f);
  for (size_t i = 0; i < born.size(); ++i) {
    // The magnet sits at the origin, so a particle's distance shrinks in proportion to what is
    // left of the pull. The size only falls towards half on the way: at 0.5 it is 0.2 * 0.75 =
    // 0.15.
    EXPECT_NEAR(glm::length(ps->particles()[i].position), glm::length(born[i].position) * (1 - magnet->lerpValueMagnet), 1e-3);
    EXPECT_NEAR(ps->particles()[i].size, 0.2f * (1 - 0.5f * magnet->lerpValueMagnet), 1e-4);
  }
  frames(32);  // past 2 s: arrived and collected
  EXPECT_GE(magnet->lerpValueMagnet, 1);
  for (const Particle& p : ps->particles()) {
    EXPECT_LT(glm::length(p.position), 1e-4);
    // The shrinking alone would end at 0.1; arrival is what sets the size to 0.
    EXPECT_EQ(p.size, 0);
  }
  // Done: the particles are left alone until the effect stops.
  ps->particles()[0].position = Vec3(3, 0, 0);
  // One particle was moved by hand above. If the finished pull were still writing positions, this
  // frame would bring it back to the magnet.
  frames(1);
  EXPECT_EQ(ps->particles()[0].position, Vec3(3, 0, 0));
  // Stopping the effect clears the progress and the waiting time, seen here after one more frame.
  ps->Stop();
  frames(1);
  EXPECT_EQ(magnet->lerpValueMagnet, 0);
  EXPECT_EQ(magnet->cooldownValue, 0);
}

TEST_F(MagnetTest, ParticlesBornAfterTheCaptureJoinThePull) {
  ps->Play();
  frames(66);  // the pull has begun with the burst's 8
  ASSERT_EQ(magnet->ParticleStartPosition.size(), 8u);
  // These two have no recorded start position yet. The next frame adds them, taking the list from
  // 8 to 10.
  ps->Emit(2, Vec3(4, 0, 0));
  frames(1);
  EXPECT_EQ(magnet->ParticleStartPosition.size(), 10u);
  // That makes 127 frames since the burst, a little over 2 s, by which time the late particles
  // have arrived as well.
  frames(60);
  for (const Particle& p : ps->particles()) EXPECT_LT(glm::length(p.position), 1e-4);
}

// A copy of the model takes over the name, active state, sibling index and local position of the
// object it replaces. Its scale comes from the replaced object, or from the model when the
// override is set. A null object to replace gives null back.
TEST(ReplaceByUtilityTest, ACopyTakesThePlaceNamePoseAndStateOfTheReplaced) {
  Log::setEcho(false);
  Runtime rt;
  auto r = loadSceneFromText(rt, R"({"objects":[
    {"name":"Model","scale":[3,3,3],"components":[{"type":"MeshRenderer","mesh":"Sphere"}]},
    {"name":"Row","children":[{"name":"A"},{"name":"B","active":false,"position":[1,2,3],"rotation":[0,90,0],"scale":[2,2,2]},{"name":"C"}]}]})",
                             "inline");
  ASSERT_TRUE(r.ok) << r.error;
  GameObject* model = rt.find("Model");
  EXPECT_EQ(ReplaceByUtility::ReplaceBy(nullptr, model, false, false), nullptr);
  GameObject* copy = ReplaceByUtility::ReplaceBy(rt.find("Row/B"), model, false, false);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name(), "B");
  EXPECT_FALSE(copy->activeSelf());
  EXPECT_EQ(copy->transform().siblingIndex(), 1);
  EXPECT_EQ(copy->transform().localPosition(), Vec3(1, 2, 3));
  EXPECT_EQ(copy->transform().localScale(), Vec3(2, 2, 2));
  EXPECT_NE(copy->getComponent<MeshRenderer>(), nullptr);

  // The second form replaces a whole list and fills made in the order of that list, so made[1]
  // stands where C was, at index 2.
  std::vector<GameObject*> list = {rt.find("Row/A"), rt.find("Row/C")}, made;
  ReplaceByUtility::ReplaceBy(&list, model, &made, true, false);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[1]->transform().localScale(), Vec3(3, 3, 3)) << "scaleOverride takes the model's";
  EXPECT_EQ(made[1]->transform().siblingIndex(), 2);
  // Still three children, so the replaced objects have left the row and the copies were not added
  // beside them.
  EXPECT_EQ(rt.find("Row")->transform().childCount(), 3);
}

}  // namespace
}  // namespace lifespan::testing
