/*
 * Takes a shop button from creation to ownership: awake runs the virtual Init, which sets the lock
 * picture from the stored flag and, for the kinds that show an object, builds a preview copy. A
 * tap runs Action and then Select, which recolours the button and reports it to its category. A
 * locked item can be selected too, but it shakes, and the enclosing list is held still until the
 * shake ends in OnComplete. Ownership is not cached: IsUnlocked reads it afresh, and Unlock writes
 * the flag and then corrects the visuals.
 */
#include "shop/shop_item.h"

#include "platform/core/key_value_store.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/core/scene_file.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/tween/tween.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "settings/vibration_manager.h"
#include "shop/item_category.h"
#include "shop/shop_preview.h"

namespace lifespan {

namespace {
// The render layer named "UI".
constexpr int kUiLayer = 5;
}  // namespace

std::string textForm(const Component* c) {
  if (!c) return "null";
  return c->gameObject().name() + " (" + std::string(c->className()) + ")";
}

std::string textForm(const ObjectTemplate& t) { return t ? t.name() + " (GameObject)" : "null"; }

// Counting down from the last child keeps the remaining indices valid even if a child leaves the
// list as it is destroyed.
void destroyChildren(GameObject& parent) {
  Transform& t = parent.transform();
  for (int i = t.childCount() - 1; i >= 0; --i) parent.runtime().destroy(&t.child(i)->gameObject());
}

// ---- ShopItem

const std::string& ShopItem::UniqueID() const { return gameObject().name(); }

// A key that was never stored reads as 0, so an item is locked unless its default flag is set. The
// default flag is tested first and needs no stored value.
bool ShopItem::IsUnlocked() const {
  return _isUnlockByDefault || runtime().store().getInt(Key_Unlocked(), 0) == 1;
}

void ShopItem::Init() {
  if (GameObject* lock = _lockedImage.get()) lock->setActive(!IsUnlocked());
}

void ShopItem::Action() { Select(); }

// A locked item is not refused: the shake is extra feedback, and the vibration, the highlight and
// the report to the category follow either way.
void ShopItem::Select() {
  if (!IsUnlocked()) {
    // The list stays still while the item shakes; a newer shake keeps the first list.
    if (ScrollRect* scroll = gameObject().getComponentInParent<ScrollRect>()) {
      scroll->setEnabled(false);
      disabledScroll_ = Ref<Component>(scroll);
    }
    Tweens& tweens = runtime().system<Tweens>();
    // shakeRest_ is recorded only when no shake is running. With a rest position of x = 100 and a
    // shake now at x = 112, a second tap puts the button back to 100 first; recording 112 would
    // make the button drift with each tap.
    if (tweens.isTweening(shakeTween_)) {
      tweens.cancel(shakeTween_);
      transform().setLocalPosition(shakeRest_);
    } else {
      shakeRest_ = transform().localPosition();
    }
    // The callback tests the Ref when the shake ends, so an item that has gone by then is skipped.
    Ref<ShopItem> self(this);
    shakeTween_ = tweens.shakePosition(gameObject(), 0.3f, 10, 30, 90, false, true)
                      .onComplete([self] {
                        if (ShopItem* item = self.get()) item->OnComplete();
                      })
                      .id();
  }
  VibrationManager::VibrateLight();
  if (Image* bg = ButtonBackground.get()) bg->color = SelectedColor;
  if (ItemCategory* category = _parentCategory.get()) category->Select(this);
}

void ShopItem::Deselect() {
  if (Image* bg = ButtonBackground.get()) bg->color = DeselectedColor;
}

// Repeating this stores the same 1 again. The random draw relies on that: it unlocks the winner
// when it is picked and once more when the count-down finishes.
void ShopItem::Unlock() {
  runtime().store().setInt(Key_Unlocked(), 1);
  if (GameObject* lock = _lockedImage.get()) lock->setActive(false);
}

void ShopItem::SetShopItemCategory(ItemCategory* category) { _parentCategory = Ref<ItemCategory>(category); }

void ShopItem::OnComplete() {
  // This is also a bound operation and can run with no shake recorded. shakeRest_ may then still
  // be its initial (0, 0, 0), so the position is left alone.
  if (shakeTween_ != 0) transform().setLocalPosition(shakeRest_);
  shakeTween_ = 0;
  if (Component* scroll = disabledScroll_.get()) scroll->setEnabled(true);
  else if (ScrollRect* s = gameObject().getComponentInParent<ScrollRect>()) s->setEnabled(true);
  disabledScroll_ = nullptr;
}

// Pointers to virtual members dispatch on the object's real type, so binding Init, Select or
// Unlock here also reaches the overrides of the derived kinds.
void ShopItem::bind(ClassBuilder<ShopItem>& b) {
  b.field("ButtonBackground", &ShopItem::ButtonBackground)
      .field("SelectedColor", &ShopItem::SelectedColor)
      .field("DeselectedColor", &ShopItem::DeselectedColor)
      .field("_lockedImage", &ShopItem::_lockedImage)
      .field("_isUnlockByDefault", &ShopItem::_isUnlockByDefault)
      .field("_parentCategory", &ShopItem::_parentCategory)
      .property("UniqueID", [](const ShopItem& i) { return i.UniqueID(); })
      .property("IsUnlocked", &ShopItem::IsUnlocked)
      .op("Init", &ShopItem::Init)
      .op("Action", &ShopItem::Action)
      .op("TryEquip", &ShopItem::TryEquip)
      .op("Deselect", &ShopItem::Deselect)
      .op("Select", &ShopItem::Select)
      .op("Unlock", &ShopItem::Unlock)
      .op("OnComplete", &ShopItem::OnComplete);
}

// ---- ShopItem_Color

void ShopItem_Color::start() {
  if (Image* swatch = _shopPreviewImage.get()) swatch->color = _color;
}

void ShopItem_Color::Action() {
  Select();
  Log::error("CLICKED ON COLOR");
}

void ShopItem_Color::bind(ClassBuilder<ShopItem_Color>& b) {
  b.field("_shopPreviewImage", &ShopItem_Color::_shopPreviewImage)
      .field("_color", &ShopItem_Color::_color)
      .property("Color", &ShopItem_Color::color);
}

// ---- ShopItem_Animation

void ShopItem_Animation::bind(ClassBuilder<ShopItem_Animation>& b) {
  b.field("_animationName", &ShopItem_Animation::_animationName)
      .property("AnimationName", &ShopItem_Animation::AnimationName);
}

// ---- ShopItem_Spawnable

void ShopItem_Spawnable::Init() {
  ShopItem::Init();
  // Mystery hats stay out of the list until one is won (by the gift, a chest or the
  // random unlock); an owned one is listed, so it can be picked again.
  if (_isMystery && !IsUnlocked()) gameObject().setActive(false);
  // An empty template is the entry that takes the hat off: it shows its own picture and gets no
  // preview. A mystery item hidden just above still goes on to build its preview, so Unlock only
  // has to show the entry.
  if (!_objectToSpawn) {
    if (GameObject* none = _noItemImage.get()) none->setActive(true);
    Log::error("Object to spawn is not set, it's ok if it's the no skin item");
    return;
  }
  GameObject* parent = _previewParent.get();
  if (!parent) return;
  GameObject* copy = instantiateTemplate(runtime(), _objectToSpawn, &parent->transform());
  if (!copy) return;
  // The position is taken from the parent in world space, which overrides any offset in the
  // template. The rotation is a fixed one, not the parent's.
  copy->transform().setPosition(parent->transform().position());
  copy->transform().setRotation(Quat(1, 0, 0, 0));
  copy->transform().setLocalScale(Vec3(1));
  copy->setLayer(kUiLayer);
}

void ShopItem_Spawnable::Unlock() {
  ShopItem::Unlock();
  if (_isMystery) gameObject().setActive(true);
}

void ShopItem_Spawnable::bind(ClassBuilder<ShopItem_Spawnable>& b) {
  b.field("_isMystery", &ShopItem_Spawnable::_isMystery)
      .field("_objectToSpawn", &ShopItem_Spawnable::_objectToSpawn)
      .field("_previewParent", &ShopItem_Spawnable::_previewParent)
      .field("_noItemImage", &ShopItem_Spawnable::_noItemImage)
      .property("IsMystery", &ShopItem_Spawnable::IsMystery);
}

// ---- EquipableItem

void EquipableItem::start() { Log::error(" AT START : " + textForm(EquipableItemGO)); }

// The preview has to exist before UpdateLockState, which blanks the renderers it finds at that
// moment. In the other order a locked preview would keep its materials.
void EquipableItem::Init() {
  ShopItem::Init();
  SpawnPreview();
  UpdateLockState();
}

void EquipableItem::Select() {
  Log::error(textForm(EquipableItemGO));
  ShopItem::Select();
  if (ShopPreviewDisplayer* preview = ShopPreviewDisplayer::Instance())
    preview->DisplayEquipableItem(EquipableItemGO, IsUnlocked());
}

// A locked preview has lost its materials, so it is replaced by a fresh copy of the template. The
// old children are queued for destruction first; doing it after SpawnPreview would take the new
// copy too.
void EquipableItem::Unlock() {
  ShopItem::Unlock();
  if (GameObject* parent = EquipableItemPreviewParent.get()) destroyChildren(*parent);
  SpawnPreview();
}

// Adds a copy without removing an earlier one, so a caller that wants to replace the preview
// clears the parent first, as Unlock does.
void EquipableItem::SpawnPreview() {
  GameObject* parent = EquipableItemPreviewParent.get();
  if (!parent || !EquipableItemGO) return;
  GameObject* copy = instantiateTemplate(runtime(), EquipableItemGO, &parent->transform());
  if (!copy) return;
  copy->setActive(true);
  copy->transform().setLocalPosition(Vec3(0));
  copy->transform().setLocalEulerAngles(Vec3(0));
  copy->transform().setLocalScale(Vec3(1));
}

// Works in one direction only: it blanks the renderers under the button and keeps no record of
// what they had.
void EquipableItem::UpdateLockState() {
  if (IsUnlocked()) return;
  for (MeshRenderer* r : gameObject().getComponentsInChildren<MeshRenderer>()) r->material = nullptr;
}

void EquipableItem::bind(ClassBuilder<EquipableItem>& b) {
  b.field("EquipableItemPreviewParent", &EquipableItem::EquipableItemPreviewParent)
      .field("EquipableItemGO", &EquipableItem::EquipableItemGO)
      .op("SpawnPreview", &EquipableItem::SpawnPreview)
      .op("UpdateLockState", &EquipableItem::UpdateLockState);
}

// ---- LockUIItem

void LockUIItem::awake() { position = transform().position(); }

// A moving parent, such as a scrolling list, carries the element along; writing the saved world
// position back each frame cancels that.
void LockUIItem::update() {
  if (transform().position() != position) transform().setPosition(position);
}

void LockUIItem::bind(ClassBuilder<LockUIItem>& b) { b.field("position", &LockUIItem::position); }

// Each derived bind lists just its own members; the shared ones are bound once with ShopItem,
// named here as the base.
LIFESPAN_COMPONENT(ShopItem)
LIFESPAN_COMPONENT_BASED(ShopItem_Color, ShopItem)
LIFESPAN_COMPONENT_BASED(ShopItem_Animation, ShopItem)
LIFESPAN_COMPONENT_BASED(ShopItem_Spawnable, ShopItem)
LIFESPAN_COMPONENT_BASED(EquipableItem, ShopItem)
LIFESPAN_COMPONENT(LockUIItem)

}  // namespace lifespan
