// Every level of the game scene can be won by steering, and none without it; and the
// wrap after the last level never brings a road back in the theme it had.
#include <gtest/gtest.h>

#include <string>

#include "game/theme_manager.h"
#include "game_scene.h"

namespace lifespan {
namespace {

constexpr int kLevels = 31;

class LevelsContentTest : public testing::GameSceneTest, public ::testing::WithParamInterface<int> {};

// The runner's collider follows its age: the narrowest (the baby) must still meet a
// wall when not steered, and the widest (the second adult) must still find every way
// through.
TEST_P(LevelsContentTest, IsWonByTheBotAndLostWithoutSteering) {
  const int level = GetParam();
  for (Ages age : {Ages::Baby, Ages::Adults_2}) {
    for (bool steer : {true, false}) {
      rt.store().setInt("LM_CurrentLevel", level);
      rt.store().setInt("Familie", level % 3);
      rt.store().setInt("Gender", int(Gender::Girl));
      rt.store().setInt("Age", int(age));
      reload();
      LevelOutcome o = playLevel(rt, kDt, steer);
      EXPECT_TRUE(o.finished) << "level " << level << " neither won nor lost";
      EXPECT_EQ(o.won, steer) << "level " << level << " at age " << enumName(age)
                              << (steer ? " cannot be won" : " is won without steering");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Level, LevelsContentTest, ::testing::Range(1, kLevels + 1),
                         [](const ::testing::TestParamInfo<int>& p) { return std::to_string(p.param); });

class LevelWrapTest : public testing::GameSceneTest {};

TEST_F(LevelWrapTest, NoRoadComesBackInTheSameThemeAtTheWrap) {
  ASSERT_EQ(int(LevelManager::Instance()->levelHolder.size()), kLevels);
  auto played = [&](int number) {
    rt.store().setInt("LM_CurrentLevel", number);
    reload();
    frames(1);
    return std::pair(LevelManager::Instance()->GetLevelIndex(), ThemeManager::Instance()->themeIndex());
  };
  for (int number : {1, 2, kLevels}) {
    auto first = played(number), again = played(number + kLevels);
    EXPECT_EQ(again.first, first.first) << "level number " << number + kLevels << " plays the same road";
    EXPECT_NE(again.second, first.second) << "level number " << number + kLevels << " repeats its theme";
  }
}

}  // namespace
}  // namespace lifespan
