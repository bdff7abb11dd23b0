#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <thread>

namespace lifespan {
namespace {

// A thread beside the game's writes into its Held while the game's thread goes on
// logging; the held lines appear only when released, in the order they were written.
TEST(LogTest, LinesHeldOnAnotherThreadAreWrittenOnlyWhenReleasedInOrder) {
  const bool echo = Log::echo();
  Log::setEcho(false);
  Log::clear();
  Log::Held held;
  std::thread beside([&] {
    Log::Held::Scope scope(held);
    Log::warning("beside 1");
    {
      Log::Held inner;  // a scope within a scope takes the lines until it ends
      Log::Held::Scope innerScope(inner);
      Log::info("inner");
    }
    Log::error("beside 2");
  });
  Log::info("game");
  beside.join();
  ASSERT_EQ(Log::lines().size(), 1u);
  EXPECT_EQ(Log::lines()[0].text, "game");
  held.release();
  ASSERT_EQ(Log::lines().size(), 3u);
  EXPECT_EQ(Log::lines()[1].text, "beside 1");
  EXPECT_EQ(Log::lines()[1].level, LogLevel::Warning);
  EXPECT_EQ(Log::lines()[2].text, "beside 2");
  EXPECT_EQ(Log::lines()[2].level, LogLevel::Error);
  held.release();  // released lines are not written twice
  EXPECT_EQ(Log::lines().size(), 3u);
  Log::info("after");  // and the game's own lines go straight to the log again
  EXPECT_EQ(Log::lines().back().text, "after");
  Log::clear();
  Log::setEcho(echo);
}

}  // namespace
}  // namespace lifespan
