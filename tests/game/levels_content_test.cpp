// Every level of the game scene can be won by steering, and none without it.
#include <gtest/gtest.h>

#include "game_scene.h"

namespace lifespan {
namespace {

class LevelsContentTest : public testing::GameSceneTest {};

TEST_F(LevelsContentTest, EveryLevelIsWonByTheBotAndLostWithoutSteering) {
  int count = int(LevelManager::Instance()->levelHolder.size());
  ASSERT_GE(count, 12);
  for (int level = 1; level <= count; ++level) {
    for (bool steer : {true, false}) {
      rt.store().setInt("LM_CurrentLevel", level);
      reload();
      LevelOutcome o = playLevel(rt, kDt, steer);
      EXPECT_TRUE(o.finished) << "level " << level << " neither won nor lost";
      EXPECT_EQ(o.won, steer) << "level " << level << (steer ? " cannot be won" : " is won without steering");
    }
  }
}

}  // namespace
}  // namespace lifespan
