/*
 * Runs the mystery gift from gauge to reward. A display call opens the panel, reads the stored
 * index and sets a percentage; a tween then feeds the label and gauge, and its completion chooses
 * the unlock or the continue buttons. UnlockMysteryGift() starts the panel's reveal, whose last
 * step returns to OnGiftOpenedSequenceEnded() to unlock and equip the item. showPanel() must come
 * before giftToGive(), since it sets the index that the search starts from.
 */
#include "mystery/mystery_manager.h"

#include <cmath>

#include "mystery/mystery_item_pannel.h"
#include "platform/core/key_value_store.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/scene_file.h"
#include "platform/kits/analytics.h"
#include "platform/tween/tween.h"
#include "platform/ui/image.h"
#include "game/level_manager.h"
#include "platform/ui/text.h"
#include "settings/vibration_manager.h"
#include "shop/shop_item.h"
#include "shop/shop_manager.h"
#include "ui/ui_controller.h"

namespace lifespan {

namespace {
std::string percentText(float value) { return std::to_string(int(std::lround(value))) + "%"; }

// Locked and unlocked mystery items alike, in the shop's order, so a position in this list does
// not shift when a gift is unlocked.
std::vector<ShopItem_Spawnable*> allMysteryItems() {
  std::vector<ShopItem_Spawnable*> out;
  for (const Ref<ShopItem>& r : ShopManager::Instance()->AvailableItems())
    if (auto* s = dynamic_cast<ShopItem_Spawnable*>(r.get()); s && s->IsMystery()) out.push_back(s);
  return out;
}
}  // namespace

int MysteryManager::totalMysteryGiftCount() const {
  return int(ShopManager::Instance()->NotUnlockedMysteryItem().size());
}

ShopItem_Spawnable* MysteryManager::giftToGive() const {
  // The locked list shrinks with each gift, so the index is counted over every mystery
  // item instead; one unlocked meanwhile (a chest, the random unlock) is passed over.
  std::vector<ShopItem_Spawnable*> all = allMysteryItems();
  // A negative index is raised to 0 before the cast, which would otherwise turn it into a huge
  // one. With items A, B and C, index 1 and B already unlocked, C is returned.
  for (size_t i = size_t(std::max(0, currentMysteryGiftIndex)); i < all.size(); ++i)
    if (!all[i]->IsUnlocked()) return all[i];
  // Nothing is locked from the index on, so search again from the start for an item left behind.
  // With index 3, three items and only A locked, A is returned.
  for (ShopItem_Spawnable* s : all)
    if (!s->IsUnlocked()) return s;
  return nullptr;
}

void MysteryManager::showPanel() {
  if (UIController* ui = UIController::Instance()) ui->ShowPanel(UIPanelName::MYSTERY, true);
  if (class MysteryItemPannel* p = pannel.get()) p->ResetButtonScale();
  currentLevel = LevelManager::Instance()->CurrentLevelIndex + 1;
  // The store holds the index saved at the last unlock. With nothing stored, -1 + 1 aims at item
  // 0; a stored 2 aims at 3.
  currentMysteryGiftIndex = runtime().store().getInt(LAST_GIFT_INDEX_COUNT, -1) + 1;
}

void MysteryManager::noGiftLeft() {
  Log::error("No more Mystery Gift to unlock -> current mystery gift index = " + std::to_string(currentMysteryGiftIndex));
  GameplayEvents::NewDesignEvent("No More Mystery Gift To Unlock.");
  (void)runtime().reloadActiveScene();  // a failure is logged
}

void MysteryManager::DisplayMysteryPanel() {
  showPanel();
  if (!giftToGive()) {
    noGiftLeft();
    return;
  }
  int steps = std::max(1, totalStepsToGetGift);
  int r = currentLevel % steps;
  // With 5 steps, level 3 gives 60 and level 7 gives 40. Level 5 has remainder 0, which means a
  // completed gauge, so it gives 100 instead of 0.
  giftUnlockedPercentage = r == 0 ? 100.0f : float(r) / float(steps) * 100.0f;
  PlayMysterySuccessAnimation();
}

void MysteryManager::DisplayMysteryPanel(float openPercentage) {
  showPanel();
  Log::error("TOTAL MYSTERY GIFT " + std::to_string(totalMysteryGiftCount()));
  if (!giftToGive()) {
    noGiftLeft();
    return;
  }
  giftUnlockedPercentage = openPercentage;
  PlayMysterySuccessAnimation();
}

void MysteryManager::PlayMysterySuccessAnimation() {
  // The gauge starts one whole-number step below its goal: with 5 steps and a goal of 60 it runs
  // from 40 to 60.
  int step = 100 / std::max(1, totalStepsToGetGift);
  float from = giftUnlockedPercentage - float(step);
  class MysteryItemPannel* p = pannel.get();
  if (p) p->SetPercentageText(percentText(from));
  Text* label = p ? p->MysteryItemPercentage() : nullptr;
  GameObject& owner = label ? label->gameObject() : gameObject();
  Ref<MysteryManager> self(this);
  tweens()
      .value(owner, from, giftUnlockedPercentage, mysteryAnimationTime)
      .ease(Ease::InOutSine)
      .onUpdate([self](float v) {
        if (MysteryManager* m = self.get()) m->UpdatePercentageText(v);
      })
      .onComplete([self] {
        if (MysteryManager* m = self.get()) m->MysteryAnimationComplete();
      });
  LaunchLoopingVibrations(mysteryAnimationTime, 0.2f);
}

void MysteryManager::UpdatePercentageText(float value) {
  if (class MysteryItemPannel* p = pannel.get()) {
    p->SetPercentageText(percentText(value));
    p->SetGiftFillAmount(value / 100.0f);
  }
}

void MysteryManager::MysteryAnimationComplete() {
  class MysteryItemPannel* p = pannel.get();
  if (!p) return;
  if (giftUnlockedPercentage >= 100) p->DisplayUnlockButtons();
  else p->DisplayContinueButton();
}

void MysteryManager::UnlockMysteryGift() {
  Log::error("UNLOCKING MYSTERY GIFT");
  if (totalMysteryGiftCount() == 0) Log::error("NO MYSTERY GIFT IN MYSTERY GIFT ARRAY");
  if (class MysteryItemPannel* p = pannel.get()) p->PlayMysteryGiftUnlockSequence();
  // The index aimed at is stored, even when the search passed over it to a later item; the next
  // search skips unlocked items anyway.
  runtime().store().setInt(LAST_GIFT_INDEX_COUNT, currentMysteryGiftIndex);
}

void MysteryManager::OnGiftOpenedSequenceEnded() {
  // Looked up once and kept: after Unlock() another search would move on to the next locked item.
  ShopItem_Spawnable* gift = giftToGive();
  if (!gift) {
    // Nothing left to give: the parcel opens on an empty stand.
    Log::error("NO MYSTERY GIFT IN MYSTERY GIFT ARRAY");
    return;
  }
  gift->Unlock();
  gift->Select();
  gift->TryEquip();
  gift->gameObject().setActive(true);
  GameObject* holder = _mysteryGiftHolder.get();
  if (!holder) return;
  // Clears the model of an earlier gift so that copies do not pile up on the stand.
  destroyChildren(*holder);
  if (!gift->ObjectToSpawn()) return;
  if (GameObject* copy = instantiateTemplate(runtime(), gift->ObjectToSpawn(), &holder->transform())) {
    copy->transform().setPosition(holder->transform().position());
    copy->transform().setRotation(holder->transform().rotation());
    copy->setActive(true);
  }
}

// frequency is the interval between pulses in seconds, not a rate. The names match the operations
// listed in bind(), and StopLoopingVibrations() must cancel the same name that is repeated here.
void MysteryManager::LaunchLoopingVibrations(float duration, float frequency) {
  invokeRepeating("VibrateLight", 0, frequency);
  invoke("StopLoopingVibrations", duration);
}

void MysteryManager::StopLoopingVibrations() { cancelInvoke("VibrateLight"); }

void MysteryManager::VibrateLight() { VibrationManager::VibrateLight(); }

void MysteryManager::bind(ClassBuilder<MysteryManager>& b) {
  using M = MysteryManager;
  b.field("_mysteryGiftHolder", &M::_mysteryGiftHolder)
      .field("MysteryItemPannel", &M::pannel)
      .field("totalStepsToGetGift", &M::totalStepsToGetGift)
      .field("mysteryAnimationTime", &M::mysteryAnimationTime)
      .property("currentLevel", [](const M& m) { return m.currentLevel; })
      .property("currentMysteryGiftIndex", [](const M& m) { return m.currentMysteryGiftIndex; })
      .property("giftUnlockedPercentage", [](const M& m) { return m.giftUnlockedPercentage; })
      .property("totalMysteryGiftCount", &M::totalMysteryGiftCount)
      .property("giftToGive", [](const M& m) {
        // Bound as the item's identifier, empty when no gift is left.
        ShopItem_Spawnable* g = m.giftToGive();
        return g ? g->UniqueID() : std::string();
      })
      .op("DisplayMysteryPanel", [](M& m) { m.DisplayMysteryPanel(); })
      .op("DisplayMysteryPanelAt", [](M& m, float p) { m.DisplayMysteryPanel(p); })
      .op("UnlockMysteryGift", &M::UnlockMysteryGift)
      .op("OnGiftOpenedSequenceEnded", &M::OnGiftOpenedSequenceEnded)
      .op("StopLoopingVibrations", &M::StopLoopingVibrations)
      .op("VibrateLight", &M::VibrateLight);
}

LIFESPAN_COMPONENT(MysteryManager)

}  // namespace lifespan
