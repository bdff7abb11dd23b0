#pragma once
// What makes a character wear the shop's selection (body colour, dance, hat), and the
// two places that show a single object: the shop's preview spot and the player's
// attachment point. They hold no selection of their own: each refresh asks the shop,
// whose current items include a locked one being previewed.
#include <string>
#include <vector>

#include "platform/core/registry_fwd.h"
#include "shop/shop_item.h"

namespace lifespan {

class Animator;
class Material;
class MeshRenderer;

class SpawnableDisplayer : public Component {
 public:
  // Only hats are shown.
  ShopCategoryItem _displayCategory = ShopCategoryItem::HAT;

  void UpdateDisplay();

  static void bind(ClassBuilder<SpawnableDisplayer>& b);
};

class EquipedItemsDisplayer : public Component {
 public:
  Ref<MeshRenderer> _meshRenderer;
  std::vector<Ref<SpawnableDisplayer>> _spawnableDisplayers;
  Ref<Animator> _animator;
  std::string _animationWinTrigger;

  void UpdatePlayerSkin();

  static void bind(ClassBuilder<EquipedItemsDisplayer>& b);

 protected:
  void awake() override;
  void onEnable() override;
  void update() override;

 private:
  // The body's own copy of its material, made on the first colour change so the
  // colour shows on this character only.
  Material* bodyMaterial();
  Ref<Material> ownMaterial_;
  Ref<Material> madeWith_;
};

class ShopPreviewDisplayer : public Component {
 public:
  // The most recently created preview spot; null before any.
  static ShopPreviewDisplayer* Instance();
  // Replaces what the spot shows with a copy of the template; the flag changes nothing.
  void DisplayEquipableItem(const ObjectTemplate& EquipableGO, bool isEquipableUnlocked);

  static void bind(ClassBuilder<ShopPreviewDisplayer>& b);

 protected:
  void awake() override;
};

class PlayerEquipables : public Component {
 public:
  static PlayerEquipables* Instance();

  Ref<GameObject> _playerVisualParent;
  GameObject* PlayerVisualParent() const { return _playerVisualParent.get(); }
  void SetEquipable(const ObjectTemplate& equipableObject);

  static void bind(ClassBuilder<PlayerEquipables>& b);

 protected:
  void awake() override;
};

}  // namespace lifespan
