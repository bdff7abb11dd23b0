// The shop inside the real game scene: opened from the start screen without starting
// the run, a purchase, a previewed hat on the runner, and back to the start screen.
#include <gtest/gtest.h>

#include "game/scene_singleton.h"
#include "game_scene.h"
#include "platform/ui/canvas_group.h"
#include "shop/currency_manager.h"
#include "shop/shop_manager.h"

namespace lifespan::testing {
namespace {

class ShopFlowTest : public GameSceneTest {
 protected:
  void tap(Vec2 p) {
    rt.system<Input>().pressPointer(p);
    frames(1);
  }
  bool shown(const char* panel) {
    GameObject* o = rt.find(std::string("Canvas/Screen/") + panel);
    return o && o->activeInHierarchy() && o->getComponent<CanvasGroup>()->alpha() > 0.99f;
  }
  // The hat on the runner's visible model, or null.
  GameObject* hat() {
    for (ModelData* m : rt.findObjectsOfType<ModelData>()) {
      Transform& point = rt.find(m->gameObject().path() + "/Body/HatPoint")->transform();
      for (int i = 0; i < point.childCount(); ++i)
        if (!point.child(i)->gameObject().destroyed()) return &point.child(i)->gameObject();
    }
    return nullptr;
  }
  // On a 1080x1920 screen, in pixels with y up.
  static constexpr Vec2 kShopButton{150, 1820}, kClose{100, 1820};
};

TEST_F(ShopFlowTest, TheShopOpensFromTheStartScreenAndLeavesTheRunForLater) {
  frames(2);
  tap(kShopButton);
  EXPECT_EQ(session().CurrentGameState, GameState::INITIAL_STATE) << "the shop button does not start the run";
  EXPECT_TRUE(shown("Shop"));
  EXPECT_FALSE(shown("Title"));

  // A locked hat is worn while previewed, and the owned one comes back on leaving.
  rt.system<Input>().press(*rt.find("Canvas/Screen/Shop/List/Hats/Crown"));
  frames(1);
  ASSERT_NE(hat(), nullptr);
  EXPECT_EQ(hat()->name(), "Crown");

  CurrencyManager::Instance()->AddCurrency(200);
  frames(40);
  rt.system<Input>().press(*rt.find("Canvas/Screen/Shop/Unlock"));
  frames(200);
  EXPECT_EQ(ShopManager::Instance()->UnlockedItems(), 4);
  EXPECT_EQ(CurrencyManager::Instance()->totalCurrency, 0);
  EXPECT_EQ(stored("TotalCoinKey"), 0);

  tap(kClose);
  frames(1);
  EXPECT_EQ(session().CurrentGameState, GameState::INITIAL_STATE) << "closing does not start the run either";
  EXPECT_TRUE(shown("Title"));
  EXPECT_FALSE(shown("Shop"));

  tap({540, 960});
  EXPECT_EQ(session().CurrentGameState, GameState::IN_GAME);
}

TEST_F(ShopFlowTest, BoughtItemsAndCoinsOutliveTheLevel) {
  frames(2);
  CurrencyManager::Instance()->AddCurrency(500);
  ShopManager::Instance()->TryUnlockRandom();
  frames(200);
  const int owned = ShopManager::Instance()->UnlockedItems();
  EXPECT_EQ(owned, 4);
  reload();
  frames(2);
  EXPECT_EQ(ShopManager::Instance()->UnlockedItems(), owned);
  EXPECT_EQ(CurrencyManager::Instance()->totalCurrency, 300);
  EXPECT_EQ(rt.find("Canvas/Screen/Coins/Amount")->getComponent<Text>()->text, "300");
}

}  // namespace
}  // namespace lifespan::testing
