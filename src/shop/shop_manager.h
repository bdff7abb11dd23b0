#pragma once
// The cosmetics shop: it initialises the category pages, switches pages by tab,
// counts what is owned, prices and performs the random unlock with its highlight
// count-down, and answers the item queries of the treasure room and the mystery gift.
// The only purchase is that random unlock; its price depends only on the owned count.
#include <map>
#include <string>
#include <vector>

#include "game/scene_singleton.h"
#include "platform/core/event.h"
#include "platform/tween/ease.h"
#include "shop/item_category.h"
#include "shop/shop_item.h"

namespace lifespan {

class ItemCategory;
class ShopTab;

// The selection of each category by item id, in a fixed order (ANIMATION, HAT, COLOR):
// replacing a value keeps its place.
class SelectionDictionary {
 public:
  SelectionDictionary();
  void set(ShopCategoryItem category, const std::string& id);
  const std::vector<std::pair<ShopCategoryItem, std::string>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<ShopCategoryItem, std::string>> entries_;
};

class ShopManager : public SceneSingleton<ShopManager> {
 public:
  // Class-level; raising one with no subscribers does nothing.
  static Event<ShopItem*>& OnItemUnlocked();
  static Event<>& OnShopUpdateEvent();
  static Event<>& OnShopExitEvent();
  static Event<>& OnShopOpenedEvent();

  bool _unlockRandomPerCategories = false;
  std::vector<Ref<ItemCategory>> _itemCategories;
  std::vector<int> _unlockPrice;
  Ref<GameObject> SHOP_WORLD_GO;
  Color _tabSelectedColor{1, 1, 1, 1};
  Color _tabUnselectedColor{0.7f, 0.7f, 0.7f, 1};
  std::vector<Ref<ShopTab>> _shopTabs;
  int _randomMovesBeforeUnlocking = 10;
  float _randomAnimationDuration = 3;
  Ease _randomAnimationEase = Ease::OutQuad;

  bool UnlockRandomPerCategories() const { return _unlockRandomPerCategories; }
  ItemCategory* CurrentCategorySelected() const { return _currentCategorySelected.get(); }
  bool CanInteract() const { return _canInteract; }
  const std::vector<Ref<ShopItem>>& AvailableItems() const { return _availableItems; }
  SelectionDictionary& SaveDictionnary() { return _saveDic; }

  int UnlockedItems() const;
  int CurrentUnlockPrice() const;
  std::vector<ShopItem_Spawnable*> NotUnlockedMysteryItem() const;

  void InitializeShop();
  void OpenShop();
  void OnShopExitButton();
  void UpdateShop();
  ShopItem* GetCurrentlySelectedItem(ShopCategoryItem categoryType) const;
  void OnTabSelected(ShopTab* selectedTab);
  void TryUnlockRandom();
  void UnlockRandomItem();
  void unlockRandomAnimPart(float t);
  ShopItem* GetRandomItemNotUnlocked(ShopCategoryItem itemCategory);
  void ResetShopPrefs();

  static void bind(ClassBuilder<ShopManager>& b);

 protected:
  void awake() override;
  void start() override;
  void onEnable() override;
  void onDisable() override;

 private:
  void finishUnlock(ShopItem* item);
  void finishCountDown();
  void onShopLeft();

  Ref<ShopTab> _currentlySelectedTab;
  Ref<ItemCategory> _currentCategorySelected;
  bool _canInteract = true;
  std::vector<Ref<ShopItem>> _availableItems;
  std::vector<Ref<ShopItem>> _unlockableItems;
  int randomMoves = 0;
  SelectionDictionary _saveDic;
  int lastT = -1;
  // The count-down's winner, already stored as owned; empty when none runs.
  Ref<ShopItem> winner_;
};

}  // namespace lifespan
