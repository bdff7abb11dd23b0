// The treasure room and the mystery gift in the real game scene: keys picked up by the
// bot, the entry screen, chests opened by taps on the 3D room, the gift's gauge and
// reveal, and the edge cases of the keys, the chests and the screens.
#include <gtest/gtest.h>

#include <cmath>

#include "game/game_scene.h"
#include "monetization/rewarded_buttons.h"
#include "mystery/mystery_item_pannel.h"
#include "mystery/mystery_manager.h"
#include "platform/core/log.h"
#include "platform/core/screen.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/ui/text.h"
#include "shop/currency_manager.h"
#include "shop/item_category.h"
#include "shop/shop_manager.h"
#include "treasure/tr_chest.h"
#include "treasure/tr_key_manager.h"
#include "treasure/tr_screens.h"

namespace lifespan {
namespace {

constexpr const char* kKeys = "CurrentTreasureKeyNumber";

class TreasureLoopTest : public testing::GameSceneTest {
 protected:
  TR_KeyManager& keys() { return *TR_KeyManager::Instance(); }
  // A missing object and one hidden by an inactive parent both give false, so a negative check
  // also passes on a mistyped path.
  bool active(const char* path) {
    GameObject* o = rt.find(path);
    return o && o->activeInHierarchy();
  }
  // Presses the object and runs one frame so the press is handled. The ASSERT leaves only this
  // helper: the calling test goes on after a missing path.
  void click(const char* path) {
    GameObject* o = rt.find(path);
    ASSERT_NE(o, nullptr) << path;
    rt.system<Input>().press(*o);
    frames(1);
  }
  // A tap where the view camera shows the point, as a finger would.
  void tapWorld(const Vec3& p) {
    Camera* cam = nullptr;
    for (Camera* c : rt.findObjectsOfType<Camera>())
      if (c->gameObject().compareTag("MainCamera")) cam = c;
    ASSERT_NE(cam, nullptr);
    Transform& t = cam->transform();
    // Projects the point by hand: its offset from the camera is split along the camera's axes,
    // then divided by depth and the half-angle tangent to give -1 to 1 across the view. The
    // horizontal part is also divided by the aspect ratio w / h, since the field of view is
    // vertical. A point straight ahead gives nx = ny = 0 and a tap at (w / 2, h / 2). The point
    // must be in front of the camera, so that z is above zero.
    Vec3 d = p - t.position();
    float z = glm::dot(d, t.forward());
    float tanHalf = std::tan(cam->fieldOfView * 0.5f * 3.14159265f / 180.0f);
    float w = float(Screen::width()), h = float(Screen::height());
    float nx = glm::dot(d, t.right()) / (z * tanHalf * w / h), ny = glm::dot(d, t.up()) / (z * tanHalf);
    rt.system<Input>().pressPointer({(nx + 1) * w / 2, (ny + 1) * h / 2});
    frames(1);
  }
  std::vector<TR_Chest*> chests() { return rt.findObjectsOfType<TR_Chest>(true); }
};

// Plays the whole loop in one run: levels until three keys are stored, the entry screen, a tap on
// each chest, then Home. The later checks depend on the state the earlier steps leave behind.
TEST_F(TreasureLoopTest, TheBotFillsTheKeysEntersTheRoomAndOpensEveryChest) {
  int levels = 0;
  // The limit of eight levels ends the loop if keys stop coming; the stricter bound of four is
  // checked after it.
  while (stored(kKeys, 0) < 3 && levels < 8) {
    LevelOutcome o = playLevel(rt, kDt);
    ASSERT_TRUE(o.won) << "level " << o.level;
    ++levels;
    // No reload once the third key is stored, because the success screen of that last level must
    // still be up for the click on Next.
    if (stored(kKeys, 0) < 3) reload();
  }
  ASSERT_EQ(stored(kKeys, 0), 3) << "the keys survive each level through the success screen";
  EXPECT_LE(levels, 4);
  // The success screen's Next: the keys are full, so the entry screen with its button.
  click("Canvas/Screen/LevelSuccess/NextButton");
  ASSERT_TRUE(active("Canvas/Screen/GoToChestRoom"));
  EXPECT_TRUE(active("Canvas/Screen/GoToChestRoom/Enter"));
  EXPECT_FALSE(active("Canvas/Screen/GoToChestRoom/NoThanks"));
  // Read before any chest is opened, as the base for the sum of the payouts.
  int coins = stored("TotalCoinKey", 0);
  click("Canvas/Screen/GoToChestRoom/Enter");
  frames(30);
  ASSERT_TRUE(active("TreasureRoom")) << "the room's scenery replaces the game's view";
  EXPECT_FALSE(active("CameraRig/Main Camera"));
  EXPECT_FALSE(active("Canvas/Screen/Title/RoadToRoom"));
  EXPECT_EQ(keys().CurrentKeyNumber(), 3);

  std::string hat;
  int paid = 0;
  for (TR_Chest* c : chests()) {
    // What the chest holds is noted before the tap, so the totals are compared with what it
    // promised and not with what it did.
    if (c->chestType() == ChestType::Skin) hat = c->skinToUnlock()->UniqueID();
    else paid += c->moneyAmount();
    // Aims a little above the chest's origin, at its body.
    tapWorld(c->transform().position() + Vec3(0, 0.3f, 0));
    frames(40);
    EXPECT_TRUE(c->HasBeenRecolted()) << c->gameObject().name();
  }
  ASSERT_FALSE(hat.empty()) << "one chest holds a locked hat";
  EXPECT_EQ(stored("TotalCoinKey", 0), coins + paid);
  // An owned item is stored as 1 under SHOP_ and its id.
  EXPECT_EQ(stored(("SHOP_" + hat).c_str(), 0), 1);
  // The default of -1 tells a stored zero from a count that was never written.
  EXPECT_EQ(stored(kKeys, -1), 0);
  EXPECT_TRUE(TR_ChestManager::Instance()->AllChestsAreUnlocked());
  EXPECT_TRUE(active("Canvas/Screen/TreasureRoom/Home"));
  EXPECT_FALSE(active("Canvas/Screen/TreasureRoom/MoreKeys"));
  EXPECT_TRUE(Log::contains(LogLevel::Error, "Collected Skin"));
  // Home reloads the scene: the next level, the room closed, the hat owned.
  click("Canvas/Screen/TreasureRoom/Home");
  // The click has already run one frame; this second one lets the reloaded scene settle before it
  // is looked at.
  frames(1);
  EXPECT_FALSE(active("TreasureRoom"));
  EXPECT_FALSE(active("Canvas/Screen/TreasureRoom"));
  EXPECT_EQ(keys().CurrentKeyNumber(), 0);
}

// The gauge shows the level number's remainder by five, 20 percent a step. Five levels in a row
// hold exactly one multiple of five, so the gauge fills once wherever the count starts.
TEST_F(TreasureLoopTest, FiveLevelsFillTheGaugeAndTheGiftIsRevealedWornAndListed) {
  std::string firstName;
  for (int level = 1; level <= 5; ++level) {
    LevelOutcome o = playLevel(rt, kDt);
    ASSERT_TRUE(o.won);
    // Both the stored count and the manager's own are brought to zero. With full keys, Next would
    // lead to the chest room's entry screen and the mystery screen would not show.
    rt.store().setInt(kKeys, 0);  // the room is the other test's
    keys().AddKey(-keys().CurrentKeyNumber());
    click("Canvas/Screen/LevelSuccess/NextButton");
    ASSERT_TRUE(active("Canvas/Screen/Mystery")) << "level " << level;
    MysteryManager& m = *MysteryManager::Instance();
    EXPECT_EQ(m.currentLevel, o.level + 2) << "read after the level number advanced";
    // A second and a half, enough for the gauge and the buttons to finish moving.
    frames(90);
    auto* panel = rt.find("Canvas/Screen/Mystery")->getComponent<MysteryItemPannel>();
    // A remainder of zero means a full gauge, not an empty one: level 5 gives 100, level 6 gives
    // 20 and level 8 gives 60.
    float expected = m.currentLevel % 5 == 0 ? 100.0f : float(m.currentLevel % 5) * 20.0f;
    EXPECT_FLOAT_EQ(panel->MysteryFillingImage()->fillAmount, expected / 100) << "level " << level;
    bool full = expected >= 100;
    // The two buttons take turns by scale: a full gauge shows Unlock and hides Continue, any other
    // fill does the reverse.
    EXPECT_NEAR(panel->UnlockMysteryUnlockableButton()->transform().localScale().x, full ? 1 : 0, 1e-3);
    EXPECT_NEAR(panel->ContinueButton()->transform().localScale().x, full ? 0 : 1, 1e-3);
    if (full && firstName.empty()) {
      ShopItem_Spawnable* first = m.giftToGive();
      ASSERT_NE(first, nullptr);
      EXPECT_FALSE(first->gameObject().activeSelf()) << "a locked mystery hat is not listed";
      // The rewarded ad's reward.
      rt.find("Canvas/Screen/Mystery/Unlock")->getComponent<RB_UnlockDance>()->CollectReward();
      // The stored index counts from zero, so the first gift is 0.
      EXPECT_EQ(stored("LastGiftIndex"), 0);
      // Forty frames are 0.67 s, just short of the reveal's end; the ten after them bring it to
      // 0.83 s.
      frames(40);
      EXPECT_FALSE(first->IsUnlocked()) << "given at the end of the reveal, 0.7 s in";
      frames(10);
      EXPECT_TRUE(first->IsUnlocked());
      EXPECT_TRUE(first->gameObject().activeSelf());
      // The gift is also put on: it is the selected hat, and its id is in the selection file HAT.
      EXPECT_EQ(ShopManager::Instance()->GetCurrentlySelectedItem(ShopCategoryItem::HAT), first);
      EXPECT_NE(rt.files().readAll("HAT").value_or("").find(first->UniqueID()), std::string::npos);
      EXPECT_EQ(rt.find("CameraRig/Main Camera/GiftStand/Holder")->transform().childCount(), 1);
      frames(30);
      // Continue comes back after the reveal, and the click below the block needs it.
      EXPECT_NEAR(panel->ContinueButton()->transform().localScale().x, 1, 1e-3);
      firstName = first->UniqueID();
    }
    click("Canvas/Screen/Mystery/Continue");
    frames(1);
  }
  ASSERT_FALSE(firstName.empty()) << "five levels fill the gauge once";
  // The next gift is the next mystery item in shop order.
  MysteryManager& m = *MysteryManager::Instance();
  // Moves the index one past the last gift by hand, so giftToGive can be asked for the next one
  // without filling the gauge again.
  m.currentMysteryGiftIndex = stored("LastGiftIndex") + 1;
  ShopItem_Spawnable* next = m.giftToGive();
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next->UniqueID(), firstName);
}

TEST_F(TreasureLoopTest, KeyCountEdgeCases) {
  frames(1);
  // With 1 key held, adding 3 would make 4, so the count stops at 3 and the event fires once. With
  // 3 held, adding 1 changes nothing, fires no event and logs an error.
  struct Case {
    const char* name;
    int start, add;
    int expect;
    bool event;
  } cases[] = {{"capped at the maximum", 1, 3, 3, true},
               {"refused at the maximum", 3, 1, 3, false},
               {"one at a time", 0, 1, 1, true}};
  // Spends the held keys and then deletes the stored count, so each case starts with nothing held
  // and nothing stored. The loop ends only because each UseKey lowers the count.
  auto zero = [&] {
    while (keys().CurrentKeyNumber() > 0) keys().UseKey();
    rt.store().deleteKey(kKeys);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zero();
    keys().AddKey(c.start);
    int events = 0;
    // Subscribed after the starting keys are in, and the log is cleared as well, so only the
    // AddKey under test is counted.
    Connection sub = TR_KeyManager::OnKeyUsedEvent().subscribe([&] { ++events; });
    Log::clear();
    keys().AddKey(c.add);
    EXPECT_EQ(keys().CurrentKeyNumber(), c.expect);
    EXPECT_EQ(events, c.event ? 1 : 0);
    EXPECT_EQ(Log::contains(LogLevel::Error, "Can't add more key : current key number would be higher than max key number"),
              !c.event);
  }
  zero();
  Log::clear();
  keys().UseKey();
  EXPECT_TRUE(Log::contains(LogLevel::Error, "Can't use any key : current key number = 0"));
  EXPECT_EQ(stored(kKeys, -1), -1) << "nothing stored on a refusal";
  // A key picked up and the scene reloaded before anything stores it is lost; the
  // success screen stores it.
  keys().AddKey(1);
  reload();
  frames(1);
  EXPECT_EQ(keys().CurrentKeyNumber(), 0);
}

TEST_F(TreasureLoopTest, ChestsPayOnceAndOnlyWhileAKeyIsHeld) {
  // The reload makes the manager read the stored key. Opening the room then leaves three held, and
  // two uses bring that down to the single key this test needs.
  rt.store().setInt(kKeys, 1);
  reload();
  frames(2);
  keys().OpenChestRoom();
  frames(2);
  EXPECT_EQ(keys().CurrentKeyNumber(), 3);
  keys().UseKey();
  keys().UseKey();
  std::vector<TR_Chest*> all = chests();
  ASSERT_EQ(all.size(), 3u);
  int skins = 0;
  // Each comparison adds 0 or 1, which counts the skin chests.
  for (TR_Chest* c : all) skins += c->chestType() == ChestType::Skin;
  EXPECT_EQ(skins, 1);
  // One key, two chests tapped at once: only the first to reach its payout pays.
  int coins = CurrencyManager::Instance()->totalCurrency;
  // Both actions start before a frame runs, while the one key is still held, so both chests are on
  // their way to a payout together.
  all[0]->Action();
  all[1]->Action();
  frames(30);
  // Unequal flags mean exactly one was collected; which of the two is left open.
  EXPECT_NE(all[0]->HasBeenRecolted(), all[1]->HasBeenRecolted());
  EXPECT_EQ(keys().CurrentKeyNumber(), 0);
  // The more-keys button shows too, then hides itself: no rewarded ad is ready here.
  EXPECT_TRUE(active("Canvas/Screen/TreasureRoom/NoThanks")) << "no key left, chests still closed";
  EXPECT_FALSE(active("Canvas/Screen/TreasureRoom/KeysLeft"));
  // More keys from the rewarded button; a collected chest then pays nothing.
  rt.find("Canvas/Screen/TreasureRoom/MoreKeys")->getComponent<TR_MoreKeysRewardedButton>()->CollectReward();
  EXPECT_EQ(keys().CurrentKeyNumber(), 3);
  // From here on only the chest that did pay is of interest.
  TR_Chest* paid = all[0]->HasBeenRecolted() ? all[0] : all[1];
  int after = CurrencyManager::Instance()->totalCurrency;
  // The first payout may have logged a Collected line, which would spoil the check below.
  Log::clear();
  paid->Action();
  frames(30);
  EXPECT_EQ(CurrencyManager::Instance()->totalCurrency, after);
  EXPECT_EQ(keys().CurrentKeyNumber(), 3);
  EXPECT_FALSE(Log::contains(LogLevel::Error, "Collected"));
  // Equal is allowed, because the chest that paid may be the one with the hat, which adds no
  // coins.
  EXPECT_GE(after, coins);
}

// With no locked hat left, a chest that would hold one must fall back to money.
TEST_F(TreasureLoopTest, WithEveryHatOwnedTheRoomIsAllMoneyChests) {
  frames(1);
  // Ownership is written to the store first and the scene reloaded after, since the chests get
  // their contents as the scene starts.
  for (const Ref<ShopItem>& i : ShopManager::Instance()->AvailableItems()) rt.store().setInt("SHOP_" + i->UniqueID(), 1);
  Log::clear();
  reload();
  frames(2);
  for (TR_Chest* c : chests()) EXPECT_EQ(c->chestType(), ChestType::Money) << c->gameObject().name();
  EXPECT_TRUE(Log::contains(LogLevel::Error, "NO MORE SKINS TO UNLOCK IN CATEGORY HAT"));
  // With no hat to show, the best reward's stand stays empty.
  EXPECT_EQ(rt.find("TreasureRoom/BestReward")->transform().childCount(), 0);
}

TEST_F(TreasureLoopTest, RoadAndCounterFollowTheKeys) {
  frames(2);
  auto* road = rt.find("Canvas/Screen/Title/RoadToRoom")->getComponent<TR_RoadToChestRoomOverlay>();
  // One step and one trophy light per key, and the final step only at three: 2 keys light indexes
  // 0 and 1 and leave 2 and the end dark.
  struct Case {
    int keys;
    int lit;
    bool end;
  } cases[] = {{0, 0, false}, {2, 2, false}, {3, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    road->UpdateDisplay(c.keys);
    for (int i = 0; i < 3; ++i) {
      // Compares two truths, so a step lit too early fails as well as one left dark.
      EXPECT_EQ(road->_roadStepsFill[size_t(i)]->color == road->_roadStepEnabledColor, i < c.lit);
      EXPECT_EQ(road->_trophysEnabled[size_t(i)]->enabled(), i < c.lit);
    }
    EXPECT_EQ(road->_finalStepFill->color == road->_roadStepEnabledColor, c.end);
  }
  // No frame has run since the last UpdateDisplay, so this is the size the pop starts from.
  EXPECT_FLOAT_EQ(road->_trophysEnabled[2]->transform().localScale().x, 3) << "the newest trophy pops";
  ShopManager::Instance()->OpenShop();
  EXPECT_FALSE(active("Canvas/Screen/Title/RoadToRoom"));
  ShopManager::Instance()->OnShopExitButton();
  // Looks at the object's own flag, which leaves the state of its parents out of the check.
  EXPECT_TRUE(rt.find("Canvas/Screen/Title/RoadToRoom")->activeSelf());
  // The counter sits under the gameplay screen, which is switched on by hand as no level is being
  // played.
  rt.find("Canvas/Screen/Gameplay")->setActive(true);
  keys().AddKey(1);
  auto* counter = rt.find("Canvas/Screen/Gameplay/Keys")->getComponent<TR_GameplayKeyDisplayer>();
  EXPECT_EQ(counter->_currentKeyRecoltedText->text, "1 / 3");
  // A held key's icon is white and a missing one grey: with one key, icon 0 is white and icon 1 is
  // grey.
  EXPECT_EQ(counter->_keyIcons[0]->color, (Color{1, 1, 1, 1}));
  EXPECT_EQ(counter->_keyIcons[1]->color, (Color{0.5f, 0.5f, 0.5f, 1}));
}

}  // namespace
}  // namespace lifespan
