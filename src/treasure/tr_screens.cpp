/*
 * Drives the treasure screens: the key counters, the choice offered after a level, the room's
 * panel with its buttons, and touches on objects in the scene. The displays keep no key count of
 * their own; they subscribe to TR_KeyManager's events in awake and read the count again when one
 * comes. ShowAfterLevel picks between the way in, a rewarded offer and the calls wired for
 * neither. The rewarded buttons add keys, and the resulting event updates the open screen.
 * TR_TouchTarget stands apart and turns a press into a ray through the camera.
 */
#include "treasure/tr_screens.h"

#include <cmath>

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/screen.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/input/input.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/tween/tween.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_events.h"
#include "shop/shop_manager.h"
#include "treasure/tr_chest.h"
#include "treasure/tr_key_manager.h"
#include "ui/ui_controller.h"

namespace lifespan {

namespace {
const Color kWhite{1, 1, 1, 1};
const Color kGrey{0.5f, 0.5f, 0.5f, 1};

void setActive(const Ref<GameObject>& o, bool active) {
  if (GameObject* g = o.get()) g->setActive(active);
}

// Wraps a method without arguments as an event callback that does nothing once the component is
// destroyed. This matters because the events outlive a scene reload.
template <class T>
std::function<void()> callOn(T* c, void (T::*fn)()) {
  Ref<T> self(c);
  return [self, fn] {
    if (T* live = self.get()) (live->*fn)();
  };
}
}  // namespace

// ---- TR_RoadToChestRoomOverlay

void TR_RoadToChestRoomOverlay::awake() {
  using O = TR_RoadToChestRoomOverlay;
  // Subscribed in awake and not in onEnable, because Hide switches this object off and the shop's
  // exit event still has to reach Show.
  listen(TR_KeyManager::OnKeyUsedEvent(), callOn(this, &O::UpdateDisplayToCurrentKeyAmount));
  listen(TR_KeyManager::OnChestRoomOpenedEvent(), callOn(this, &O::Hide));
  listen(ShopManager::OnShopOpenedEvent(), callOn(this, &O::Hide));
  listen(ShopManager::OnShopExitEvent(), callOn(this, &O::Show));
}

void TR_RoadToChestRoomOverlay::start() {
  gameObject().setActive(true);
  UpdateDisplay(TR_KeyManager::Instance()->CurrentKeyNumber());
}

// With 2 keys, steps 0 and 1 are lit and trophies 0 and 1 are on; only trophy 1, the newest,
// shrinks from triple size. A repeated call with the same count plays this again. The trophy list
// may be shorter than the list of steps.
void TR_RoadToChestRoomOverlay::UpdateDisplay(int keyAmount) {
  for (size_t i = 0; i < _roadStepsFill.size(); ++i) {
    bool reached = int(i) < keyAmount;
    if (Image* step = _roadStepsFill[i].get()) step->color = reached ? _roadStepEnabledColor : _roadStepDisabledColor;
    Image* trophy = i < _trophysEnabled.size() ? _trophysEnabled[i].get() : nullptr;
    if (!trophy) continue;
    trophy->setEnabled(reached);
    if (reached && int(i) == keyAmount - 1) {
      trophy->transform().setLocalScale(Vec3(3));
      tweens().scale(trophy->gameObject(), 1.0f, 0.25f).ease(Ease::OutBack);
    }
  }
  if (Image* end = _finalStepFill.get()) end->color = keyAmount == 3 ? _roadStepEnabledColor : _roadStepDisabledColor;
}

void TR_RoadToChestRoomOverlay::UpdateDisplayToCurrentKeyAmount() {
  UpdateDisplay(TR_KeyManager::Instance()->CurrentKeyNumber());
}

void TR_RoadToChestRoomOverlay::Hide() { gameObject().setActive(false); }
void TR_RoadToChestRoomOverlay::Show() { gameObject().setActive(true); }

void TR_RoadToChestRoomOverlay::bind(ClassBuilder<TR_RoadToChestRoomOverlay>& b) {
  using O = TR_RoadToChestRoomOverlay;
  b.field("_roadStepDisabledColor", &O::_roadStepDisabledColor)
      .field("_roadStepEnabledColor", &O::_roadStepEnabledColor)
      .field("_roadStepsFill", &O::_roadStepsFill)
      .field("_trophysEnabled", &O::_trophysEnabled)
      .field("_finalStepFill", &O::_finalStepFill)
      .op("UpdateDisplay", &O::UpdateDisplay)
      .op("UpdateDisplayToCurrentKeyAmount", &O::UpdateDisplayToCurrentKeyAmount)
      .op("Hide", &O::Hide)
      .op("Show", &O::Show);
}

// ---- TR_GameplayKeyDisplayer

void TR_GameplayKeyDisplayer::awake() {
  Ref<TR_GameplayKeyDisplayer> self(this);
  listen(TR_KeyManager::OnKeyUsedEvent(), [self] {
    if (TR_GameplayKeyDisplayer* d = self.get()) d->UpdateKeyDisplay(TR_KeyManager::Instance()->CurrentKeyNumber());
  });
}

void TR_GameplayKeyDisplayer::onEnable() { UpdateKeyDisplay(TR_KeyManager::Instance()->CurrentKeyNumber()); }

void TR_GameplayKeyDisplayer::UpdateKeyDisplay(int currentKeyNumber) {
  if (Text* t = _currentKeyRecoltedText.get())
    t->setText(std::to_string(currentKeyNumber) + " / " + std::to_string(TR_KeyManager::Instance()->MaxKeyNumber()));
  for (size_t i = 0; i < _keyIcons.size(); ++i) {
    Image* icon = _keyIcons[i].get();
    if (!icon) continue;
    bool held = int(i) < currentKeyNumber;
    icon->color = held ? kWhite : kGrey;
    // Despite their names, _enabledColor and _disabledColor are used as sprites; the tint is the
    // white or grey set above.
    icon->sprite = held ? _enabledColor : _disabledColor;
  }
}

void TR_GameplayKeyDisplayer::bind(ClassBuilder<TR_GameplayKeyDisplayer>& b) {
  using D = TR_GameplayKeyDisplayer;
  b.field("_currentKeyRecoltedText", &D::_currentKeyRecoltedText)
      .field("_keyIcons", &D::_keyIcons)
      .field("_enabledColor", &D::_enabledColor)
      .field("_disabledColor", &D::_disabledColor)
      .op("UpdateKeyDisplay", &D::UpdateKeyDisplay);
}

// ---- TR_ManageDisplaying

namespace {
struct DisplayingStatics {
  Ref<TR_ManageDisplaying> instance;
};
}  // namespace

TR_ManageDisplaying* TR_ManageDisplaying::Instance() {
  return Runtime::current().statics<DisplayingStatics>().instance.get();
}

void TR_ManageDisplaying::awake() {
  auto& s = runtime().statics<DisplayingStatics>();
  if (!s.instance) s.instance = Ref<TR_ManageDisplaying>(this);
  // Keys granted by the rewarded offer open the way in at once.
  Ref<TR_ManageDisplaying> self(this);
  listen(TR_KeyManager::OnKeyUsedEvent(), [self] {
    TR_ManageDisplaying* d = self.get();
    // Key events also come during a level and in the room, so the buttons change only while this
    // screen is active. The count is tested because spending a key raises the same event.
    if (d && d->gameObject().activeInHierarchy() && TR_KeyManager::Instance()->canOpenChestRoom())
      d->EnableGoToChestRoomButton();
  });
}

void TR_ManageDisplaying::EnableChestRoomRewarded() {
  setActive(_goToChestRoomButton, false);
  setActive(_rewardedButtonChestRoom, true);
  setActive(_noThanksRewardedChestRoom, true);
}

void TR_ManageDisplaying::EnableGoToChestRoomButton() {
  setActive(_goToChestRoomButton, true);
  setActive(_rewardedButtonChestRoom, false);
  setActive(_noThanksRewardedChestRoom, false);
}

// With a maximum of 3, holding 3 shows the way in, 2 shows the rewarded offer, and 0 or 1 goes to
// Decline without opening the panel. The test for a maximum above 1 keeps a player with no keys
// from getting the offer when the maximum is 1.
void TR_ManageDisplaying::ShowAfterLevel() {
  TR_KeyManager* keys = TR_KeyManager::Instance();
  bool full = keys->canOpenChestRoom();
  bool oneShort = !full && keys->MaxKeyNumber() > 1 && keys->CurrentKeyNumber() == keys->MaxKeyNumber() - 1;
  if (!full && !oneShort) {
    Decline();
    return;
  }
  // AddKey leaves the store alone, and leaving the room reloads the scene; without this, keys
  // gathered in the level could be lost.
  keys->SaveKeyCount();
  if (UIController* ui = UIController::Instance()) ui->ShowPanelInstantly(UIPanelName::GO_TO_CHEST_ROOM, true);
  if (full) EnableGoToChestRoomButton();
  else EnableChestRoomRewarded();
}

void TR_ManageDisplaying::Decline() { invokeWiredCalls(_otherwise, "TR_ManageDisplaying '" + gameObject().path() + "'"); }

void TR_ManageDisplaying::bind(ClassBuilder<TR_ManageDisplaying>& b) {
  using D = TR_ManageDisplaying;
  b.field("_goToChestRoomButton", &D::_goToChestRoomButton)
      .field("_rewardedButtonChestRoom", &D::_rewardedButtonChestRoom)
      .field("_noThanksRewardedChestRoom", &D::_noThanksRewardedChestRoom)
      .field("_otherwise", &D::_otherwise)
      .op("EnableChestRoomRewarded", &D::EnableChestRoomRewarded)
      .op("EnableGoToChestRoomButton", &D::EnableGoToChestRoomButton)
      .op("ShowAfterLevel", &D::ShowAfterLevel)
      .op("Decline", &D::Decline);
}

// ---- TR_PannelTreasureRoom_KeyDisplayer

void TR_PannelTreasureRoom_KeyDisplayer::awake() {
  listen(TR_KeyManager::OnKeyUsedEvent(), callOn(this, &TR_PannelTreasureRoom_KeyDisplayer::UpdateKeyDisplay));
}

void TR_PannelTreasureRoom_KeyDisplayer::start() {
  if (UIController* ui = UIController::Instance()) ui->HidePanelInstantly(UIPanelName::TREASURE_ROOM);
}

void TR_PannelTreasureRoom_KeyDisplayer::onEnable() {
  // A fresh visit begins with full icons and no buttons; the next key event replaces this with the
  // real count.
  setActive(_rewardedButtonMoreKeys, false);
  setActive(_buttonNoThanksMoreKeys, false);
  setActive(_homeButton, false);
  for (const Ref<Image>& k : _availabeKeys)
    if (Image* icon = k.get()) icon->setEnabled(true);
  // Only once the panel is really shown: at the scene's start it is enabled to subscribe
  // and hidden again at once.
  if (started()) showScenery(true);
}

void TR_PannelTreasureRoom_KeyDisplayer::onDisable() { showScenery(false); }

void TR_PannelTreasureRoom_KeyDisplayer::showScenery(bool shown) {
  if (runtime().inBatch()) return;
  setActive(_scenery, shown);
  for (const Ref<GameObject>& o : _hiddenWhileOpen) setActive(o, !shown);
}

void TR_PannelTreasureRoom_KeyDisplayer::UpdateKeyDisplay() {
  // Keys picked up in a level raise the same event while the panel is hidden; the next onEnable
  // resets the icons anyway.
  if (!gameObject().activeSelf()) {
    Log::error("RETURNING BITCH");
    return;
  }
  int keys = TR_KeyManager::Instance()->CurrentKeyNumber();
  for (size_t i = 0; i < _availabeKeys.size(); ++i)
    if (Image* icon = _availabeKeys[i].get()) icon->setEnabled(int(i) < keys);
  UpdateRewardedButtonDisplay(keys);
}

// While a chest is left, a held key shows the key display and no key shows the two buttons. After
// the last chest only the home button is shown, even with keys left over. This relies on a chest
// being marked as collected before its key is spent.
void TR_PannelTreasureRoom_KeyDisplayer::UpdateRewardedButtonDisplay(int remainingKeys) {
  if (!TR_ChestManager::Instance()->AllChestsAreUnlocked()) {
    setActive(_keysRemainingDisplay, remainingKeys >= 1);
    setActive(_rewardedButtonMoreKeys, remainingKeys <= 0);
    setActive(_buttonNoThanksMoreKeys, remainingKeys <= 0);
    return;
  }
  setActive(_rewardedButtonMoreKeys, false);
  setActive(_buttonNoThanksMoreKeys, false);
  setActive(_keysRemainingDisplay, false);
  if (GameObject* home = _homeButton.get()) {
    home->setActive(true);
    home->transform().setLocalScale(Vec3(0));
    tweens().scale(*home, 1.0f, _homeButtonScaleUpTime).ease(_homeButtonEaseType);
  }
}

void TR_PannelTreasureRoom_KeyDisplayer::bind(ClassBuilder<TR_PannelTreasureRoom_KeyDisplayer>& b) {
  using D = TR_PannelTreasureRoom_KeyDisplayer;
  b.field("_homeButtonScaleUpTime", &D::_homeButtonScaleUpTime)
      .field("_homeButtonEaseType", &D::_homeButtonEaseType)
      .field("_availabeKeys", &D::_availabeKeys)
      .field("_rewardedButtonMoreKeys", &D::_rewardedButtonMoreKeys)
      .field("_buttonNoThanksMoreKeys", &D::_buttonNoThanksMoreKeys)
      .field("_keysRemainingDisplay", &D::_keysRemainingDisplay)
      .field("_homeButton", &D::_homeButton)
      .field("_scenery", &D::_scenery)
      .field("_hiddenWhileOpen", &D::_hiddenWhileOpen)
      .op("UpdateKeyDisplay", &D::UpdateKeyDisplay)
      .op("UpdateRewardedButtonDisplay", &D::UpdateRewardedButtonDisplay);
}

// ---- buttons

void TR_GoToChestRoomButton::bind(ClassBuilder<TR_GoToChestRoomButton>& b) { b.op("Action", &TR_GoToChestRoomButton::Action); }

void TR_NoThanksButton::Action() { TR_KeyManager::Instance()->CloseChestRoom(); }
void TR_NoThanksButton::bind(ClassBuilder<TR_NoThanksButton>& b) { b.op("Action", &TR_NoThanksButton::Action); }

void TR_HomeButton::Action() { TR_KeyManager::Instance()->CloseChestRoom(); }
void TR_HomeButton::bind(ClassBuilder<TR_HomeButton>& b) { b.op("Action", &TR_HomeButton::Action); }

void TR_GoToChestRoomRewardButton::CollectReward() {
  RewardedButton::CollectReward();
  // From 2 keys and a maximum of 3 this caps at 3. The event raised by AddKey is what makes
  // TR_ManageDisplaying swap the offer for the way in.
  TR_KeyManager::Instance()->AddKey(3);
}

void TR_MoreKeysRewardedButton::CollectReward() {
  RewardedButton::CollectReward();
  // The same event refreshes the room's panel: the icons return and the two buttons give way to
  // the key display.
  TR_KeyManager::Instance()->AddKey(3);
}

// ---- TR_TouchTarget

namespace {
// An enabled camera tagged MainCamera wins; failing that, the first enabled one found is used, and
// null is returned if there is none.
Camera* viewCamera(Runtime& rt) {
  Camera* any = nullptr;
  for (Camera* c : rt.findObjectsOfType<Camera>()) {
    if (!c->isActiveAndEnabled()) continue;
    if (c->gameObject().compareTag("MainCamera")) return c;
    if (!any) any = c;
  }
  return any;
}

// The renderer's projection: vertical field of view, left-handed, y up. Half the
// view's extent at unit depth, across and up.
Vec2 halfView(const Camera& cam) {
  // A 60 degree field on a 1600 by 900 screen gives tan 30 = 0.577 up and 0.577 * 1600 / 900 =
  // 1.026 across. The height is a divisor, so callers check it first.
  float w = float(Screen::width()), h = float(Screen::height());
  float tanHalf = std::tan(cam.fieldOfView * 0.5f * 3.14159265f / 180.0f);
  return {tanHalf * w / h, tanHalf};
}
}  // namespace

// The reverse of the mapping in update, with (0, 0) at the bottom left. An nx of 0.5 on a width of
// 1000 gives (0.5 + 1) * 1000 / 2 = 750.
Vec2 TR_TouchTarget::screenPoint() const {
  Camera* cam = viewCamera(runtime());
  if (!cam || Screen::height() <= 0) return {-1, -1};
  Transform& t = cam->transform();
  Vec3 d = transform().position() - t.position();
  float z = glm::dot(d, t.forward());
  // At the camera's plane the division by z would fail, and behind it the point would come out
  // mirrored, so both give (-1, -1), a point off the screen.
  if (z <= 0) return {-1, -1};
  Vec2 half = halfView(*cam);
  float nx = glm::dot(d, t.right()) / (z * half.x), ny = glm::dot(d, t.up()) / (z * half.y);
  return {(nx + 1) * float(Screen::width()) / 2, (ny + 1) * float(Screen::height()) / 2};
}

void TR_TouchTarget::update() {
  Runtime& rt = runtime();
  Input& input = rt.system<Input>();
  if (!input.pointerPressed()) return;
  UiEvents& ui = rt.system<UiEvents>();
  Vec2 p = input.pointerPosition();
  // A press on the interface must not also touch an object behind it.
  if (ui.pressLandedOnControl() || ui.isOverUi(p)) return;
  Camera* cam = viewCamera(rt);
  if (!cam || Screen::width() <= 0 || Screen::height() <= 0) return;
  Vec2 half = halfView(*cam);
  // Pixels become -1 to 1 across the view: x 750 of 1000 gives 0.5. Scaled by the half view and
  // added to forward, this makes a ray through the pressed pixel.
  float nx = 2 * p.x / float(Screen::width()) - 1, ny = 2 * p.y / float(Screen::height()) - 1;
  Transform& t = cam->transform();
  Vec3 dir = t.forward() + t.right() * (nx * half.x) + t.up() * (ny * half.y);
  auto hit = rt.system<PhysicsWorld>().raycast(t.position(), dir, cam->farClipPlane);
  Collider* c = hit ? hit->collider.get() : nullptr;
  if (!c) return;
  // The collider may sit on a child, so the walk goes up through the parents until it meets this
  // object. Returning there keeps it to one round of wired calls per press.
  for (Transform* o = &c->transform(); o; o = o->parent())
    if (&o->gameObject() == &gameObject()) {
      invokeWiredCalls(onTouch, "TR_TouchTarget '" + gameObject().path() + "'");
      return;
    }
}

void TR_TouchTarget::bind(ClassBuilder<TR_TouchTarget>& b) {
  b.field("onTouch", &TR_TouchTarget::onTouch).property("screenPoint", &TR_TouchTarget::screenPoint);
}

LIFESPAN_COMPONENT(TR_RoadToChestRoomOverlay)
LIFESPAN_COMPONENT(TR_GameplayKeyDisplayer)
LIFESPAN_COMPONENT(TR_ManageDisplaying)
LIFESPAN_COMPONENT(TR_PannelTreasureRoom_KeyDisplayer)
LIFESPAN_COMPONENT(TR_GoToChestRoomButton)
LIFESPAN_COMPONENT(TR_NoThanksButton)
LIFESPAN_COMPONENT(TR_HomeButton)
LIFESPAN_COMPONENT_BASED(TR_GoToChestRoomRewardButton, RewardedButton)
LIFESPAN_COMPONENT_BASED(TR_MoreKeysRewardedButton, RewardedButton)
LIFESPAN_COMPONENT(TR_TouchTarget)

}  // namespace lifespan
