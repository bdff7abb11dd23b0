/*
 * Checks the curves applyEase gives for the Ease values. Two tests walk the registered enum
 * members, so a new ease is tested for its ends, and for symmetry if its name starts with InOut,
 * without being listed here. The others pin single values, the overshoot of OutBack and the answer
 * for an unknown number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "platform/core/registry.h"
#include "platform/tween/ease.h"

namespace lifespan {
namespace {

TEST(EaseTest, EveryEaseRunsFromExactlyZeroToExactlyOne) {
  // One linear ease plus three for each of ten families makes 31; a new ease must raise this
  // number.
  ASSERT_EQ(enumMembers<Ease>().size(), 31u) << "linear and the in, out and in-out of ten families";
  for (const EnumMember& m : enumMembers<Ease>()) {
    const Ease e = Ease(m.value);
    EXPECT_EQ(enumFromName<Ease>(m.name), e) << m.name << ": names and numbers are unique";
    EXPECT_EQ(applyEase(e, 0), 0.0f) << m.name;
    EXPECT_EQ(applyEase(e, 1), 1.0f) << m.name;
    // Times outside 0 to 1 are held to the nearer end.
    EXPECT_EQ(applyEase(e, -0.5f), 0.0f) << m.name;
    EXPECT_EQ(applyEase(e, 1.5f), 1.0f) << m.name;
    // No jump just inside the ends, which the exact ends would otherwise hide.
    EXPECT_NEAR(applyEase(e, 1e-5f), 0.0f, 0.01f) << m.name;
    EXPECT_NEAR(applyEase(e, 1 - 1e-5f), 1.0f, 0.01f) << m.name;
  }
}

TEST(EaseTest, KnownValuesInsideTheCurve) {
  struct Case {
    Ease ease;
    float t;
    float expected;
  };
  // Half way, InQuad gives 0.5 * 0.5 = 0.25 and OutQuad mirrors it as 1 - 0.25 = 0.75.
  const Case cases[] = {
      {Ease::Linear, 0.5f, 0.5f},
      {Ease::InQuad, 0.5f, 0.25f},
      {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InCubic, 0.5f, 0.125f},
      {Ease::InQuart, 0.5f, 0.0625f},
      {Ease::InQuint, 0.5f, 0.03125f},
      {Ease::InSine, 0.5f, 1 - std::sqrt(0.5f)},
      {Ease::InExpo, 0.5f, 0.03125f},
      {Ease::InCirc, 0.5f, 1 - std::sqrt(0.75f)},
      {Ease::InBack, 0.5f, -0.0876975f},
      {Ease::InOutBack, 0.25f, -0.0996818f},
      {Ease::InElastic, 0.5f, -0.015625f},
      {Ease::InOutElastic, 0.25f, 0.0119694f},
      {Ease::InBounce, 0.5f, 0.234375f},
      {Ease::OutBounce, 0.5f, 0.765625f},
  };
  for (const Case& c : cases) EXPECT_NEAR(applyEase(c.ease, c.t), c.expected, 1e-5f) << enumName(c.ease);
}

TEST(EaseTest, OutBackOvershootsBeforeSettling) {
  float peak = 0;
  for (int i = 0; i <= 100; ++i) peak = std::fmax(peak, applyEase(Ease::OutBack, float(i) / 100));
  EXPECT_GT(peak, 1.05f);
}

// What is still missing at t equals what is done at 1 - t, so the two add up to one.
TEST(EaseTest, InOutEasesArePointSymmetricAboutTheMiddle) {
  for (const EnumMember& m : enumMembers<Ease>()) {
    if (!std::string_view(m.name).starts_with("InOut")) continue;
    for (int i = 0; i <= 20; ++i) {
      float t = float(i) / 20;
      EXPECT_NEAR(applyEase(Ease(m.value), t) + applyEase(Ease(m.value), 1 - t), 1.0f, 1e-5f) << m.name << " at " << t;
    }
  }
}

TEST(EaseTest, UnknownNumberEasesLinearly) { EXPECT_EQ(applyEase(Ease(999), 0.3f), 0.3f); }

}  // namespace
}  // namespace lifespan
