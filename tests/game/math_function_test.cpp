/*
 * Checks the number and angle helpers, the containment tests for colliders and the two list
 * shuffles, mostly through tables of inputs and expected results. The plain helpers are called
 * directly, while the collider tests need a scene and the shuffles a live Runtime for its random
 * source. Both shuffles go through the same parameterised tests, so they have to keep the same
 * rules.
 */
#include "game/math_function.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <numeric>

#include "game/extender.h"
#include "platform/physics/colliders.h"
#include "support/runtime_test.h"

namespace lifespan {
namespace {

TEST(MathFunctionTest, NiceTimeFormat) {
  // Fractions are cut off, not rounded, so 59.99 stays at 0:59. Minutes are never turned into
  // hours: 3600 gives 60:00, and 1e9 is 16666666 full minutes with 40 seconds left.
  struct Case {
    float seconds;
    const char* text;
  } cases[] = {
      {75.4f, "1:15"}, {5, "0:05"}, {600, "10:00"}, {59.99f, "0:59"}, {3600, "60:00"}, {0, "0:00"},
      {1e9f, "16666666:40"},
      // Times with no clock reading show as zero.
      {-5, "0:00"}, {NAN, "0:00"}, {INFINITY, "0:00"},
  };
  for (auto& c : cases) EXPECT_EQ(MathFunction::NiceTimeFormat(c.seconds), c.text) << c.seconds;

  std::string huge = MathFunction::NiceTimeFormat(FLT_MAX);
  // The number of minutes is too long to spell out, so only the shape is checked: a colon third
  // from the end, with two digits of seconds after it.
  EXPECT_EQ(huge.substr(huge.size() - 3, 1), ":") << huge;
}

TEST(MathFunctionTest, Remap) {
  // The share of the source range is carried over to the target: 2 of 0..10 is 0.2, and on 10..0
  // that gives 10 + 0.2 * (0 - 10) = 8.
  struct Case {
    float from, fromMin, fromMax, toMin, toMax, expected;
  } cases[] = {
      {7, 0, 5, 0, 1, 1.4f},  // not clamped
      {5, 0, 10, 100, 200, 150},
      {2, 0, 10, 10, 0, 8},  // reversed target range
      {-5, 0, 10, 0, 1, -0.5f},
  };
  for (auto& c : cases)
    EXPECT_FLOAT_EQ(MathFunction::Remap(c.from, c.fromMin, c.fromMax, c.toMin, c.toMax), c.expected) << c.from;
}

TEST(MathFunctionTest, ClampAngle) {
  // Results are given in 0..360, so -30 comes back as 330 and the lower bound -45 as 315. An angle
  // of 200 lies in the upper half of the circle and is held to that lower bound, not to 45.
  struct Case {
    float angle, from, to, expected;
  } cases[] = {
      {-30, -45, 45, 330}, {30, -45, 45, 30}, {60, -45, 45, 45},
      {200, -45, 45, 315}, {-60, -45, 45, 315}, {350, -45, 45, 350},
  };
  for (auto& c : cases) EXPECT_FLOAT_EQ(MathFunction::ClampAngle(c.angle, c.from, c.to), c.expected) << c.angle;
}

TEST(MathFunctionTest, IsBetweenTakesTheBoundsInEitherOrder) {
  struct Case {
    float value, bound1, bound2;
    bool expected;
  } cases[] = {
      {5, 0, 10, true}, {5, 10, 0, true}, {10, 0, 10, true}, {0, 10, 0, true},
      {11, 10, 0, false}, {-1, 0, 10, false}, {NAN, 0, 10, false},
  };
  for (auto& c : cases) EXPECT_EQ(MathFunction::IsBetween(c.value, c.bound1, c.bound2), c.expected) << c.value;
}

TEST(MathFunctionTest, ExtenderReplacesOneAxis) {
  // All three calls start from the same v, so the later results also show that it is not changed
  // by the earlier ones.
  Vec3 v(1, 2, 3);
  EXPECT_EQ(Extender::SetX(v, 9), Vec3(9, 2, 3));
  EXPECT_EQ(Extender::SetY(v, 9), Vec3(1, 9, 3));
  EXPECT_EQ(Extender::SetZ(v, 9), Vec3(1, 2, 9));
}

class ColliderContainmentTest : public testing::RuntimeTest {};

TEST_F(ColliderContainmentTest, RotatedScaledBox) {
  // Turned 45 degrees about y and stretched along its own x: half extents (1, .5, .5).
  scene(R"({"objects":[{"name":"Box","position":[10,0,0],"rotation":[0,45,0],"scale":[2,1,1],
    "components":[{"type":"BoxCollider"}]}]})");
  const BoxCollider& box = *rt.find("Box")->getComponent<BoxCollider>();
  const Vec3 c(10, 0, 0);
  const Vec3 alongX = quatFromEuler({0, 45, 0}) * Vec3(1, 0, 0);
  // The two functions differ in the corner case. The bounds follow the world axes and reach (1 +
  // 0.5) * 0.707 = 1.06 in x and z, so (1, 0, 1) is within them. Seen from the turned box that
  // point is 1.41 out along one of its own axes, past either half extent.
  struct Case {
    const char* what;
    Vec3 point;
    bool inside, inBounds;
  } cases[] = {
      {"centre", c, true, true},
      {"inside only thanks to the scale", c + alongX * 0.9f, true, true},
      {"on a face", c + alongX * 1.0f, true, true},
      {"a corner of the bounds, off the turned box", c + Vec3(1, 0, 1), false, true},
      {"above", c + Vec3(0, 0.6f, 0), false, false},
      {"beyond the stretched end", c + alongX * 1.6f, false, false},
  };
  for (auto& k : cases) {
    EXPECT_EQ(MathFunction::IsInside(box, k.point), k.inside) << k.what;
    EXPECT_EQ(MathFunction::isCubeContains(box, k.point), k.inBounds) << k.what;
  }
}

