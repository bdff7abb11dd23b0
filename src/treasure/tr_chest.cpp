/*
 * Runs the treasure room's chests, from sharing out the rewards to paying them.
 * TR_ChestManager::start gives the chests their content, then shows the chosen hat's model. A tap
 * enters TR_Chest::Action, which needs a held key, spins the body by a tween, tips the lid and,
 * after a delay, calls CollectReward to pay and spend the key. Spending raises an event on which
 * the room's panel asks AllChestsAreUnlocked, so a chest has to be marked as collected first.
 */
#include "treasure/tr_chest.h"

#include <algorithm>

#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/scene_file.h"
#include "platform/fx/particle_system.h"
#include "platform/tween/tween.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "settings/vibration_manager.h"
#include "shop/currency_manager.h"
#include "shop/shop_manager.h"
#include "treasure/tr_key_manager.h"

namespace lifespan {

void addSpinner(GameObject& o, const Vec3& degreesPerSecond) {
  const ClassInfo* spinner = Registry::instance().find("RotationScript");
  const FieldInfo* speed = spinner ? spinner->field("rotationSpeed") : nullptr;
  if (!spinner || !spinner->create || !speed) {
    Log::error("addSpinner: no RotationScript registered; '" + o.path() + "' does not spin");
    return;
  }
  Component* c = spinner->create(o);
  std::string err = writeField(*c, *speed, Json::array({degreesPerSecond.x, degreesPerSecond.y, degreesPerSecond.z}));
  if (!err.empty()) Log::error("addSpinner: " + err);
}

// ---- TR_Chest

void TR_Chest::start() {
  if (GameObject* body = _chestVisual.get()) {
    // The opening spin blends between these two, so the body's resting pose is taken here, before
    // a tap can turn it. A body resting at y 30 gets the target y 390, the same pose one turn
    // later.
    _localEulerAnglesAtStart = body->transform().localEulerAngles();
    _localEulerAnglesTarget = _localEulerAnglesAtStart + Vec3(0, 360, 0);
  }
  wobble(runtime().random().range(0.1f, 3.0f));
  // The amount and the coin icon stay hidden until CollectReward shows them. It does not matter
  // whether the manager's start ran before or after this one, since neither the chest type nor the
  // amount is touched here.
  if (Text* t = _moneyText.get()) t->gameObject().setActive(false);
  if (Image* icon = _moneyIcone.get()) icon->setEnabled(false);
}

// One swing of the lid to _openessValue and back. When it ends, OnComplete starts the next after a
// fresh random pause, so the idle movement goes on by itself as long as the chest and its lid
// exist.
void TR_Chest::wobble(float delay) {
  GameObject* lid = _chestUpObject.get();
  if (!lid) return;
  Ref<TR_Chest> self(this);
  tweens()
      .rotateLocal(*lid, Vec3(0, 0, _openessValue), _openAnimationTime)
      .ease(_idleAnimationEase)
      .delay(delay)
      .pingPong(1)
      .onComplete([self] {
        if (TR_Chest* c = self.get()) c->OnComplete();
      });
}

void TR_Chest::OnComplete() { wobble(float(runtime().random().range(2, 5))); }

// Neither spends the key nor marks the chest; both wait for CollectReward, after the spin and the
// delay. Without a held key the chest does not react.
void TR_Chest::Action() {
  Log::error("CALLED CHEST ACTION A");
  if (TR_KeyManager::Instance()->CurrentKeyNumber() <= 0) return;
  Log::error("CALLED CHEST ACTION B");
  VibrationManager::VibrateLight();
  if (!_openSound.empty()) runtime().system<Audio>().play(_openSound);
  GameObject* body = _chestVisual.get();
  if (!body) {
    CollectReward();
    return;
  }
  // The tween can outlast the chest, for instance when the scene is reloaded in mid-spin, so the
  // callbacks hold a Ref and check it before use.
  Ref<TR_Chest> self(this);
  tweens()
      .value(*body, 0, 1, _onOpenAnimationTime)
      .ease(_onOpenAnimationEase)
      .onUpdate([self](float t) {
        if (TR_Chest* c = self.get()) c->OpenAnimationUpdate(t);
      })
      .onComplete([self] {
        TR_Chest* c = self.get();
        if (!c) return;
        if (GameObject* lid = c->_chestUpObject.get()) tweens().rotateLocal(*lid, Vec3(0, 0, 65), 0.1f);
        // Called by name: the string has to stay the same as the op registered in bind.
        c->invoke("CollectReward", c->_delayAfterAnimation);
      });
}

void TR_Chest::OpenAnimationUpdate(float t) {
  // An ease such as OutBack goes past 1 before it settles; the clamp keeps the body from turning
  // beyond the full circle. With a start y of 30, t = 0.25 gives 30 + 360 * 0.25 = 120.
  t = std::clamp(t, 0.0f, 1.0f);
  // Euler angles blended as numbers, so the body turns a whole 360 degrees.
  if (GameObject* body = _chestVisual.get())
    body->transform().setLocalEulerAngles(_localEulerAnglesAtStart + (_localEulerAnglesTarget - _localEulerAnglesAtStart) * t);
}

void TR_Chest::popIn(GameObject& o, Ease ease) {
  o.transform().setLocalScale(Vec3(0));
  tweens().scale(o, 1.0f, _scaleUpTime).ease(ease);
}

// Plays a copy placed 0.1 units behind the chest, against its forward direction, and facing that
// way. The effect set in the scene is left as it is.
void TR_Chest::playCopyOf(ParticleSystem* effect) {
  if (!effect) return;
  GameObject* copy = runtime().instantiate(effect->gameObject());
  if (!copy) return;
  Vec3 forward = transform().forward();
  copy->transform().setPosition(transform().position() - forward * 0.1f);
  copy->transform().setRotation(quatLookRotation(-forward, Vec3(0, 1, 0)));
  copy->setActive(true);
  if (auto* ps = copy->getComponent<ParticleSystem>()) ps->Play();
}

void TR_Chest::CollectReward() {
  TR_KeyManager* keys = TR_KeyManager::Instance();
  // Asked again although Action did: another chest may have spent the last key during this one's
  // spin and delay.
  if (keys->CurrentKeyNumber() <= 0) return;
  if (GameObject* body = _chestVisual.get()) tweens().scale(*body, 0.0f, _chestScaleDownTime);
  // A second tap during the spin can bring a second call; the flag lets only the first one pay and
  // spend a key.
  if (_hasBeenRecolted) return;
  _hasBeenRecolted = true;

  std::string message;
  ShopItem_Spawnable* hat = _skinToUnlock.get();
  // A chest of type Skin whose hat is no longer there goes to the coin branch and pays
  // _moneyAmount.
  if (_chestType == ChestType::Skin && hat) {
    if (GameObject* glow = _spinSprite.get()) glow->setActive(true);
    GameObject* parent = _skinDisplayerOffset.get();
    GameObject* copy = parent && hat->ObjectToSpawn()
                           ? instantiateTemplate(runtime(), hat->ObjectToSpawn(), &parent->transform())
                           : nullptr;
    playCopyOf(_onChestSkinOpenedParticle.get());
    if (copy) {
      copy->transform().setLocalPosition(Vec3(0));
      copy->setActive(true);
      copy->transform().setLocalScale(Vec3(0));
      tweens().scale(*copy, 1.0f, _scaleUpTime);
      copy->transform().setLocalEulerAngles(Vec3(0, -90, 0));
      addSpinner(*copy, Vec3(0, 50, 0));
    }
    hat->Unlock();
    message = "Collected Skin";
  } else {
    if (GameObject* glow = _spinSprite.get()) glow->setActive(false);
    if (Image* icon = _moneyIcone.get()) {
      icon->setEnabled(true);
      popIn(icon->gameObject(), _scaleUpEase);
    }
    if (Text* t = _moneyText.get()) {
      t->gameObject().setActive(true);
      popIn(t->gameObject(), _scaleUpEase);
    }
    playCopyOf(_onChestMoneyOpenedParticle.get());
    if (CurrencyManager* coins = CurrencyManager::Instance()) coins->AddCurrency(_moneyAmount);
    else Log::error("TR_Chest: no CurrencyManager in the scene; the coins are not added");
    message = "Collected " + std::to_string(_moneyAmount) + "Money";
  }
  Log::error(message);
  VibrationManager::VibrateHeavy();
  // Last, because UseKey raises the key event at once and the room's panel then reads
  // HasBeenRecolted through AllChestsAreUnlocked. Were the flag set after this call, the final
  // chest would still count as closed and the home button would not appear.
  keys->UseKey();
}

void TR_Chest::SetMoneyChest(int moneyAmout) {
  _moneyAmount = moneyAmout;
  _chestType = ChestType::Money;
  if (Text* t = _moneyText.get()) t->setText(std::to_string(moneyAmout));
}

void TR_Chest::SetSkinChest(ShopItem_Spawnable* associatedSpawnable) {
  _skinToUnlock = Ref<ShopItem_Spawnable>(associatedSpawnable);
  _chestType = ChestType::Skin;
  if (Text* t = _moneyText.get()) t->gameObject().setActive(false);
}

void TR_Chest::bind(ClassBuilder<TR_Chest>& b) {
  using C = TR_Chest;
  b.field("_skinDisplayerOffset", &C::_skinDisplayerOffset)
      .field("_spinSprite", &C::_spinSprite)
      .field("_onChestMoneyOpenedParticle", &C::_onChestMoneyOpenedParticle)
      .field("_onChestSkinOpenedParticle", &C::_onChestSkinOpenedParticle)
      .field("_chestUpObject", &C::_chestUpObject)
      .field("_openAnimationTime", &C::_openAnimationTime)
      .field("_openessValue", &C::_openessValue)
      .field("_idleAnimationEase", &C::_idleAnimationEase)
      .field("_onOpenAnimationTime", &C::_onOpenAnimationTime)
      .field("_onOpenAnimationEase", &C::_onOpenAnimationEase)
      .field("_delayAfterAnimation", &C::_delayAfterAnimation)
      .field("_scaleUpTime", &C::_scaleUpTime)
      .field("_chestScaleDownTime", &C::_chestScaleDownTime)
      .field("_scaleUpEase", &C::_scaleUpEase)
      .field("_moneyIcone", &C::_moneyIcone)
      .field("_chestVisual", &C::_chestVisual)
      .field("_moneyText", &C::_moneyText)
      .field("_openSound", &C::_openSound)
      .property("HasBeenRecolted", &C::HasBeenRecolted)
      .property("ChestType", &C::chestType)
      .property("_moneyAmount", &C::moneyAmount)
      .property("_skinToUnlock", [](const C& c) { return Ref<ShopItem_Spawnable>(c.skinToUnlock()); })
      .op("Action", &C::Action)
      .op("OnComplete", &C::OnComplete)
      .op("OpenAnimationUpdate", &C::OpenAnimationUpdate)
      .op("CollectReward", &C::CollectReward)
      .op("SetMoneyChest", &C::SetMoneyChest);
}

// ---- TR_ChestManager

void TR_ChestManager::start() {
  // The order matters: SetBestReward shows the template that InitializeChests has just stored, and
  // shows nothing while it is empty.
  InitializeChests();
  SetBestReward();
}

// Each chest draws on its own, so two may hold the same amount. With {50, 100, 200} the range runs
// from 0 to 3 with the upper end left out, giving index 0, 1 or 2.
int TR_ChestManager::moneyAmount() {
  if (_possibleMoneyAmoutInChests.empty()) {
    Log::error("TR_ChestManager: _possibleMoneyAmoutInChests is empty; the chest holds no coins");
    return 0;
  }
  return _possibleMoneyAmoutInChests[size_t(runtime().random().range(0, int(_possibleMoneyAmoutInChests.size())))];
}

void TR_ChestManager::InitializeChests() {
  bestRewardGO_ = {};
  // The slot for the hat is drawn before the list is walked. If that slot's Ref is empty the loop
  // skips it, so no chest gets the hat and bestRewardGO_ stays empty.
  int skin = runtime().random().range(0, int(_allChests.size()));
  // With no hat to give (every hat owned, or a category that holds no hats) the room is
  // all money chests rather than a chest that pays nothing.
  ShopItem_Spawnable* hat = nullptr;
  if (_bestRewardCategory == ShopCategoryItem::HAT && !_allChests.empty())
    hat = dynamic_cast<ShopItem_Spawnable*>(ShopManager::Instance()->GetRandomItemNotUnlocked(_bestRewardCategory));
  else if (!_allChests.empty())
    Log::error("TR_ChestManager: the best reward must be a HAT; every chest holds coins");
  if (hat && !hat->ObjectToSpawn()) hat = nullptr;
  for (int i = 0; i < int(_allChests.size()); ++i) {
    TR_Chest* chest = _allChests[size_t(i)].get();
    if (!chest) continue;
    if (i == skin && hat) {
      bestRewardGO_ = hat->ObjectToSpawn();
      chest->SetSkinChest(hat);
    } else {
      chest->SetMoneyChest(moneyAmount());
    }
  }
}

void TR_ChestManager::SetBestReward() {
  GameObject* spawn = _bestRewardSpawn.get();
  if (!spawn || !bestRewardGO_) return;
  GameObject* copy = instantiateTemplate(runtime(), bestRewardGO_, &spawn->transform());
  if (!copy) return;
  copy->transform().setLocalPosition(Vec3(0));
  copy->setActive(true);
  copy->transform().setLocalEulerAngles(Vec3(-18, 0, 0));
  copy->transform().setLocalScale(Vec3(1.5f));
  addSpinner(*copy, Vec3(0, 50, 0));
}

// Missing chests count as opened, so an empty slot cannot keep the home button away. An empty list
// gives true.
bool TR_ChestManager::AllChestsAreUnlocked() const {
  return std::all_of(_allChests.begin(), _allChests.end(), [](const Ref<TR_Chest>& c) {
    const TR_Chest* chest = c.get();
    return !chest || chest->HasBeenRecolted();
  });
}

void TR_ChestManager::bind(ClassBuilder<TR_ChestManager>& b) {
  using M = TR_ChestManager;
  b.field("_bestRewardCategory", &M::_bestRewardCategory)
      .field("_allChests", &M::_allChests)
      .field("_possibleMoneyAmoutInChests", &M::_possibleMoneyAmoutInChests)
      .field("_bestRewardSpawn", &M::_bestRewardSpawn)
      .property("AllChestsAreUnlocked", &M::AllChestsAreUnlocked)
      .property("HasBestReward", [](const M& m) { return bool(m.bestRewardGO()); })
      .op("InitializeChests", &M::InitializeChests)
      .op("SetBestReward", &M::SetBestReward);
}

LIFESPAN_COMPONENT(TR_Chest)
LIFESPAN_COMPONENT(TR_ChestManager)

}  // namespace lifespan
