#pragma once
// One page of the shop (hats, colours or dances): its items in display order, the one
// selected, and the owned selection remembered across runs in a small text file named
// after the category. The saved selection comes back at shop start and whenever the
// shop is left, so a locked item is only ever previewed.
#include <string>
#include <vector>

#include "platform/core/event.h"
#include "shop/shop_item.h"

namespace lifespan {

// One entry of a selection file.
struct DictionaryToJson {
  ShopCategoryItem ShopCategoryItem_ = ShopCategoryItem::UNDEFINED;
  std::string SavedItemID;
  DictionaryToJson(ShopCategoryItem category, std::string id) : ShopCategoryItem_(category), SavedItemID(std::move(id)) {}
  // {"ShopCategoryItem":N,"SavedItemID":"id"}, compact.
  std::string toJson() const;
};

class ItemCategory : public Component {
 public:
  // A selection file larger than this is not read; the default item is used.
  static constexpr size_t kMaxSelectionFileBytes = 64 * 1024;

  // Raised each time any category finishes Init.
  static Event<>& OnCategoryInitializedEvent();

  ShopCategoryItem _itemCategory = ShopCategoryItem::UNDEFINED;
  std::vector<Ref<ShopItem>> _items;

  ShopCategoryItem ShopItemCategory() const { return _itemCategory; }
  const std::vector<Ref<ShopItem>>& Items() const { return _items; }
  ShopItem* CurrentlySelectedItem() const { return _currentlySelectedItem.get(); }
  const std::string& PathSavedItem() const { return _pathSavedItem; }

  void Init();
  void Select(ShopItem* selectedItem);
  void SelectAlreadyEquippedItem();
  void DeletePrefs();

  static void bind(ClassBuilder<ItemCategory>& b);

 protected:
  void awake() override;

 private:
  std::string memberName() const;

  Ref<ShopItem> _currentlySelectedItem;
  std::string _pathSavedItem;
};

}  // namespace lifespan
