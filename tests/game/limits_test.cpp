// Stored values at the limits of their range (a store anyone can edit): nothing wraps,
// nothing overflows, and a human the game cannot show starts a new life.
#include <gtest/gtest.h>

#include <climits>

#include "game_scene.h"
#include "shop/currency_manager.h"

namespace lifespan {
namespace {

class LimitsTest : public testing::GameSceneTest {};

TEST_F(LimitsTest, LevelNumbersAtTheIntLimitStopThere) {
  for (auto [level, after] : {std::pair{INT_MAX - 2, INT_MAX - 1}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN + 1}}) {
    rt.store().setInt("LM_CurrentLevel", level);
    reload();
    frames(1);
    press();
    EXPECT_EQ(session().CurrentGameState, GameState::IN_GAME) << level;
    LevelManager::Instance()->LevelUp();
    EXPECT_EQ(stored("LM_CurrentLevel"), after) << level;
    LevelManager::Instance()->GetLevelIndex();  // wraps into the level list either way
  }
}

TEST_F(LimitsTest, AStoredHumanOutOfRangeIsANewBaby) {
  struct Case {
    int familie, gender, age;
  };
  for (Case c : {Case{0, 1, INT_MAX}, Case{0, 1, 7}, Case{3, 1, 2}, Case{-1, 1, 2}, Case{0, 9, 2}}) {
    rt.store().setInt("Familie", c.familie);
    rt.store().setInt("Gender", c.gender);
    rt.store().setInt("Age", c.age);
    reload();
    frames(1);
    EXPECT_EQ(stored("Age"), 0) << c.familie << "/" << c.gender << "/" << c.age;
    EXPECT_GE(stored("Familie"), 0);
    EXPECT_LE(stored("Familie"), 2);
    EXPECT_EQ(stored("Gender"), 1);
    EXPECT_FALSE(Log::contains("ModelSelector can't find the model you ask for"));
  }
  // A field set beyond the soul ends the life as the soul does.
  auto* selector = runner().getComponent<ModelSelector>();
  selector->currentPlayerAge = Ages(INT_MAX);
  selector->GrowUpHuman();
  EXPECT_FALSE(rt.store().hasKey("Age"));
}

TEST_F(LimitsTest, ScoresAndCoinsSaturateAndANegativePriceIsRefused) {
  frames(1);
  session().AddScore(INT_MAX);
  session().AddScore(INT_MAX);
  EXPECT_EQ(session().CurrentScore(), INT_MAX);
  session().AddScore(INT_MIN);
  session().AddScore(INT_MIN);
  EXPECT_EQ(session().CurrentScore(), INT_MIN);

  CurrencyManager* coins = CurrencyManager::Instance();
  ASSERT_NE(coins, nullptr);
  coins->AddCurrency(INT_MAX);
  EXPECT_EQ(coins->totalCurrency, INT_MAX);
  EXPECT_FALSE(coins->RemoveCurrency(-1));
  EXPECT_FALSE(coins->RemoveCurrency(INT_MIN));
  EXPECT_EQ(stored("TotalCoinKey"), INT_MAX);
  EXPECT_TRUE(coins->RemoveCurrency(INT_MAX));
  EXPECT_EQ(stored("TotalCoinKey"), 0);
}

}  // namespace
}  // namespace lifespan
