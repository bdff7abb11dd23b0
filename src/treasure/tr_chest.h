#pragma once
// The room's chests. At the scene's start the chest manager makes one chest hold a
// random locked hat (also shown spinning as the room's best reward) and fills the
// others with coins; a tap on a chest while a key is held spins it open, pays once
// and spends the key.
#include <string>
#include <vector>

#include "game/scene_singleton.h"
#include "platform/core/object_template.h"
#include "platform/tween/ease.h"
#include "shop/shop_item.h"

namespace lifespan {

class Image;
class ParticleSystem;
class Text;

enum class ChestType : int32_t { Money = 0, Skin = 1 };
LIFESPAN_ENUM(ChestType, {"Money", 0}, {"Skin", 1});

// Adds the game's spinner to an object by its registered name (the treasure room and
// the gift stand do not build on the effects module).
void addSpinner(GameObject& o, const Vec3& degreesPerSecond);

class TR_Chest : public Component {
 public:
  Ref<GameObject> _skinDisplayerOffset;
  Ref<GameObject> _spinSprite;
  Ref<ParticleSystem> _onChestMoneyOpenedParticle;
  Ref<ParticleSystem> _onChestSkinOpenedParticle;
  Ref<GameObject> _chestUpObject;
  float _openAnimationTime = 0.8f;
  float _openessValue = 25;
  Ease _idleAnimationEase = Ease::InOutSine;
  float _onOpenAnimationTime = 0.2f;
  Ease _onOpenAnimationEase = Ease::OutQuad;
  float _delayAfterAnimation = 0.1f;
  float _scaleUpTime = 0.2f;
  float _chestScaleDownTime = 0.2f;
  Ease _scaleUpEase = Ease::OutBack;
  Ref<Image> _moneyIcone;
  Ref<GameObject> _chestVisual;
  Ref<Text> _moneyText;
  // Played as a key opens the chest (empty: none).
  std::string _openSound = "chest_open";

  bool HasBeenRecolted() const { return _hasBeenRecolted; }
  ChestType chestType() const { return _chestType; }
  int moneyAmount() const { return _moneyAmount; }
  ShopItem_Spawnable* skinToUnlock() const { return _skinToUnlock.get(); }

  void OnComplete();
  // The tap: the opening spin, then CollectReward.
  void Action();
  void OpenAnimationUpdate(float t);
  void CollectReward();
  void SetMoneyChest(int moneyAmout);
  void SetSkinChest(ShopItem_Spawnable* associatedSpawnable);

  static void bind(ClassBuilder<TR_Chest>& b);

 protected:
  void start() override;

 private:
  void wobble(float delay);
  void popIn(GameObject& o, Ease ease);
  void playCopyOf(ParticleSystem* effect);

  ChestType _chestType = ChestType::Money;
  bool _hasBeenRecolted = false;
  Ref<ShopItem_Spawnable> _skinToUnlock;
  int _moneyAmount = 0;
  Vec3 _localEulerAnglesAtStart{0, 0, 0};
  Vec3 _localEulerAnglesTarget{0, 360, 0};
};

class TR_ChestManager : public SceneSingleton<TR_ChestManager> {
 public:
  ShopCategoryItem _bestRewardCategory = ShopCategoryItem::HAT;
  std::vector<Ref<TR_Chest>> _allChests;
  std::vector<int> _possibleMoneyAmoutInChests;
  Ref<GameObject> _bestRewardSpawn;

  // The display model of the skin chest's hat; empty when the room holds coins only.
  const ObjectTemplate& bestRewardGO() const { return bestRewardGO_; }

  void InitializeChests();
  void SetBestReward();
  bool AllChestsAreUnlocked() const;

  static void bind(ClassBuilder<TR_ChestManager>& b);

 protected:
  void start() override;

 private:
  int moneyAmount();
  ObjectTemplate bestRewardGO_;
};

}  // namespace lifespan
