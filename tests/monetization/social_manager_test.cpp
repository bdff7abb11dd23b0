// The social-network start-up: once per launch, the app activated, the game's time
// held while the service's own screen covers it, and a service that never starts.
#include <gtest/gtest.h>

#include "monetization/social_manager.h"
#include "platform/core/event_log.h"
#include "platform/input/input.h"
#include "platform/kits/social_kit.h"
#include "support/runtime_test.h"

namespace lifespan::testing {
namespace {

constexpr const char* kScene = R"({"objects": [{"name": "Social", "components": [{"type": "SocialManager"}]}]})";

class SocialManagerTest : public RuntimeTest {};

TEST_F(SocialManagerTest, TheServiceScreenStopsTheGameTimeUntilItCloses) {
  DesktopSocialKit& kit = useDesktopSocialKit(rt);
  scene(kScene);
  frames(1);
  ASSERT_TRUE(kit.IsInitialized());
  scene(kScene);  // a second copy discards itself
  frames(1);
  int activations = 0;
  for (auto& e : EventLog::take()) activations += e.value("call", "") == "activateApp";
  EXPECT_EQ(activations, 1);
  SocialManager::Instance()->OpenSocialScreen();
  frames(1);
  EXPECT_EQ(rt.time().timeScale, 0);
  EXPECT_TRUE(Log::contains(LogLevel::Error, "Paused game"));
  ASSERT_TRUE(rt.system<Input>().press(*rt.find("SocialKit/Screen/Page/Close")).pressed);
  frames(1);
  EXPECT_EQ(rt.time().timeScale, 1);
  EXPECT_TRUE(Log::contains(LogLevel::Error, "Resumed game"));
  EXPECT_FALSE(kit.screenShown());
}

TEST_F(SocialManagerTest, AServiceThatNeverStartsIsReportedAndTheGameGoesOn) {
  scene(kScene);
  frames(2);
  EXPECT_TRUE(Log::contains(LogLevel::Info, "Failed to Initialize the Facebook SDK"));
  EXPECT_EQ(rt.time().timeScale, 1);
}

}  // namespace
}  // namespace lifespan::testing
