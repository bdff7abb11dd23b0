// The nesting pre-pass that keeps deep outside JSON from being built: brackets inside
// strings do not count, whatever the escapes around them.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/json_guard.h"

namespace lifespan {
namespace {

// Depth is the deepest point reached, not the final balance: the nested case opens { [ [ { [ and
// gives 5. Backslashes pair up from the left, so after two the quote closes the string, and after
// three it is escaped. Closers at depth zero are not counted below zero, which is why the last
// case still reaches 1.
TEST(JsonNestingTest, CountsOnlyBracketsOutsideStrings) {
  struct Case {
    const char* what;
    std::string text;
    int depth;
  } cases[] = {
      {"empty", "", 0},
      {"flat object", R"({"a":1})", 1},
      {"nested", R"({"a":[[{"b":[]}]]})", 5},
      {"brackets in a string", R"({"a":"[[[{{{"})", 1},
      {"an escaped quote keeps the string open", R"({"a":"x\"[[[{"})", 1},
      {"an escaped backslash ends before the quote", R"({"a":"x\\",[[1]]})", 3},
      {"three backslashes: the quote is escaped", R"(["\\\"[[","]"])", 1},
      {"a string of only a backslash", R"([["\\"]])", 2},
      {"unterminated string", R"([["abc[[[)", 2},
      {"closing more than opened", R"(]]][)", 1},
  };
  for (auto& c : cases) EXPECT_EQ(jsonNestingDepth(c.text), c.depth) << c.what;
}

TEST(JsonNestingTest, DeepTextIsRefusedBeforeItIsBuilt) {
  std::string deep(200, '[');
  // With a limit of 64, the scan of 200 brackets returns 65, one past the limit, not the true
  // depth.
  EXPECT_EQ(jsonNestingDepth(deep, 64), 65) << "stops once the limit is passed";
  std::string error;
  EXPECT_FALSE(parseJsonSafely(deep + std::string(200, ']'), error));
  EXPECT_EQ(error, "JSON nested deeper than 64 levels");
  EXPECT_TRUE(parseJsonSafely(R"({"a":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})", error));
}

}  // namespace
}  // namespace lifespan
