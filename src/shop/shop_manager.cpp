/*
 * Holds the shop's running state: start gathers the items of the category pages into one list,
 * which feeds the owned count, the price and the random draw. A purchase takes the coins, stores a
 * winner as owned, and then runs a tweened count-down that selects candidates in turn until
 * finishUnlock selects the winner. _canInteract is false while a draw is in progress, which blocks
 * a second purchase and lets the highlight steps act. Tab taps and leaving the shop arrive as
 * events, and leaving ends a running count-down at once.
 */
#include "shop/shop_manager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "game/extender.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/kits/analytics.h"
#include "platform/tween/tween.h"
#include "platform/ui/image.h"
#include "shop/currency_manager.h"
#include "shop/item_category.h"
#include "shop/shop_controls.h"
#include "ui/ui_controller.h"

namespace lifespan {

namespace {
struct ShopStatics {
  Event<ShopItem*> onItemUnlocked;
  Event<> onShopUpdate;
  Event<> onShopExit;
  Event<> onShopOpened;
};
// The events are fetched from the current runtime on each call, not kept in C++ globals, so they
// can be subscribed to without a ShopManager at hand.
ShopStatics& statics() { return Runtime::current().statics<ShopStatics>(); }
}  // namespace

// The starting values are key words, not item ids: HAT reads "HatKey" until set replaces it.
SelectionDictionary::SelectionDictionary()
    : entries_{{ShopCategoryItem::ANIMATION, "AnimationKey"}, {ShopCategoryItem::HAT, "HatKey"}, {ShopCategoryItem::COLOR, "ColorKey"}} {}

// A category outside the starting three, such as UNDEFINED, is appended once at the end and
// replaced in place from then on.
void SelectionDictionary::set(ShopCategoryItem category, const std::string& id) {
  for (auto& [c, value] : entries_)
    if (c == category) {
      value = id;
      return;
    }
  entries_.emplace_back(category, id);
}

Event<ShopItem*>& ShopManager::OnItemUnlocked() { return statics().onItemUnlocked; }
Event<>& ShopManager::OnShopUpdateEvent() { return statics().onShopUpdate; }
Event<>& ShopManager::OnShopExitEvent() { return statics().onShopExit; }
Event<>& ShopManager::OnShopOpenedEvent() { return statics().onShopOpened; }

// Subscribing here rather than in start means both events are heard before the pages are
// initialised. The handlers test their Ref, so a shop that has gone is skipped.
void ShopManager::awake() {
  Ref<ShopManager> self(this);
  listen(ShopTab::OnTabSelectedEvent(), [self](ShopTab* tab) {
    if (ShopManager* shop = self.get()) shop->OnTabSelected(tab);
  });
  listen(OnShopExitEvent(), [self] {
    if (ShopManager* shop = self.get()) shop->onShopLeft();
  });
}

// The pages are initialised and a first tab is chosen before the panel is hidden, so opening the
// shop later only has to show it.
void ShopManager::start() {
  InitializeShop();
  if (UIController* ui = UIController::Instance()) ui->HidePanelInstantly(UIPanelName::SHOP);
}

void ShopManager::onEnable() {
  if (GameObject* world = SHOP_WORLD_GO.get()) world->setActive(true);
}

void ShopManager::onDisable() {
  if (GameObject* world = SHOP_WORLD_GO.get()) world->setActive(false);
}

// Items owned by default count as well. Each call asks the items again, so the result, and the
// price built on it, follows an unlock at once.
int ShopManager::UnlockedItems() const {
  int n = 0;
  for (const Ref<ShopItem>& i : _availableItems)
    if (ShopItem* item = i.get(); item && item->IsUnlocked()) ++n;
  return n;
}

int ShopManager::CurrentUnlockPrice() const {
  // An empty ladder makes the unlock free rather than reading outside the list.
  if (_unlockPrice.empty()) return 0;
  // The first price covers both no item and one item owned, and the last price repeats. With
  // prices {100, 200, 300}, owning 0 or 1 costs 100, owning 2 costs 200, and owning 3 or more
  // costs 300.
  int index = std::clamp(UnlockedItems() - 1, 0, int(_unlockPrice.size()) - 1);
  return _unlockPrice[size_t(index)];
}

std::vector<ShopItem_Spawnable*> ShopManager::NotUnlockedMysteryItem() const {
  std::vector<ShopItem_Spawnable*> out;
  for (const Ref<ShopItem>& i : _availableItems)
    if (auto* s = dynamic_cast<ShopItem_Spawnable*>(i.get()); s && s->IsMystery() && !s->IsUnlocked()) out.push_back(s);
  return out;
}

// Items are appended to _availableItems without clearing it, so the owned count and the price are
// right only if this runs once per shop; start does that.
void ShopManager::InitializeShop() {
  for (const Ref<ItemCategory>& c : _itemCategories) {
    ItemCategory* category = c.get();
    if (!category) continue;
    category->Init();
    for (const Ref<ShopItem>& item : category->Items()) _availableItems.push_back(item);
  }
  // A tab chosen earlier is kept. Otherwise the first tab is selected by a direct call, with the
  // same effect as a tap.
  if (!_currentlySelectedTab.get() && !_shopTabs.empty()) OnTabSelected(_shopTabs.front().get());
}

void ShopManager::OpenShop() {
  OnShopOpenedEvent().raise();
  if (UIController* ui = UIController::Instance()) ui->ShowPanelInstantly(UIPanelName::SHOP);
}

// Only raises the event; this shop hears it too, through the listener set in awake, and ends any
// count-down there.
void ShopManager::OnShopExitButton() { OnShopExitEvent().raise(); }

void ShopManager::UpdateShop() {
  Log::error("UPDATE SHOP");
  OnShopUpdateEvent().raise();
}

// If several categories share a type, the last one answers here, while OnTabSelected shows the
// first. Null means either no such category or nothing selected in it.
ShopItem* ShopManager::GetCurrentlySelectedItem(ShopCategoryItem categoryType) const {
  ItemCategory* last = nullptr;
  for (const Ref<ItemCategory>& c : _itemCategories)
    if (ItemCategory* category = c.get(); category && category->ShopItemCategory() == categoryType) last = category;
  if (!last) {
    Log::error("THERE IS NO SHOP CATEGORY OF TYPE " + enumName(categoryType));
    return nullptr;
  }
  return last->CurrentlySelectedItem();
}

void ShopManager::OnTabSelected(ShopTab* selectedTab) {
  if (!selectedTab) return;
  // The old tab is recoloured before the new one, so tapping the tab that is already selected
  // still leaves it in the selected colour.
  if (ShopTab* previous = _currentlySelectedTab.get())
    if (Image* image = previous->tabImage()) image->color = _tabUnselectedColor;
  if (Image* image = selectedTab->tabImage()) image->color = _tabSelectedColor;
  _currentlySelectedTab = Ref<ShopTab>(selectedTab);
  // The old page is hidden before the search, so a tab that matches no category leaves no page
  // shown and the current category null.
  if (ItemCategory* shown = _currentCategorySelected.get()) shown->gameObject().setActive(false);
  _currentCategorySelected = nullptr;
  for (const Ref<ItemCategory>& c : _itemCategories)
    if (ItemCategory* category = c.get(); category && category->ShopItemCategory() == selectedTab->TabCategory()) {
      _currentCategorySelected = Ref<ItemCategory>(category);
      break;
    }
  if (ItemCategory* shown = _currentCategorySelected.get()) shown->gameObject().setActive(true);
  else Log::error("THERE IS NO SHOP CATEGORY MATCHING THE SELECTED TAB");
}

// The interaction test comes before the payment, so a tap during a count-down costs nothing. The
// price is worked out before anything is unlocked, and a refused payment stops the purchase.
void ShopManager::TryUnlockRandom() {
  if (!_canInteract) return;
  CurrencyManager* coins = CurrencyManager::Instance();
  if (!coins || !coins->RemoveCurrency(CurrentUnlockPrice())) return;
  UnlockRandomItem();
}

void ShopManager::UnlockRandomItem() {
  // This compares the whole shop, in the per-category mode too. A shop with no items also ends
  // here, as 0 >= 0.
  if (UnlockedItems() >= int(_availableItems.size())) {
    if (_unlockRandomPerCategories) {
      Log::error("No more items to unlock ! Aborting.");
      ItemCategory* shown = _currentCategorySelected.get();
      GameplayEvents::NewDesignEvent("ALL ITEMS OF CATEGORY " + (shown ? enumName(shown->ShopItemCategory()) : std::string("NONE")) +
                                    " UNLOCKED");
    } else {
      GameplayEvents::NewDesignEvent("ALL ITEMS ARE UNLOCKED");
      Log::error("No more items to unlock ! Aborting.");
    }
    return;
  }
  _canInteract = false;
  _unlockableItems.clear();
  if (_unlockRandomPerCategories) {
    if (ItemCategory* shown = _currentCategorySelected.get())
      for (const Ref<ShopItem>& i : shown->Items())
        if (ShopItem* item = i.get(); item && !item->IsUnlocked()) _unlockableItems.push_back(i);
  } else {
    for (const Ref<ShopItem>& i : _availableItems)
      if (ShopItem* item = i.get(); item && !item->IsUnlocked()) _unlockableItems.push_back(i);
  }
  if (_unlockableItems.empty()) {
    // Only the per-category draw can come up empty here: the shown page is all owned.
    Log::error("NO MORE ITEMS TO UNLOCK IN THIS SECTION");
    _canInteract = true;
    return;
  }
  // With a single candidate there is no draw to show, so it is unlocked and announced within this
  // call.
  if (_unlockableItems.size() == 1) {
    finishUnlock(_unlockableItems.front().get());
    return;
  }
  Extender::Shuffle(_unlockableItems);
  // The winner is the first candidate: a full count-down ends on it. It is stored as
  // owned now, with the coins just taken, so a scene reload or a closed shop during the
  // count-down loses nothing; the count-down only shows the draw.
  if (ShopItem* winner = _unlockableItems.front().get()) winner->Unlock();
  winner_ = _unlockableItems.front();
  // At most two rounds through the candidates. With a setting of 10 and 3 candidates this gives
  // min(10, 6) = 6: steps 6 down to 0 highlight indices 0, 2, 1, 0, 2, 1, 0 and end on the winner.
  // With 8 candidates it stays 10.
  randomMoves = std::min(_randomMovesBeforeUnlocking, 2 * int(_unlockableItems.size()));
  // Steps are never negative, so -1 matches none of them and the first step is highlighted.
  lastT = -1;
  Tweens& tweens = runtime().system<Tweens>();
  tweens.cancelAll(gameObject());
  Ref<ShopManager> self(this);
  tweens.value(gameObject(), float(randomMoves), 0, _randomAnimationDuration)
      .ease(_randomAnimationEase)
      .onUpdate([self](float t) {
        if (ShopManager* shop = self.get()) shop->unlockRandomAnimPart(t);
      })
      .onComplete([self] {
        if (ShopManager* shop = self.get()) shop->finishCountDown();
      });
}

// Reached from the tween's end and from leaving the shop. winner_ is emptied first, so a listener
// that leads back here once the draw is over finds nothing left to finish and returns at the next
// test.
void ShopManager::finishCountDown() {
  Ref<ShopItem> winner = std::exchange(winner_, Ref<ShopItem>());
  if (!winner && _canInteract) return;
  // When the shop is left early the tween is still running; without this its later steps would go
  // on after the draw has ended.
  runtime().system<Tweens>().cancelAll(gameObject());
  finishUnlock(winner.get());
}

void ShopManager::onShopLeft() {
  // Leaving mid count-down ends it at once: the runner wears the owned winner, never a
  // candidate previewed by a highlight step.
  if (winner_ || !_canInteract) finishCountDown();
}

// Unlock comes before Select because selecting a locked item shakes it. Interaction is reopened
// before the event is raised, so listeners already see the shop ready for the next purchase. A
// null item only reopens the shop.
void ShopManager::finishUnlock(ShopItem* item) {
  if (item) {
    item->Unlock();
    item->Select();
    item->TryEquip();
  }
  _canInteract = true;
  if (item) OnItemUnlocked().raise(item);
}

void ShopManager::unlockRandomAnimPart(float t) {
  // Eases that overshoot could leave the count-down's range; its ends are kept.
  int step = std::clamp(int(std::trunc(t)), 0, std::max(randomMoves, 0));
  // The tween reports many values per step, for example 5.9 and 5.2 both give step 5, and only the
  // first of them selects an item. An update that arrives after the draw has ended is dropped by
  // the second test.
  if (step == lastT || _canInteract) return;
  lastT = step;
  if (_unlockableItems.empty()) return;
  if (ShopItem* item = _unlockableItems[size_t(step) % _unlockableItems.size()].get()) item->Select();
}

// Picks a random locked item of the first matching category and unlocks nothing; that is left to
// the caller. It refills _unlockableItems, the list the highlight steps read, so it must be called
// while no count-down runs.
ShopItem* ShopManager::GetRandomItemNotUnlocked(ShopCategoryItem itemCategory) {
  _unlockableItems.clear();
  for (const Ref<ItemCategory>& c : _itemCategories) {
    ItemCategory* category = c.get();
    if (!category || category->ShopItemCategory() != itemCategory) continue;
    for (const Ref<ShopItem>& i : category->Items())
      if (ShopItem* item = i.get(); item && !item->IsUnlocked()) _unlockableItems.push_back(i);
    break;
  }
  Extender::Shuffle(_unlockableItems);
  if (_unlockableItems.empty()) {
    Log::error("NO MORE SKINS TO UNLOCK IN CATEGORY " + enumName(itemCategory));
    return nullptr;
  }
  ShopItem* first = _unlockableItems.front().get();
  Log::error("BEST REWARD IN CHEST ROOM : " + textForm(first));
  return first;
}

void ShopManager::ResetShopPrefs() {
  int active = 0;
  for (const Ref<ItemCategory>& c : _itemCategories)
    if (ItemCategory* category = c.get(); category && category->gameObject().activeInHierarchy()) ++active;
  for (int i = 0; i < active && i < int(_itemCategories.size()); ++i)
    if (ItemCategory* category = _itemCategories[size_t(i)].get()) category->DeletePrefs();
}

// The item list is exposed only as a count, and the current page as a Ref instead of the raw
// pointer its getter returns.
void ShopManager::bind(ClassBuilder<ShopManager>& b) {
  b.field("_unlockRandomPerCategories", &ShopManager::_unlockRandomPerCategories)
      .field("_itemCategories", &ShopManager::_itemCategories)
      .field("_unlockPrice", &ShopManager::_unlockPrice)
      .field("SHOP_WORLD_GO", &ShopManager::SHOP_WORLD_GO)
      .field("_tabSelectedColor", &ShopManager::_tabSelectedColor)
      .field("_tabUnselectedColor", &ShopManager::_tabUnselectedColor)
      .field("_shopTabs", &ShopManager::_shopTabs)
      .field("_randomMovesBeforeUnlocking", &ShopManager::_randomMovesBeforeUnlocking)
      .field("_randomAnimationDuration", &ShopManager::_randomAnimationDuration)
      .field("_randomAnimationEase", &ShopManager::_randomAnimationEase)
      .property("CanInteract", &ShopManager::CanInteract)
      .property("UnlockedItems", &ShopManager::UnlockedItems)
      .property("CurrentUnlockPrice", &ShopManager::CurrentUnlockPrice)
      .property("AvailableItemCount", [](const ShopManager& s) { return int(s.AvailableItems().size()); })
      .property("CurrentCategorySelected",
                [](const ShopManager& s) { return Ref<ItemCategory>(s.CurrentCategorySelected()); })
      .op("InitializeShop", &ShopManager::InitializeShop)
      .op("OpenShop", &ShopManager::OpenShop)
      .op("OnShopExitButton", &ShopManager::OnShopExitButton)
      .op("UpdateShop", &ShopManager::UpdateShop)
      .op("TryUnlockRandom", &ShopManager::TryUnlockRandom)
      .op("ResetShopPrefs", &ShopManager::ResetShopPrefs);
}

LIFESPAN_COMPONENT(ShopManager)

}  // namespace lifespan
