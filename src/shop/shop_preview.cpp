/*
 * Dresses the models in the selected cosmetics. EquipedItemsDisplayer refreshes on shop and
 * category events: it asks ShopManager for the selected colour and dance, applies them to its own
 * material and animator, and then has its SpawnableDisplayers rebuild the hat.
 * ShopPreviewDisplayer and PlayerEquipables instead show a template handed to them by a caller.
 * The object displays clear their parent before adding a copy, which works because destroyChildren
 * takes only the children present at the call. A refresh needs a ShopManager in the scene, since
 * its instance is used directly.
 */
#include "shop/shop_preview.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/core/scene_file.h"
#include "platform/fx/animator.h"
#include "platform/fx/human_pose.h"
#include "platform/graphics/material.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/input/input.h"
#include "shop/item_category.h"
#include "shop/shop_manager.h"

namespace lifespan {

namespace {
// Each slot holds the component whose awake ran last; Instance() gives null until one has run.
struct PreviewStatics {
  Ref<ShopPreviewDisplayer> preview;
  Ref<PlayerEquipables> equipables;
};
PreviewStatics& statics() { return Runtime::current().statics<PreviewStatics>(); }

// The copy is switched on explicitly, so a template kept inactive still shows. Placement is left
// to the callers, and an empty template gives null.
GameObject* copyUnder(Runtime& rt, const ObjectTemplate& tmpl, GameObject& parent) {
  if (!tmpl) return nullptr;
  GameObject* copy = instantiateTemplate(rt, tmpl, &parent.transform());
  if (copy) copy->setActive(true);
  return copy;
}
}  // namespace

// ---- SpawnableDisplayer

void SpawnableDisplayer::UpdateDisplay() {
  // Clearing comes before every test, so a missing selection or the "no hat" item leaves the head
  // bare instead of keeping the previous hat.
  destroyChildren(gameObject());
  ShopItem* item = ShopManager::Instance()->GetCurrentlySelectedItem(_displayCategory);
  if (_displayCategory != ShopCategoryItem::HAT) {
    Log::error("Display Category is invalid on the Spawnable Displayer " + gameObject().name());
    return;
  }
  auto* hat = dynamic_cast<ShopItem_Spawnable*>(item);
  if (!hat) return;  // no selection, or not a hat: nothing to wear
  if (!hat->ObjectToSpawn()) {
    Log::error("OBJECT TO SPAWN IS NOT SET, IT IS ONLY OK IF YOU WANT TO SET THE SKIN TO NO SKIN");
    return;
  }
  GameObject* copy = instantiateTemplate(runtime(), hat->ObjectToSpawn(), &transform());
  if (!copy) return;
  // The copy takes this object's world position and rotation, overriding those in the template;
  // its scale is left as it came.
  copy->transform().setPosition(transform().position());
  copy->transform().setRotation(transform().rotation());
}

void SpawnableDisplayer::bind(ClassBuilder<SpawnableDisplayer>& b) {
  b.field("_displayCategory", &SpawnableDisplayer::_displayCategory).op("UpdateDisplay", &SpawnableDisplayer::UpdateDisplay);
}

// ---- EquipedItemsDisplayer

void EquipedItemsDisplayer::awake() {
  Ref<EquipedItemsDisplayer> self(this);
  // A refresh can run while some categories have no selection yet. The casts in UpdatePlayerSkin
  // then give null, and those parts of the figure stay as they are.
  auto refresh = [self] {
    if (EquipedItemsDisplayer* d = self.get()) d->UpdatePlayerSkin();
  };
  listen(ShopManager::OnShopUpdateEvent(), refresh);
  listen(ItemCategory::OnCategoryInitializedEvent(), refresh);
}

// Made on first use and then reused. Colouring the shared material directly would recolour
// everything else drawn with it, so the model gets a copy, or a new material if the body had none.
// madeWith_ keeps the original so its colour can be restored.
Material* EquipedItemsDisplayer::bodyMaterial() {
  if (Material* own = ownMaterial_.get()) return own;
  MeshRenderer* body = _meshRenderer.get();
  if (!body) return nullptr;
  Material* shared = body->material.get();
  madeWith_ = Ref<Material>(shared);
  GameObject* copy = shared ? cloneObject(runtime(), shared->gameObject(), &gameObject().transform())
                            : &runtime().createObject("Body material", &gameObject().transform());
  Material* own = copy->getComponent<Material>();
  if (!own) own = copy->addComponent<Material>();
  copy->setName(body->gameObject().name() + " (own material)");
  // Set before the loop, which hands it to the parts. Parts are compared with the material the
  // body had before; if it had none, only the body is changed, since otherwise every part without
  // a material would match.
  ownMaterial_ = Ref<Material>(own);
  // The clothes are several parts (torso, sleeves, skirt) sharing the body's material:
  // all of them take the colour.
  for (MeshRenderer* r : gameObject().getComponentsInChildren<MeshRenderer>(true))
    if (r == body || (shared && r->material.get() == shared)) r->material = ownMaterial_;
  return own;
}

void EquipedItemsDisplayer::UpdatePlayerSkin() {
  ShopManager* shop = ShopManager::Instance();
  if (auto* colour = dynamic_cast<ShopItem_Color*>(shop->GetCurrentlySelectedItem(ShopCategoryItem::COLOR)))
    if (Material* m = bodyMaterial()) {
      // The category's default keeps the outfit each model was made with.
      const Material* made = madeWith_.get();
      // With a model made in red, picking the default colour item gives red again, whatever that
      // item's own colour is; picking a blue item gives blue. A model made without a material
      // takes the item's colour in both cases.
      m->color = colour->_isUnlockByDefault && made ? made->color : colour->color();
    }
  if (auto* dance = dynamic_cast<ShopItem_Animation*>(shop->GetCurrentlySelectedItem(ShopCategoryItem::ANIMATION))) {
    // The first refresh has no earlier dance and so previews nothing. Going from "" to "A" is not
    // a change, "A" to "B" is, and "B" to "B" is not; the trigger itself is set on each refresh.
    bool changed = !_animationWinTrigger.empty() && _animationWinTrigger != dance->AnimationName();
    _animationWinTrigger = dance->AnimationName();
    if (Animator* a = _animator.get()) {
      a->SetTrigger(_animationWinTrigger);
      // The figure's win celebration is the dance; a new pick is shown at once.
      if (auto* pose = a->getComponent<HumanPose>()) {
        pose->dance = _animationWinTrigger;
        if (changed) pose->PreviewDance();
      }
    }
  }
  for (const Ref<SpawnableDisplayer>& d : _spawnableDisplayers)
    if (SpawnableDisplayer* displayer = d.get()) displayer->UpdateDisplay();
}

// Until the shop has started its pages are not initialised, so the first dressing is left to the
// events subscribed in awake.
void EquipedItemsDisplayer::onEnable() {
  // A model shown mid-scene (the human grew) wears the selection at once.
  if (!runtime().inBatch() && ShopManager::Instance()->started()) UpdatePlayerSkin();
}

void EquipedItemsDisplayer::update() {
  // Developer keys: the shop, then the treasure room, at once. The room's key manager
  // is reached by its registered name: the shop does not build on the treasure room.
  Input& input = runtime().system<Input>();
  if (input.keyDown("UpArrow")) ShopManager::Instance()->OpenShop();
  if (input.keyDown("P")) {
    std::vector<Component*> keys = runtime().findComponentsByClass("TR_KeyManager");
    // A scene without the key manager and one whose manager lacks the operation both leave this
    // null and end in the log line. If several managers exist, the first is used.
    const OperationInfo* open = keys.empty() ? nullptr : keys.front()->classInfo()->operation("OpenChestRoom");
    Json none, result;
    if (open) (void)open->call(*keys.front(), none, result);
    else Log::error("P: there is no treasure room in this scene");
  }
}

void EquipedItemsDisplayer::bind(ClassBuilder<EquipedItemsDisplayer>& b) {
  b.field("_meshRenderer", &EquipedItemsDisplayer::_meshRenderer)
      .field("_spawnableDisplayers", &EquipedItemsDisplayer::_spawnableDisplayers)
      .field("_animator", &EquipedItemsDisplayer::_animator)
      .property("_animationWinTrigger", [](const EquipedItemsDisplayer& d) { return d._animationWinTrigger; })
      .op("UpdatePlayerSkin", &EquipedItemsDisplayer::UpdatePlayerSkin);
}

// ---- ShopPreviewDisplayer

ShopPreviewDisplayer* ShopPreviewDisplayer::Instance() { return statics().preview.get(); }

void ShopPreviewDisplayer::awake() { statics().preview = Ref<ShopPreviewDisplayer>(this); }

// The unnamed flag carries the lock state and does not affect what is shown: a locked item appears
// like an owned one. An empty template just clears the spot.
void ShopPreviewDisplayer::DisplayEquipableItem(const ObjectTemplate& EquipableGO, bool) {
  destroyChildren(gameObject());
  if (GameObject* copy = copyUnder(runtime(), EquipableGO, gameObject())) copy->transform().setLocalPosition(Vec3(0));
}

// There is nothing to bind, since the copies go under the component's own object.
void ShopPreviewDisplayer::bind(ClassBuilder<ShopPreviewDisplayer>&) {}

// ---- PlayerEquipables

PlayerEquipables* PlayerEquipables::Instance() { return statics().equipables.get(); }

void PlayerEquipables::awake() { statics().equipables = Ref<PlayerEquipables>(this); }

// Without a parent nothing changes; with an empty template the worn object is removed and none
// replaces it. Unlike the preview spot, this also resets the copy's scale to 1.
void PlayerEquipables::SetEquipable(const ObjectTemplate& equipableObject) {
  GameObject* parent = _playerVisualParent.get();
  if (!parent) return;
  destroyChildren(*parent);
  if (GameObject* copy = copyUnder(runtime(), equipableObject, *parent)) {
    copy->transform().setLocalPosition(Vec3(0));
    copy->transform().setLocalScale(Vec3(1));
  }
}

void PlayerEquipables::bind(ClassBuilder<PlayerEquipables>& b) {
  b.field("_playerVisualParent", &PlayerEquipables::_playerVisualParent);
}

LIFESPAN_COMPONENT(SpawnableDisplayer)
LIFESPAN_COMPONENT(EquipedItemsDisplayer)
LIFESPAN_COMPONENT(ShopPreviewDisplayer)
LIFESPAN_COMPONENT(PlayerEquipables)

}  // namespace lifespan
