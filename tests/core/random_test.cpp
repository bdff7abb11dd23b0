/*
 * Draws from three generators in lockstep to check that equal seeds agree and values stay in
 * range.
 */
#include "platform/core/random.h"

#include <gtest/gtest.h>

namespace lifespan {
namespace {

TEST(RandomTest, SameSeedSameSequenceAndRangesHold) {
  Random a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    int x = a.range(3, 9);
    EXPECT_EQ(x, b.range(3, 9));
    differs |= x != c.range(3, 9);
    EXPECT_GE(x, 3);
    EXPECT_LT(x, 9);
    float f = a.range(-1.0f, 1.0f);
    // b and c draw a float too, keeping the three sequences aligned for the next integer.
    b.range(-1.0f, 1.0f);
    c.range(-1.0f, 1.0f);
    EXPECT_GE(f, -1.0f);
    EXPECT_LE(f, 1.0f);
  }
  EXPECT_TRUE(differs);
  EXPECT_EQ(a.range(5, 5), 5);
}

}  // namespace
}  // namespace lifespan
