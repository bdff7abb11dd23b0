#pragma once
// The mystery gift: a hidden hat earned over levels. The level number sets the gauge,
// one step per level; a full gauge offers the gift (through a rewarded ad), whose
// reveal unlocks, selects and equips it and puts its model on the stand. Every mystery
// item is given once, in shop order; with none left the panel is skipped.
#include <vector>

#include "game/scene_singleton.h"

namespace lifespan {

class MysteryItemPannel;
class ShopItem_Spawnable;

class MysteryManager : public SceneSingleton<MysteryManager> {
 public:
  static constexpr const char* LAST_GIFT_INDEX_COUNT = "LastGiftIndex";

  Ref<GameObject> _mysteryGiftHolder;
  // "MysteryItemPannel" in scene files: the panel.
  Ref<MysteryItemPannel> pannel;
  int totalStepsToGetGift = 5;
  float mysteryAnimationTime = 0;

  int currentLevel = 0;
  int currentMysteryGiftIndex = 0;
  float giftUnlockedPercentage = 0;

  // Mystery items not unlocked yet.
  int totalMysteryGiftCount() const;
  // The gift the stored index aims at: the index counted over every mystery item in
  // shop order, skipping those already unlocked by other means; null when none is left.
  ShopItem_Spawnable* giftToGive() const;

  void DisplayMysteryPanel();
  void DisplayMysteryPanel(float openPercentage);
  void UnlockMysteryGift();
  void OnGiftOpenedSequenceEnded();
  void LaunchLoopingVibrations(float duration, float frequency);
  void PlayMysterySuccessAnimation();
  void UpdatePercentageText(float value);
  void MysteryAnimationComplete();
  void StopLoopingVibrations();
  void VibrateLight();

  static void bind(ClassBuilder<MysteryManager>& b);

 private:
  // Steps 1 to 4 of both displays; false when no panel could be shown.
  void showPanel();
  void noGiftLeft();
};

}  // namespace lifespan
