// Faults a new player meets in the shop of the real game scene: leaving during the
// random unlock's count-down, tapping a locked item twice, a reload mid count-down,
// and a mystery hat won by the random unlock.
#include <gtest/gtest.h>

#include "game/game_scene.h"
#include "shop/currency_manager.h"
#include "shop/item_category.h"
#include "shop/shop_manager.h"

namespace lifespan {
namespace {

// Drives the shop in the full game scene and breaks into its timed steps at chosen frames. The
// coins go into the store before load(), so the scene starts with enough for an unlock. The tests
// then act, step frames and check ownership, selection or layout. shop() looks up the current
// instance on each call, as a reload replaces the scene's objects.
class ShopFaultsTest : public testing::GameSceneTest {
 protected:
  void SetUp() override {
    GameSceneTest::SetUp();
    rt.store().setInt("TotalCoinKey", 5000);
    load();
    frames(2);
  }
  ShopManager& shop() { return *ShopManager::Instance(); }
  int owned() { return shop().UnlockedItems(); }
};

TEST_F(ShopFaultsTest, LeavingDuringTheCountDownWearsOnlyOwnedItems) {
  shop().OpenShop();
  int before = owned();
  shop().TryUnlockRandom();
  ASSERT_FALSE(shop().CanInteract()) << "the count-down runs";
  // Twenty frames end inside the count-down. Leaving then has to settle the paid unlock at once,
  // hence one more owned item and only owned ones worn.
  frames(20);
  shop().OnShopExitButton();
  frames(2);
  EXPECT_TRUE(shop().CanInteract());
  EXPECT_EQ(owned(), before + 1);
  for (auto category : {ShopCategoryItem::HAT, ShopCategoryItem::COLOR, ShopCategoryItem::ANIMATION}) {
    ShopItem* worn = shop().GetCurrentlySelectedItem(category);
    ASSERT_NE(worn, nullptr);
    EXPECT_TRUE(worn->IsUnlocked()) << enumName(category) << ": " << worn->UniqueID();
  }
  // 240 frames outlast a whole count-down, so a highlight step left running after the exit would
  // show up here as a locked item.
  frames(240);
  for (auto category : {ShopCategoryItem::HAT, ShopCategoryItem::COLOR, ShopCategoryItem::ANIMATION})
    EXPECT_TRUE(shop().GetCurrentlySelectedItem(category)->IsUnlocked()) << "nothing previewed after the exit";
}

TEST_F(ShopFaultsTest, AReloadDuringTheCountDownKeepsWhatTheCoinsBought) {
  int before = owned();
  int coins = rt.store().getInt("TotalCoinKey", 0);
  shop().TryUnlockRandom();
  frames(10);
  reload();
  frames(2);
  EXPECT_LT(rt.store().getInt("TotalCoinKey", 0), coins);
  EXPECT_EQ(ShopManager::Instance()->UnlockedItems(), before + 1);
}

TEST_F(ShopFaultsTest, TwoQuickTapsOnALockedItemLeaveItsButtonInPlace) {
  shop().OpenShop();
  GameObject* cap = rt.find("Canvas/Screen/Shop/List/Hats/Cap");
  ASSERT_NE(cap, nullptr);
  Vec3 rest = cap->transform().localPosition();
  ShopItem* item = cap->getComponent<ShopItem>();
  ASSERT_FALSE(item->IsUnlocked());
  item->Action();
  // Taps at frames 0, 6 and 9 fall inside one 0.3 s shake. A shake that took the displaced
  // position as its resting place would leave the button shifted.
  frames(6);
  item->Action();
  frames(3);
  item->Action();
  frames(40);
  EXPECT_EQ(cap->transform().localPosition(), rest);
}

TEST_F(ShopFaultsTest, AMysteryHatWonByTheRandomUnlockIsListed) {
  GameObject* antlers = rt.find("Canvas/Screen/Shop/List/Hats/Antlers");
  ASSERT_NE(antlers, nullptr);
  EXPECT_FALSE(antlers->activeSelf());
  antlers->getComponent<ShopItem>()->Unlock();
  EXPECT_TRUE(antlers->activeSelf());
  reload();
  frames(2);
  EXPECT_TRUE(rt.find("Canvas/Screen/Shop/List/Hats/Antlers")->activeSelf()) << "and after a reload";
}

}  // namespace
}  // namespace lifespan
