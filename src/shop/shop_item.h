#pragma once
// One cosmetic the player can own: a hat (or other attached object), a body colour or
// a dance. Each is a button of the shop screen in exactly one category; it knows
// whether it is owned (stored per item under "SHOP_" + its object name), shows a lock
// while it is not, and selects itself when tapped. Items never spend coins: the shop,
// the treasure room and the mystery gift decide when one is unlocked.
#include <string>

#include "platform/core/registry_fwd.h"

namespace lifespan {

class Image;
class ItemCategory;

enum class ShopCategoryItem : int32_t { UNDEFINED = 0, HAT = 1, ANIMATION = 2, COLOR = 3 };
LIFESPAN_ENUM(ShopCategoryItem, {"UNDEFINED", 0}, {"HAT", 1}, {"ANIMATION", 2}, {"COLOR", 3});

// "Name (Class)": how items and templates appear in log lines.
std::string textForm(const Component* c);
std::string textForm(const ObjectTemplate& t);
// Queues every child present now for destruction; copies made afterwards stay.
void destroyChildren(GameObject& parent);

class ShopItem : public Component {
 public:
  Ref<Image> ButtonBackground;
  Color SelectedColor{1, 1, 1, 1};
  Color DeselectedColor{1, 1, 1, 1};
  Ref<GameObject> _lockedImage;
  bool _isUnlockByDefault = false;
  Ref<ItemCategory> _parentCategory;

  // The object's name: unique across the shop, the identity in stored keys and files.
  const std::string& UniqueID() const;
  // Stored 1 under "SHOP_" + UniqueID, or owned from the first run.
  bool IsUnlocked() const;

  virtual void Init();
  // The button's click handler.
  virtual void Action();
  // A hook callers run after Unlock and Select; no item kind does anything with it.
  virtual void TryEquip() {}
  virtual void Deselect();
  virtual void Select();
  // Stores the item as owned and hides the lock; selects and equips nothing.
  virtual void Unlock();

  void SetShopItemCategory(ItemCategory* category);
  // End of the locked-item shake: the list scrolls again.
  void OnComplete();

  static void bind(ClassBuilder<ShopItem>& b);

 protected:
  void awake() override { Init(); }

 private:
  std::string Key_Unlocked() const { return "SHOP_" + UniqueID(); }
  Ref<Component> disabledScroll_;
  // Where the button rests: a tap during a shake starts the new shake from there, not
  // from wherever the running one has moved it.
  Vec3 shakeRest_{0, 0, 0};
  int shakeTween_ = 0;
};

class ShopItem_Color : public ShopItem {
 public:
  Ref<Image> _shopPreviewImage;
  Color _color{1, 1, 1, 1};

  const Color& color() const { return _color; }
  void Action() override;

  static void bind(ClassBuilder<ShopItem_Color>& b);

 protected:
  void start() override;
};

class ShopItem_Animation : public ShopItem {
 public:
  std::string _animationName;
  const std::string& AnimationName() const { return _animationName; }

  static void bind(ClassBuilder<ShopItem_Animation>& b);
};

class ShopItem_Spawnable : public ShopItem {
 public:
  bool _isMystery = false;
  // Empty for the item that takes the hat off.
  ObjectTemplate _objectToSpawn;
  Ref<GameObject> _previewParent;
  Ref<GameObject> _noItemImage;

  bool IsMystery() const { return _isMystery; }
  const ObjectTemplate& ObjectToSpawn() const { return _objectToSpawn; }
  void Init() override;
  // A mystery item shows its shop entry once owned, however it was won.
  void Unlock() override;

  static void bind(ClassBuilder<ShopItem_Spawnable>& b);
};

// An item whose preview the shop's preview spot shows when it is selected.
class EquipableItem : public ShopItem {
 public:
  Ref<GameObject> EquipableItemPreviewParent;
  ObjectTemplate EquipableItemGO;

  void Init() override;
  void TryEquip() override { ShopItem::TryEquip(); }
  void Select() override;
  void Unlock() override;
  void SpawnPreview();
  // A locked preview is drawn without its materials until Unlock replaces it.
  void UpdateLockState();

  static void bind(ClassBuilder<EquipableItem>& b);

 protected:
  void start() override;
};

// Pins a screen element at the world position it had at creation.
class LockUIItem : public Component {
 public:
  Vec3 position{0, 0, 0};

  static void bind(ClassBuilder<LockUIItem>& b);

 protected:
  void awake() override;
  void update() override;
};

}  // namespace lifespan