// Both shuffles, run in a fresh runtime whose engine random source has the given seed.
using Shuffler = std::function<void(std::vector<int>&)>;
std::vector<int> shuffled(const Shuffler& shuffle, uint64_t seed, int count) {
  // The shuffle receives only the list and draws from the engine's random source, so the Runtime
  // has to exist and be seeded before the call.
  Runtime rt;
  rt.random().setSeed(seed);
  std::vector<int> v(static_cast<size_t>(count));
  std::iota(v.begin(), v.end(), 0);
  shuffle(v);
  return v;
}

struct NamedShuffler {
  const char* name;
  Shuffler shuffle;
};
// Lets a failure show the name, since a std::function has no readable form.
void PrintTo(const NamedShuffler& s, std::ostream* os) { *os << s.name; }

class ShuffleTest : public ::testing::TestWithParam<NamedShuffler> {};

TEST_P(ShuffleTest, IsAPermutationReproducibleForASeed) {
  const Shuffler& shuffle = GetParam().shuffle;
  std::vector<int> a = shuffled(shuffle, 7, 20);
  EXPECT_EQ(a, shuffled(shuffle, 7, 20));
  EXPECT_NE(a, shuffled(shuffle, 8, 20));
  std::vector<int> sorted = a;
  std::sort(sorted.begin(), sorted.end());
  // A shuffler that does nothing yields the untouched list 0 to 19; equality with it after sorting
  // proves that no item was lost or doubled.
  EXPECT_EQ(sorted, shuffled([](auto&) {}, 7, 20));

  EXPECT_TRUE(shuffled(shuffle, 7, 0).empty());
  EXPECT_EQ(shuffled(shuffle, 7, 1), std::vector<int>{0});
}

TEST_P(ShuffleTest, AnItemMayStayInPlace) {
  Runtime rt;
  int kept = 0;
  for (int i = 0; i < 64; ++i) {
    std::vector<int> v{0, 1};
    GetParam().shuffle(v);
    // Counts the rounds in which the first item stayed. A shuffle that always swaps would end at 0
    // and one that never swaps at 64, so both extremes are ruled out.
    kept += v[0] == 0;
  }
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, 64);
}

INSTANTIATE_TEST_SUITE_P(
    Shufflers, ShuffleTest,
    ::testing::Values(NamedShuffler{"ShuffleList", [](auto& v) { MathFunction::ShuffleList(v); }},
                      NamedShuffler{"ExtenderShuffle", [](auto& v) { Extender::Shuffle(v); }}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace lifespan
