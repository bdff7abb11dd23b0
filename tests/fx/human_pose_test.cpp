/*
 * Drives a figure's Animator through its parameters, steps frames, and measures where hands, feet,
 * head and body end up. SetUp loads the scene and runs one frame, so each test starts from a posed
 * figure. Sampling with range() itself advances the simulation, so successive measurements in a
 * test cover successive stretches of time, not the same one.
 */
#include "platform/fx/human_pose.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/fx/animator.h"
#include "support/runtime_test.h"

namespace lifespan {
namespace {

class HumanPoseTest : public testing::RuntimeTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rt.loadSceneFile(testing::fixture("fx/figure.json"), true));
    anim = rt.find("Model")->getComponent<Animator>();
    frames(1);
  }
  Vec3 at(const char* path) { return rt.find(std::string("Model/Body/") + path)->transform().position(); }
  // The same in the body's own frame, so its lean and bob do not count.
  Vec3 inBody(const char* path) { return rt.find("Model/Body")->transform().inverseTransformPoint(at(path)); }

  // Extremes over `seconds` of frames: the lowest and highest of f().
  template <class F>
  std::pair<float, float> range(float seconds, F f) {
    // Each sample follows a frame, so 0.5 s gives 30 samples. A span shorter than one frame takes
    // none and returns these two start values.
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < int(seconds * 60); ++i) {
      frames(1);
      float v = f();
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    return {lo, hi};
  }
  Animator* anim = nullptr;
};

TEST_F(HumanPoseTest, RunningSwingsTheLegsInTurnAndTheArmsAgainstThem) {
  anim->SetBool("Move", true);
  frames(1);
  ASSERT_EQ(anim->stateId(), AnimatorState::Run);
  bool opposed = true;
  auto [footLo, footHi] = range(0.5f, [&] {
    // Samples within 0.05 of the body's middle are skipped, as signs mean little while a limb
    // crosses it. One bad sample leaves opposed false for good.
    float l = inBody("LeftLeg/Foot").z, r = inBody("RightLeg/Foot").z, hand = inBody("LeftArm/Hand").z;
    // Mirror images about the body, and the left hand on the other side of the left foot.
    if (std::fabs(l) > 0.05f && std::fabs(hand) > 0.05f) opposed = opposed && l * r < 0 && l * hand < 0;
    return l;
  });
  EXPECT_TRUE(opposed) << "legs or arms swing together";
  EXPECT_LT(footLo, -0.3f) << "the left foot never goes back";
  EXPECT_GT(footHi, 0.2f) << "the left foot never goes forward";
  auto [bodyLo, bodyHi] = range(0.5f, [&] { return rt.find("Model/Body")->transform().localPosition().y; });
  EXPECT_GT(bodyHi - bodyLo, 0.05f) << "no bob";
}

// The cases share one figure and nothing resets it, so the win starts from idle and the fall from
// the cheer.
TEST_F(HumanPoseTest, EachStateHasItsPose) {
  struct Case {
    const char* what;
    void (*enter)(Animator&);
    float after;  // seconds in the state
    int handsUp;                 // 1 above the shoulders, 0 below, -1 either
    float headBelow, headAbove;  // world height of the head
  };
  const Case cases[] = {
      {"idle: hands down, standing", [](Animator&) {}, 0.5f, 0, 1.5f, 1.7f},
      {"win: hands up", [](Animator& a) { a.SetTrigger("Win"); }, 0.3f, 1, 1.5f, 2.0f},
      {"lose: flat on the ground", [](Animator& a) { a.SetTrigger("Lose"); }, 0.6f, -1, -1, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.enter(*anim);
    frames(int(c.after * 60));
    if (c.handsUp >= 0) {
      float shoulder = inBody("LeftArm").y;
      EXPECT_EQ(inBody("LeftArm/Hand").y > shoulder, c.handsUp == 1);
      EXPECT_EQ(inBody("RightArm/Hand").y > shoulder, c.handsUp == 1);
    }
    float head = at("Head").y;
    EXPECT_GT(head, c.headBelow);
    EXPECT_LT(head, c.headAbove);
  }
  // Relies on the fall being the last case, as the figure is still lying there.
  EXPECT_LT(at("Head").z, -1.0f) << "a fall goes backwards, away from the wall ahead";
}

TEST_F(HumanPoseTest, TheCheerJumpsAndASoulHovers) {
  anim->SetTrigger("Win");
  auto [lo, hi] = range(1.0f, [&] { return rt.find("Model/Body")->transform().localPosition().y; });
  EXPECT_NEAR(lo, 0, 0.02f);
  EXPECT_GT(hi, 0.25f);

  // Set during the cheer. Foot height is taken in the world, since inBody() would cancel any lift
  // of the whole body.
  rt.find("Model")->getComponent<HumanPose>()->hover = 0.4f;
  auto [floatLo, floatHi] = range(1.0f, [&] { return at("LeftLeg/Foot").y; });
  EXPECT_GT(floatLo, 0.25f) << "a hovering figure touches the ground";
  (void)floatHi;
}

}  // namespace
}  // namespace lifespan
