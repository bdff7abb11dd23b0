// The fixed simulation step: whole steps of 1/60 s for any frame time, the remainder
// carried, and a stall caught up only to a limit.
#include <gtest/gtest.h>

#include "support/runtime_test.h"

namespace lifespan {
namespace {

class FixedStepTest : public testing::RuntimeTest {};

TEST_F(FixedStepTest, FramesRunTheStepsThatFitInThem) {
  struct Case {
    const char* name;
    float frame;
    int frames;
    int64_t steps;
  };
  const Case cases[] = {
      {"60 fps: one step a frame", 1.0f / 60, 600, 600},
      {"30 fps: two", 1.0f / 30, 300, 600},
      {"120 fps: one every other frame", 1.0f / 120, 1200, 600},
      {"240 fps", 1.0f / 240, 2400, 600},
      {"a 1 s frame: sixty", 1.0f, 1, 60},
      {"a 10 s stall is caught up to 2 s only", 10.0f, 1, 120},
      {"no time, no step", 0.0f, 10, 0},
  };
  for (const Case& c : cases) {
    const int64_t before = rt.time().frameCount;
    for (int i = 0; i < c.frames; ++i) (void)rt.advance(c.frame);
    EXPECT_EQ(rt.time().frameCount - before, c.steps) << c.name;
    EXPECT_FLOAT_EQ(rt.time().deltaTime, c.steps ? Runtime::kSimulationStep : rt.time().deltaTime) << c.name;
    (void)rt.advance(Runtime::kSimulationStep * 0.999f);  // any remainder becomes one more step
  }
}

TEST_F(FixedStepTest, BadFrameTimesRunNothing) {
  for (float t : {-1.0f, std::numeric_limits<float>::quiet_NaN()}) EXPECT_EQ(rt.advance(t), 0);
  EXPECT_EQ(rt.time().frameCount, 0);
}

}  // namespace
}  // namespace lifespan
