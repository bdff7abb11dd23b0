#include "shop/item_category.h"

#include <charconv>

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/store/text_files.h"
#include "shop/shop_manager.h"

namespace lifespan {

namespace {
struct CategoryStatics {
  Event<> onCategoryInitialized;
};

ShopItem* firstDefault(const std::vector<Ref<ShopItem>>& items) {
  for (const Ref<ShopItem>& i : items)
    if (ShopItem* item = i.get(); item && item->_isUnlockByDefault) return item;
  return nullptr;
}

// The first run of decimal digits as a number; 0 without one or when it overflows.
int firstNumber(std::string_view s) {
  size_t a = s.find_first_of("0123456789");
  if (a == std::string_view::npos) return 0;
  size_t b = s.find_first_not_of("0123456789", a);
  std::string_view digits = s.substr(a, b == std::string_view::npos ? std::string_view::npos : b - a);
  int v = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  return ec == std::errc() ? v : 0;
}

std::vector<std::string_view> split(std::string_view s, std::string_view separators) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find_first_of(separators, start);
    if (end == std::string_view::npos) end = s.size();
    out.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// JSON string escapes for the characters that need them.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}
}  // namespace

std::string DictionaryToJson::toJson() const {
  return "{\"ShopCategoryItem\":" + std::to_string(int(ShopCategoryItem_)) + ",\"SavedItemID\":" + quoted(SavedItemID) +
         "}";
}

Event<>& ItemCategory::OnCategoryInitializedEvent() {
  return Runtime::current().statics<CategoryStatics>().onCategoryInitialized;
}

std::string ItemCategory::memberName() const { return enumName(_itemCategory); }

void ItemCategory::awake() {
  Ref<ItemCategory> self(this);
  listen(ShopManager::OnShopExitEvent(), [self] {
    if (ItemCategory* c = self.get()) c->SelectAlreadyEquippedItem();
  });
}

void ItemCategory::Init() {
  for (const Ref<ShopItem>& i : _items)
    if (ShopItem* item = i.get()) item->SetShopItemCategory(this);
  SelectAlreadyEquippedItem();
  // A saved id that names no item any more falls back to the default item.
  if (!_currentlySelectedItem.get()) _currentlySelectedItem = Ref<ShopItem>(firstDefault(_items));
  if (ShopItem* item = _currentlySelectedItem.get()) item->Select();
  OnCategoryInitializedEvent().raise();
  gameObject().setActive(false);
}

void ItemCategory::SelectAlreadyEquippedItem() {
  Log::error("SELECTING ALREADY EQUIPPED");
  const std::string name = memberName();
  _pathSavedItem = name;
  TextFiles& files = runtime().files();
  std::string text;
  bool saved = false;
  if (files.exists(name))
    if (std::optional<std::string> read = files.readAll(name)) {
      text = std::move(*read);
      saved = true;
    }
  // A selection is three short records; anything far larger was not written by the
  // game, and reading it record by record would stall the start.
  if (saved && text.size() > kMaxSelectionFileBytes) {
    Log::error("The saved selection of shop category " + name + " is " + std::to_string(text.size()) +
               " bytes, more than " + std::to_string(kMaxSelectionFileBytes) + "; the default item is used");
    saved = false;
  }
  if (!saved) {
    ShopItem* item = firstDefault(_items);
    if (!item) Log::error("YOU DID NOT SET WHICH ITEM SHOULD BE SELECTED BY DEFAULT IN THE ITEMS OF CATERGORY " + name);
    _currentlySelectedItem = Ref<ShopItem>(item);
    ShopManager::Instance()->UpdateShop();
    Log::error("Returning");
    return;
  }
  for (std::string_view piece : split(text, "{}")) {
    if (piece.empty()) continue;
    std::vector<std::string_view> parts = split(piece, ",");
    if (firstNumber(parts[0]) != int(_itemCategory)) continue;
    std::string id;
    if (parts.size() > 1)
      for (char c : parts[1])
        if (c != '"') id += c;
    if (size_t colon = id.find(':'); colon != std::string::npos) id.erase(0, colon + 1);
    Log::error(name + " SAVED ITEM ID : " + id);
    for (const Ref<ShopItem>& i : _items) {
      ShopItem* item = i.get();
      if (!item || item->UniqueID() != id) continue;
      // The game only saves owned items; a file naming a locked one was edited by
      // hand and counts as naming no item.
      if (!item->IsUnlocked()) {
        Log::error(name + " saved item " + id + " is locked; it is not equipped");
        break;
      }
      _currentlySelectedItem = Ref<ShopItem>(item);
      ShopManager::Instance()->UpdateShop();
      Log::error(name + " " + textForm(item));
      break;
    }
    // The game writes one record per category; the first one of ours decides.
    break;
  }
}

void ItemCategory::Select(ShopItem* selectedItem) {
  for (const Ref<ShopItem>& i : _items)
    if (ShopItem* item = i.get(); item && item != selectedItem) item->Deselect();
  _currentlySelectedItem = Ref<ShopItem>(selectedItem);
  ShopManager* shop = ShopManager::Instance();
  if (selectedItem && selectedItem->IsUnlocked()) {
    SelectionDictionary& saved = shop->SaveDictionnary();
    saved.set(_itemCategory, selectedItem->UniqueID());
    std::string text;
    for (const auto& [category, id] : saved.entries()) text += DictionaryToJson(category, id).toJson();
    // Replaced in one step, so a crash leaves the old selection or the new one.
    // A failed write is logged and the selection stays as it is in memory.
    (void)runtime().files().writeAtomic(memberName(), text);
  }
  shop->UpdateShop();
}

void ItemCategory::DeletePrefs() {
  const std::string name = memberName();
  _pathSavedItem = name;
  if (runtime().files().remove(name)) Log::error("Prefs of the shop category " + name + " deleted successfully");
  else Log::error("There was no prefs saved for shop category : " + name);
}

void ItemCategory::bind(ClassBuilder<ItemCategory>& b) {
  b.field("_itemCategory", &ItemCategory::_itemCategory)
      .field("_items", &ItemCategory::_items)
      .property("CurrentlySelectedItem", [](const ItemCategory& c) { return Ref<ShopItem>(c.CurrentlySelectedItem()); })
      .property("PathSavedItem", &ItemCategory::PathSavedItem)
      .op("Init", &ItemCategory::Init)
      .op("SelectAlreadyEquippedItem", &ItemCategory::SelectAlreadyEquippedItem)
      .op("DeletePrefs", &ItemCategory::DeletePrefs);
}

LIFESPAN_COMPONENT(ItemCategory)

}  // namespace lifespan
