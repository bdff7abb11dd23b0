/*
 * Tests the shop on a small fixture scene, from coins and ownership to the character that wears
 * the selection. Coins and ownership live in the integer store and selections in one text file per
 * category; both outlast a scene load, so a test seeds them before open(), or changes them and
 * calls reopen() to see what comes back. The tests mostly call the components directly, step
 * frames and then read the scene objects, store, files, log or recorded haptics. Sixty frames make
 * one second, so frame counts stand for times.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/event_log.h"
#include "platform/core/key_value_store.h"
#include "platform/core/registry.h"
#include "platform/fx/animator.h"
#include "platform/graphics/material.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/haptics/haptics.h"
#include "platform/store/text_files.h"
#include "platform/tween/tween.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/text.h"
#include "shop/currency_manager.h"
#include "shop/shop_controls.h"
#include "shop/shop_manager.h"
#include "shop/shop_preview.h"
#include "support/runtime_test.h"

namespace lifespan {
namespace {

// Turns 0-255 channels into the 0-1 range with full alpha: 204 becomes 0.8 and 128 about 0.502.
Color rgb(int r, int g, int b) { return {float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, 1}; }

// The fixture's shop: hats NoHat (default), Cap, Crown and the mystery Halo; colours
// White (default) and Red; dances Wave (default) and Spin; prices 100/200/300/500;
// a starting balance of 50.
class ShopTest : public testing::RuntimeTest {
 protected:
  // The event log is shared by the whole process. Taking it here drops what earlier tests left,
  // which designEvents() would otherwise report.
  ShopTest() : haptics(rt.system<Haptics>().emplaceBackend<RecordingHaptics>()) { EventLog::take(); }
  // Loads the shop scene and runs its first frame (every start).
  void open() {
    auto r = loadSceneFromFile(rt, testing::fixture("shop/shop.json"));
    ASSERT_TRUE(r.ok) << r.error;
    frames(1);
    // Drops whatever start-up played, so that played() holds only what the test itself sets off.
    haptics.clear();
  }
  // Loads the scene again through the scene list while the store and files stay as they are.
  // loadScene() only queues the load and flushPendingLoad() carries it out. Pointers and
  // references taken from the scene before this call must be looked up again. It also serves as
  // the first load of a test.
  void reopen() {
    rt.setSceneList({{"Shop", testing::fixture("shop/shop.json")}});
    ASSERT_TRUE(rt.loadScene(0));
    rt.flushPendingLoad();
    frames(1);
    haptics.clear();
  }
  ShopManager& shop() { return *ShopManager::Instance(); }
  CurrencyManager& coins() { return *CurrencyManager::Instance(); }
  // Paths are relative to the list: "Hats/Cap" finds Screen/List/Hats/Cap.
  template <class T = ShopItem>
  T& item(const std::string& path) {
    GameObject* o = rt.find("Screen/List/" + path);
    EXPECT_NE(o, nullptr) << path;
    return *o->getComponent<T>();
  }
  ItemCategory& category(const char* name) { return *rt.find(std::string("Screen/List/") + name)->getComponent<ItemCategory>(); }
  std::string file(const char* name) { return rt.files().readAll(name).value_or("<none>"); }
  // Compares whole lines, so a test must give the full text of the message.
  bool logged(const std::string& text) {
    for (const LogLine& l : Log::lines())
      if (l.text == text) return true;
    return false;
  }
  // Reading takes the events out of the log, so a second call returns only those sent since the
  // first.
  std::vector<std::string> designEvents() {
    std::vector<std::string> out;
    for (auto& e : EventLog::take())
      if (e.value("type", "") == "design") out.push_back(e.value("id", ""));
    return out;
  }
  // A destroyed hat can still hang under the head until its frame ends, so destroyed children are
  // skipped. Null means a bare head.
  GameObject* hatOnHead() {
    Transform& head = rt.find("Character/Head")->transform();
    GameObject* live = nullptr;
    int count = 0;
    for (int i = 0; i < head.childCount(); ++i)
      if (!head.child(i)->gameObject().destroyed()) {
        live = &head.child(i)->gameObject();
        ++count;
      }
    EXPECT_LE(count, 1) << "one hat at most";
    return live;
  }
  Color bodyColour() { return rt.find("Character/Body")->getComponent<MeshRenderer>()->material->color; }
  // Writes the ownership key directly, without Unlock() and its event. For "Hats/Cap" the last
  // slash is at 4, so the name starts at 5 and the key is SHOP_Cap.
  void own(const std::string& path) { rt.store().setInt("SHOP_" + path.substr(path.rfind('/') + 1), 1); }

  RecordingHaptics& haptics;
};

TEST_F(ShopTest, CoinsStartFromTheSceneValueAndPersistEveryChange) {
  open();
  EXPECT_EQ(coins().totalCurrency, 50);
  EXPECT_EQ(rt.find("Coins/Label")->getComponent<Text>()->text, "50");
  EXPECT_EQ(rt.store().getInt(CurrencyManager::CurrencyAmountKey, -1), -1) << "nothing stored before a change";

  // 50 + 50 makes exactly the 100 that is removed next, the smallest balance that can pay it.
  coins().AddCurrency(50);
  EXPECT_TRUE(coins().RemoveCurrency(100)) << "a balance equal to the amount is enough";
  EXPECT_EQ(coins().totalCurrency, 0);
  coins().AddCurrency(100);
  // 101 against 100: a refused payment must leave the balance untouched, not drain it to zero.
  EXPECT_FALSE(coins().RemoveCurrency(101));
  EXPECT_EQ(coins().totalCurrency, 100);
  EXPECT_EQ(rt.store().getInt(CurrencyManager::CurrencyAmountKey, -1), 100);

  coins().AddCurrency(50);
  reopen();
  EXPECT_EQ(coins().totalCurrency, 150);
  EXPECT_EQ(rt.find("Coins/Label")->getComponent<Text>()->text, "150");

  // Without a label the balance still changes and is stored.
  coins().currencyAmountText = nullptr;
  // 150 is in hand, so this sum passes the 32-bit range.
  coins().AddCurrency(INT32_MAX);
  EXPECT_EQ(coins().totalCurrency, INT32_MAX) << "saturates instead of wrapping negative";
  EXPECT_EQ(rt.store().getInt(CurrencyManager::CurrencyAmountKey, -1), INT32_MAX);
}

TEST_F(ShopTest, OwnershipComesFromTheStoredKeyOrTheDefaultFlag) {
  // The default item gets a stored 0, which its default flag must outweigh. Cap gets a 2, and
  // Crown the 1 that counts as owned.
  rt.store().setInt("SHOP_NoHat", 0);
  rt.store().setInt("SHOP_Cap", 2);
  rt.store().setInt("SHOP_Crown", 1);
  open();
  EXPECT_TRUE(item("Hats/NoHat").IsUnlocked());
  EXPECT_FALSE(rt.find("Screen/List/Hats/NoHat/Lock")->activeSelf());
  EXPECT_FALSE(item("Hats/Cap").IsUnlocked()) << "only exactly 1 unlocks";
  EXPECT_TRUE(rt.find("Screen/List/Hats/Cap/Lock")->activeSelf());
  EXPECT_TRUE(item("Hats/Crown").IsUnlocked());

  // Unlocking an owned item again must change neither its state nor its stored 1.
  item("Hats/Crown").Unlock();
  EXPECT_TRUE(item("Hats/Crown").IsUnlocked());
  EXPECT_EQ(rt.store().getInt("SHOP_Crown", 0), 1);
}

TEST_F(ShopTest, SpawnableItemsShowTheirPreviewAndMysteryHatsStayOutOfTheListUntilOwned) {
  open();
  // NoHat has nothing to spawn: it logs this line and shows its None child instead of a preview.
  EXPECT_TRUE(logged("Object to spawn is not set, it's ok if it's the no skin item"));
  EXPECT_TRUE(rt.find("Screen/List/Hats/NoHat/None")->activeSelf());
  Transform& preview = rt.find("Screen/List/Hats/Cap/Preview")->transform();
  ASSERT_EQ(preview.childCount(), 1);
  EXPECT_EQ(preview.child(0)->gameObject().layer(), 5) << "the UI layer";
  EXPECT_FALSE(rt.find("Screen/List/Hats/Halo")->activeSelf());

  // The key is written behind the item's back, so only a fresh load can bring the hat into the
  // list.
  own("Hats/Halo");
  reopen();
  EXPECT_TRUE(rt.find("Screen/List/Hats/Halo")->activeSelf()) << "an owned mystery hat can be picked again";
}

TEST_F(ShopTest, TappingALockedItemShakesPreviewsAndStoresNothing) {
  open();
  ScrollRect* list = rt.find("Screen/List")->getComponent<ScrollRect>();
  // Kept to compare with the file after the tap, as a preview must not reach it.
  const std::string colours = file("COLOR");
  item("Colours/Red").Action();
  EXPECT_FALSE(list->enabled()) << "the list stays still during the shake";
  ASSERT_EQ(haptics.played().size(), 1u);
  EXPECT_EQ(haptics.played()[0].kind, HapticKind::LightImpact);
  EXPECT_EQ(item("Colours/Red").ButtonBackground->color, Color(0, 1, 0, 1));
  EXPECT_EQ(item("Colours/White").ButtonBackground->color, Color(1, 1, 1, 1)) << "the others deselected";
  EXPECT_EQ(bodyColour(), Color(1, 0, 0, 1)) << "previewed on the character";
  frames(17);  // 0.28 s
  EXPECT_FALSE(list->enabled());
  // 19 frames are 0.317 s, so the two checks close in on the 0.3 s from both sides.
  frames(2);
  EXPECT_TRUE(list->enabled()) << "scrolls again once the 0.3 s shake ends";
  EXPECT_EQ(file("COLOR"), colours) << "a locked item is never saved";
  EXPECT_EQ(rt.store().getInt("SHOP_Red", 0), 0);

  // Leaving the shop puts the owned selection back.
  shop().OnShopExitButton();
  EXPECT_EQ(bodyColour(), Color(1, 1, 1, 1));
  EXPECT_EQ(category("Colours").CurrentlySelectedItem(), &item("Colours/White"));
}

TEST_F(ShopTest, AFirstRunSavesEachDefaultInItsCategoryFile) {
  open();
  for (const char* name : {"HAT", "COLOR", "ANIMATION"})
    EXPECT_TRUE(rt.files().exists(name)) << name;
  // Each page writes the whole dictionary as it stands when its default is saved.
  EXPECT_EQ(file("HAT"),
            R"({"ShopCategoryItem":2,"SavedItemID":"AnimationKey"}{"ShopCategoryItem":1,"SavedItemID":"NoHat"})"
            R"({"ShopCategoryItem":3,"SavedItemID":"ColorKey"})");
  // The ANIMATION file already names NoHat and White, so its page saved last, while the HAT file
  // still holds the starting ids of the other two. The text is compared byte for byte, so the
  // record order 2, 1, 3 counts as well.
  EXPECT_EQ(file("ANIMATION"),
            R"({"ShopCategoryItem":2,"SavedItemID":"Wave"}{"ShopCategoryItem":1,"SavedItemID":"NoHat"})"
            R"({"ShopCategoryItem":3,"SavedItemID":"White"})");
  EXPECT_EQ(category("Hats").CurrentlySelectedItem(), &item("Hats/NoHat"));
  EXPECT_FALSE(rt.find("Screen/List/Colours")->activeSelf()) << "only the first tab's page shows";
  EXPECT_TRUE(rt.find("Screen/List/Hats")->activeSelf());
}

TEST_F(ShopTest, TheSavedSelectionComesBackAndAStaleOneFallsBackToTheDefault) {
  // Crown has to be owned before the load, because a saved id that is still locked is not
  // equipped.
  own("Hats/Crown");
  // The second record belongs to category 3, colours, so the hats page must pass over it and take
  // Crown.
  ASSERT_TRUE(rt.files().writeAtomic("HAT", R"({"ShopCategoryItem":1,"SavedItemID":"Crown"}{"ShopCategoryItem":3,"SavedItemID":"Cap"})"));
  ASSERT_TRUE(rt.files().writeAtomic("COLOR", R"({"ShopCategoryItem":3,"SavedItemID":"Purple"})"));
  open();
  EXPECT_EQ(category("Hats").CurrentlySelectedItem(), &item("Hats/Crown"));
  ASSERT_NE(hatOnHead(), nullptr);
  EXPECT_EQ(hatOnHead()->name(), "Crown");
  EXPECT_TRUE(logged("HAT SAVED ITEM ID : Crown"));
  EXPECT_EQ(category("Colours").CurrentlySelectedItem(), &item("Colours/White")) << "an unknown id falls back";

  // Read alone, a stale id changes nothing and announces nothing.
  int updates = 0;
  Connection c = ShopManager::OnShopUpdateEvent().subscribe([&] { ++updates; });
  ASSERT_TRUE(rt.files().writeAtomic("COLOR", R"({"ShopCategoryItem":3,"SavedItemID":"Purple"})"));  // Init saved White over it
  // The file names Purple, which no item on the page carries, so the call must return with White
  // still selected and no update sent.
  category("Colours").SelectAlreadyEquippedItem();
  EXPECT_EQ(updates, 0);
  EXPECT_EQ(category("Colours").CurrentlySelectedItem(), &item("Colours/White"));

  category("Colours").DeletePrefs();
  EXPECT_TRUE(logged("Prefs of the shop category COLOR deleted successfully"));
  Log::clear();
  // The first call removed the file, so this one takes the other branch and only logs.
  category("Colours").DeletePrefs();
  EXPECT_TRUE(logged("There was no prefs saved for shop category : COLOR"));
}

// Files the game did not write: many records, a huge file, a locked item named.
TEST_F(ShopTest, AHandMadeSelectionFileFallsBackToTheDefaultItem) {
  own("Hats/Crown");
  struct Case {
    const char* name;
    std::string text;
    const char* selected;
  };
  std::string many;
  // Each record is 42 bytes, so a thousand come to 42,000 and stay below the 64 KiB limit. The
  // file is therefore read, and what counts is how its records are handled.
  for (int i = 0; i < 1000; ++i) many += R"({"ShopCategoryItem":1,"SavedItemID":"Cap"})";
  // The oversized case starts with a valid record for the owned Crown and is padded with 70,000
  // spaces, so only its size can be the reason for falling back to NoHat.
  const Case cases[] = {
      {"the first record of the category wins",
       R"({"ShopCategoryItem":1,"SavedItemID":"Crown"}{"ShopCategoryItem":1,"SavedItemID":"NoHat"})", "Crown"},
      {"a locked item is not equipped", R"({"ShopCategoryItem":1,"SavedItemID":"Cap"})", "NoHat"},
      {"a file over 64 KiB is not read", R"({"ShopCategoryItem":1,"SavedItemID":"Crown"})" + std::string(70000, ' '),
       "NoHat"},
      {"many records are not each handled", R"({"ShopCategoryItem":1,"SavedItemID":"Crown"})" + many, "Crown"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(rt.files().writeAtomic("HAT", c.text));
    Log::clear();
    reopen();
    EXPECT_EQ(category("Hats").CurrentlySelectedItem()->UniqueID(), c.selected) << c.name;
    // rfind() with position 0 is a prefix test. A file that is not read may log no such line, so
    // the bound is at most one.
    size_t idLines = 0;
    for (const LogLine& l : Log::lines()) idLines += l.text.rfind("HAT SAVED ITEM ID", 0) == 0;
    EXPECT_LE(idLines, 1u) << c.name;
    // Three short records come to some 140 bytes, far below the hand-made files, so the bound
    // shows that the file was rewritten.
    EXPECT_LE(file("HAT").size(), 200u) << c.name << ": the default is saved over the file";
  }
}

TEST_F(ShopTest, ThePriceFollowsTheOwnedCount) {
  // Three defaults are owned from the start.
  const std::pair<std::vector<const char*>, int> cases[] = {
      {{}, 300}, {{"Hats/Cap"}, 500}, {{"Hats/Cap", "Hats/Crown", "Hats/Halo", "Colours/Red", "Dances/Spin"}, 500}};
  // The owned count picks the rung: 3 owned give the third price, 300; 4 give the fourth, 500; all
  // 8 run past the end and stay at 500.
  for (const auto& [owned, price] : cases) {
    // Clears the ownership left by the previous case, which would otherwise raise the count.
    for (const auto& [key, value] : rt.store().all()) rt.store().deleteKey(key);
    for (const char* o : owned) own(o);
    reopen();
    EXPECT_EQ(shop().CurrentUnlockPrice(), price) << owned.size();
  }
  // All eight items are still owned from the last case, so both shorter ladders are overrun.
  shop()._unlockPrice = {100, 200};
  EXPECT_EQ(shop().CurrentUnlockPrice(), 200) << "past the ladder the last price repeats";
  shop()._unlockPrice = {100};
  EXPECT_EQ(shop().CurrentUnlockPrice(), 100);
}

TEST_F(ShopTest, ARandomUnlockCountsDownOverTheLockedItemsAndUnlocksOne) {
  open();
  coins().AddCurrency(250);  // 300, the price
  std::vector<ShopItem*> unlocked;
  Connection c = ShopManager::OnItemUnlocked().subscribe([&](ShopItem* i) { unlocked.push_back(i); });
  // The price leaves the balance at once, before a winner is unlocked, and the shop refuses
  // interaction until the count-down ends.
  shop().TryUnlockRandom();
  EXPECT_EQ(coins().totalCurrency, 0);
  EXPECT_FALSE(shop().CanInteract());
  shop().TryUnlockRandom();  // ignored while animating
  frames(60);
  EXPECT_GT(haptics.played().size(), 3u) << "each highlight step selects a candidate";
  // 190 frames in all outlast the count-down, and the unlock event arrives only at its end.
  frames(130);
  ASSERT_EQ(unlocked.size(), 1u);
  EXPECT_TRUE(shop().CanInteract());
  EXPECT_TRUE(unlocked[0]->IsUnlocked());
  // The three defaults and the winner. The second tap must not have added a fifth.
  EXPECT_EQ(shop().UnlockedItems(), 4);
  EXPECT_EQ(coins().totalCurrency, 0) << "the second tap took nothing";
  // The winner is worn and saved in its page's file.
  const std::string id = unlocked[0]->UniqueID();
  // The draw is random, so the page is taken from the winner itself and the checks hold whatever
  // was drawn.
  ItemCategory* page = unlocked[0]->_parentCategory.get();
  EXPECT_EQ(page->CurrentlySelectedItem(), unlocked[0]);
  // The closing quote is part of the search, so an id that merely begins with the winner's cannot
  // match.
  EXPECT_NE(file(enumName(page->ShopItemCategory()).c_str()).find("\"SavedItemID\":\"" + id + "\""), std::string::npos);
}

TEST_F(ShopTest, TheRandomUnlockEdges) {
  open();
  // One coin short: nothing happens.
  coins().AddCurrency(249);
  Log::clear();
  shop().TryUnlockRandom();
  EXPECT_EQ(coins().totalCurrency, 299);
  EXPECT_TRUE(shop().CanInteract());

  // One locked item left: unlocked at once, no animation.
  for (const char* o : {"Hats/Cap", "Hats/Crown", "Hats/Halo", "Colours/Red"}) own(o);
  std::vector<ShopItem*> unlocked;
  Connection c = ShopManager::OnItemUnlocked().subscribe([&](ShopItem* i) { unlocked.push_back(i); });
  // This call skips the payment, so the 299 coins stay for the sum below.
  shop().UnlockRandomItem();
  ASSERT_EQ(unlocked.size(), 1u);
  EXPECT_EQ(unlocked[0], &item("Dances/Spin"));
  EXPECT_TRUE(shop().CanInteract());

  // Everything owned: the price is taken and the design event sent.
  coins().AddCurrency(1000);
  shop().TryUnlockRandom();
  // 299 + 1000 - 500 = 799, with 500 being the last price of the ladder.
  EXPECT_EQ(coins().totalCurrency, 799);
  EXPECT_EQ(designEvents(), std::vector<std::string>{"ALL ITEMS ARE UNLOCKED"});
  EXPECT_TRUE(logged("No more items to unlock ! Aborting."));
}

TEST_F(ShopTest, PerCategoryUnlocksDrawFromTheShownPageOnly) {
  own("Hats/Cap");
  own("Hats/Crown");
  own("Hats/Halo");
  open();
  shop()._unlockRandomPerCategories = true;
  shop().UnlockRandomItem();  // the hats page shows, and it is all owned
  EXPECT_TRUE(logged("NO MORE ITEMS TO UNLOCK IN THIS SECTION"));
  EXPECT_TRUE(shop().CanInteract());
  // The tab click changes the shown page, and with it the set the next unlock draws from.
  rt.find("Screen/Tab_COLOR")->getComponent<ShopTab>()->OnTabClicked();
  shop().UnlockRandomItem();
  // Red is the last locked item of its page, so it is unlocked within the call and no frames are
  // needed.
  EXPECT_TRUE(item("Colours/Red").IsUnlocked()) << "the only locked colour";
  EXPECT_FALSE(item("Dances/Spin").IsUnlocked());
}

TEST_F(ShopTest, TheTreasureAndMysteryQueries) {
  open();
  std::vector<ShopItem_Spawnable*> mystery = shop().NotUnlockedMysteryItem();
  ASSERT_EQ(mystery.size(), 1u);
  EXPECT_EQ(mystery[0]->UniqueID(), "Halo");
  ShopItem* best = shop().GetRandomItemNotUnlocked(ShopCategoryItem::HAT);
  ASSERT_NE(best, nullptr);
  EXPECT_FALSE(best->IsUnlocked()) << "nothing is unlocked by asking";

  for (const char* o : {"Hats/Cap", "Hats/Crown", "Hats/Halo"}) own(o);
  // Both queries look at ownership afresh, so owning the hats empties the list and turns the
  // answer for the category into null.
  EXPECT_TRUE(shop().NotUnlockedMysteryItem().empty());
  EXPECT_EQ(shop().GetRandomItemNotUnlocked(ShopCategoryItem::HAT), nullptr);
  EXPECT_TRUE(logged("NO MORE SKINS TO UNLOCK IN CATEGORY HAT"));
}

TEST_F(ShopTest, TabsTintAndSwitchPages) {
  open();
  Image* hats = rt.find("Screen/Tab_HAT")->getComponent<Image>();
  Image* colours = rt.find("Screen/Tab_COLOR")->getComponent<Image>();
  EXPECT_EQ(hats->color, rgb(255, 204, 0));
  rt.find("Screen/Tab_COLOR")->getComponent<ShopTab>()->OnTabClicked();
  EXPECT_EQ(hats->color, rgb(128, 128, 128));
  EXPECT_EQ(colours->color, rgb(255, 204, 0));
  EXPECT_FALSE(rt.find("Screen/List/Hats")->activeSelf());
  EXPECT_TRUE(rt.find("Screen/List/Colours")->activeSelf());
  EXPECT_EQ(shop().CurrentCategorySelected(), &category("Colours"));
}

TEST_F(ShopTest, TheCharacterWearsTheSelection) {
  open();
  EXPECT_EQ(hatOnHead(), nullptr) << "the no-hat item";
  item("Hats/Cap").Select();
  // The first hat is replaced before its frame has ended. After the frame only Crown may be left
  // on the head.
  item("Hats/Crown").Select();  // two refreshes in one frame
  frames(1);
  ASSERT_NE(hatOnHead(), nullptr);
  EXPECT_EQ(hatOnHead()->name(), "Crown");

  Log::clear();
  item("Hats/NoHat").Select();
  frames(1);
  EXPECT_EQ(hatOnHead(), nullptr);
  EXPECT_TRUE(logged("OBJECT TO SPAWN IS NOT SET, IT IS ONLY OK IF YOU WANT TO SET THE SKIN TO NO SKIN"));

  Animator* animator = rt.find("Character")->getComponent<Animator>();
  // Start-up has already called the animator, so the count is compared with this earlier value.
  const int64_t before = animator->callCount();
  item("Dances/Wave").Select();
  item("Dances/Wave").Select();
  EXPECT_GE(animator->callCount() - before, 2);
  int waves = 0;
  for (const AnimatorCall& call : animator->history()) waves += call.kind == AnimatorCallKind::SetTrigger && call.name == "Wave";
  EXPECT_GE(waves, 2) << "the dance fires again on every refresh";

  // Only this character's body changes colour.
  item("Colours/Red").Select();
  EXPECT_EQ(bodyColour(), Color(1, 0, 0, 1));
  // The scene's Skin material must stay white. Colouring it instead of the character's own would
  // recolour everything that uses it.
  EXPECT_EQ(rt.find("Materials/Skin")->getComponent<Material>()->color, Color(1, 1, 1, 1));

  SpawnableDisplayer* head = rt.find("Character/Head")->getComponent<SpawnableDisplayer>();
  // A colour has no object to spawn, so the displayer must answer this category with a log line
  // that names its object.
  head->_displayCategory = ShopCategoryItem::COLOR;
  head->UpdateDisplay();
  EXPECT_TRUE(logged("Display Category is invalid on the Spawnable Displayer Head"));
}

TEST_F(ShopTest, TheUnlockButtonAndTheCounterFollowTheShop) {
  open();
  Button* button = rt.find("Screen/Unlock")->getComponent<Button>();
  Text* price = rt.find("Screen/Unlock/Price")->getComponent<Text>();
  Text* counter = rt.find("Screen/Counter")->getComponent<Text>();
  frames(6);
  EXPECT_EQ(price->text, "300");
  EXPECT_FALSE(button->interactable) << "50 coins";
  // Two digits each: three defaults owned, of four hats, two colours and two dances.
  EXPECT_EQ(counter->text, "03/08");

  coins().AddCurrency(250);
  // 30 frames are 0.5 s, time enough for the button to take up the new balance.
  frames(30);
  EXPECT_TRUE(button->interactable) << "a balance equal to the price";
  button->onClick.clear();
  shop().TryUnlockRandom();
  frames(30);
  EXPECT_FALSE(button->interactable) << "off while the unlock animates";
  // 200 frames since the unlock began, past the end of the count-down.
  frames(170);
  EXPECT_EQ(counter->text, "04/08");
  frames(30);
  EXPECT_EQ(price->text, "500") << "the next price within 0.5 s";
  EXPECT_FALSE(button->interactable) << "0 coins left";
}

TEST_F(ShopTest, TheShopButtonCyclesItsIconsOnlyWhenAnimated) {
  open();
  GameObject& o = rt.createObject("ShopButton");
  o.addComponent<Image>();
  auto* b = o.addComponent<BUTTON_ShowShop>();
  b->_buttonImage = Ref<Image>(o.getComponent<Image>());
  b->_shopIcons = {"shop_a", "shop_b", "shop_c"};
  b->_delayBeforeSpriteChange = 0.5f;
  // One second is twice the delay, so an icon that cycled without the flag would have moved on.
  frames(60);
  EXPECT_EQ(b->currentSpriteIndex, 0);
  b->_animateIcon = true;
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    // 30 frames make up the 0.5 s delay, so each round advances one icon: 1, 2, back to 0, then 1,
    // which is shop_b.
    frames(30);
    seen.push_back(b->currentSpriteIndex);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
  EXPECT_EQ(o.getComponent<Image>()->sprite, "shop_b");
}

}  // namespace
}  // namespace lifespan
