/*
 * Connects the shop's on-screen controls to the managers behind them. Clicks go out as a tab event
 * or as direct calls to the panel controller and the shop, while display state comes back in two
 * ways: the progress counter listens for unlock events, and the unlock button polls price and
 * coins on a timer. The open button also runs its own icon animation from its frame update.
 */
#include "shop/shop_controls.h"

#include <cstdio>

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/tween/tween.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "shop/currency_manager.h"
#include "shop/shop_manager.h"
#include "ui/ui_controller.h"

namespace lifespan {

namespace {
struct TabStatics {
  Event<ShopTab*> onTabSelected;
};

// Callers must test the result: a missing controller is logged here and returned as null.
UIController* panels() {
  UIController* ui = UIController::Instance();
  if (!ui) Log::error("UIController instance is NULL. Please setup a UIController in the scene");
  return ui;
}
}  // namespace

// ---- ShopTab

Event<ShopTab*>& ShopTab::OnTabSelectedEvent() { return Runtime::current().statics<TabStatics>().onTabSelected; }

void ShopTab::awake() { _tabImage = Ref<Image>(getComponent<Image>()); }

// The event is shared by all tabs of a runtime, so the tab passes itself to tell listeners which
// one was clicked.
void ShopTab::OnTabClicked() { OnTabSelectedEvent().raise(this); }

void ShopTab::SetColor(const Color& tabColor) {
  if (Image* image = _tabImage.get()) image->color = tabColor;
}

void ShopTab::bind(ClassBuilder<ShopTab>& b) {
  b.field("_tabCategory", &ShopTab::_tabCategory)
      .op("OnTabClicked", &ShopTab::OnTabClicked)
      .op("SetColor", &ShopTab::SetColor);
}

// ---- ShopProgressTracker

void ShopProgressTracker::awake() { m_Text = Ref<Text>(getComponent<Text>()); }

void ShopProgressTracker::start() {
  // Fills the label at once, since the event reports only unlocks that happen from now on.
  UpdateCounter();
  Ref<ShopProgressTracker> self(this);
  listen(ShopManager::OnItemUnlocked(), [self](ShopItem*) {
    if (ShopProgressTracker* t = self.get()) t->UpdateCounter();
  });
}

void ShopProgressTracker::UpdateCounter() {
  Text* label = m_Text.get();
  if (!label) return;
  ShopManager* shop = ShopManager::Instance();
  char text[32];
  // Pads to at least two digits: 3 of 12 gives "03/12", and 100 items simply take three. Even two
  // ints of full length, with the slash and the terminator, fit in 32 characters.
  std::snprintf(text, sizeof text, "%02d/%02d", shop->UnlockedItems(), int(shop->AvailableItems().size()));
  label->setText(text);
}

void ShopProgressTracker::bind(ClassBuilder<ShopProgressTracker>& b) {
  b.op("UpdateCounter", &ShopProgressTracker::UpdateCounter);
}

// ---- BUTTON_ShowShop

void BUTTON_ShowShop::Action() {
  if (UIController* ui = panels()) ui->ShowPanelInstantly(UIPanelName::SHOP);
}

void BUTTON_ShowShop::update() {
  if (!_animateIcon) return;
  timer += runtime().time().deltaTime;
  if (timer < _delayBeforeSpriteChange) return;
  // Restarts from zero and drops the excess: with a delay of 2 seconds, a frame arriving at 2.3
  // does not shorten the next wait.
  timer = 0;
  // Without icons there is nothing to show, but the nudge still draws the eye.
  if (!_shopIcons.empty()) {
    // Steps before showing, and wraps round: with three icons, index 2 is followed by 0. The
    // modulo needs the list to be non-empty.
    currentSpriteIndex = (currentSpriteIndex + 1) % int(_shopIcons.size());
    if (Image* image = _buttonImage.get()) image->sprite = _shopIcons[size_t(currentSpriteIndex)];
  }
  if (Image* image = _buttonImage.get()) {
    Transform& t = image->transform();
    // The target lies against the image's own right axis: with right at (1, 0, 0) and _moveMult at
    // 10, an image at x = 100 heads for x = 90.
    runtime().system<Tweens>().move(image->gameObject(), t.position() - t.right() * _moveMult, _moveTime).pingPong(1);
  }
}

void BUTTON_ShowShop::bind(ClassBuilder<BUTTON_ShowShop>& b) {
  b.field("_animateIcon", &BUTTON_ShowShop::_animateIcon)
      .field("_shopIcons", &BUTTON_ShowShop::_shopIcons)
      .field("_buttonImage", &BUTTON_ShowShop::_buttonImage)
      .field("_moveMult", &BUTTON_ShowShop::_moveMult)
      .field("_moveTime", &BUTTON_ShowShop::_moveTime)
      .field("_delayBeforeSpriteChange", &BUTTON_ShowShop::_delayBeforeSpriteChange)
      .property("currentSpriteIndex", [](const BUTTON_ShowShop& s) { return s.currentSpriteIndex; })
      .op("Action", &BUTTON_ShowShop::Action);
}

// ---- BUTTON_CloseShop

void BUTTON_CloseShop::Action() {
  UIController* ui = panels();
  // Without a controller the shop is not told of the exit either, so the panel and the shop do not
  // get out of step.
  if (!ui) return;
  ui->ShowPanelInstantly(UIPanelName::GAMEPLAY, true);
  ShopManager::Instance()->OnShopExitButton();
}

void BUTTON_CloseShop::bind(ClassBuilder<BUTTON_CloseShop>& b) { b.op("Action", &BUTTON_CloseShop::Action); }

// ---- BUTTON_TryUnlockRandom

void BUTTON_TryUnlockRandom::start() {
  m_Button = Ref<Button>(getComponent<Button>());
  // The string must match the operation name given in bind. Because the state is polled, a change
  // in coins can take about half a second to reach the button.
  invokeRepeating("UpdateButtonState", 0.1f, 0.5f);
}

void BUTTON_TryUnlockRandom::Action() { ShopManager::Instance()->TryUnlockRandom(); }

void BUTTON_TryUnlockRandom::UpdateButtonState() {
  ShopManager* shop = ShopManager::Instance();
  const int price = shop->CurrentUnlockPrice();
  // Set before the coins are looked up, so the price is shown even when no currency manager
  // exists.
  if (Text* label = m_PriceDisplayer.get()) label->setText(std::to_string(price));
  CurrencyManager* coins = CurrencyManager::Instance();
  if (!coins) {
    Log::error("Your Currency Manager Instance is null. " + gameObject().name() + " can't update his state");
    return;
  }
  // Both conditions must hold: at a price of 100, having 100 coins is enough and 99 is not, and
  // the shop must also be accepting input.
  if (Button* button = m_Button.get()) button->interactable = coins->totalCurrency >= price && shop->CanInteract();
}

void BUTTON_TryUnlockRandom::bind(ClassBuilder<BUTTON_TryUnlockRandom>& b) {
  b.field("m_PriceDisplayer", &BUTTON_TryUnlockRandom::m_PriceDisplayer)
      .op("Action", &BUTTON_TryUnlockRandom::Action)
      .op("UpdateButtonState", &BUTTON_TryUnlockRandom::UpdateButtonState);
}

LIFESPAN_COMPONENT(ShopTab)
LIFESPAN_COMPONENT(ShopProgressTracker)
LIFESPAN_COMPONENT(BUTTON_ShowShop)
LIFESPAN_COMPONENT(BUTTON_CloseShop)
LIFESPAN_COMPONENT(BUTTON_TryUnlockRandom)

}  // namespace lifespan
