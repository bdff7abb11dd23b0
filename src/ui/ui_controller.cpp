/*
 * Finds panels by name in the scene's list and drives their show and hide, noting each panel shown
 * in a history; going back drops the last entry and shows the one beneath. The bottom offset takes
 * two steps: the setter stores it and raises a flag, and the next update turns it into anchors.
 * The instance and the offsets live in the runtime's statics rather than in the component, so a
 * new controller's start can apply the offset set under an earlier one.
 */
#include "ui/ui_controller.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/core/screen.h"
#include "platform/tween/tween.h"
#include "platform/ui/canvas.h"

namespace lifespan {

namespace {
struct UIControllerStatics {
  Ref<UIController> instance;
  float lastBottomOffset = 0;
  float lastBottomOffsetPIXELS = 0;
};
UIControllerStatics& statics() { return Runtime::current().statics<UIControllerStatics>(); }

void panelNotFound(UIPanelName name) { Log::error("[UIController] Panel not found : " + enumName(name)); }
}  // namespace

UIController* UIController::Instance() { return statics().instance.get(); }
float UIController::lastBottomOffset() { return statics().lastBottomOffset; }
float UIController::lastBottomOffsetPIXELS() { return statics().lastBottomOffsetPIXELS; }

void UIController::awake() {
  statics().instance = Ref<UIController>(this);
  // White with an alpha of 0, so the image cannot be seen until Flash raises it.
  if (Image* f = FlashImage.get()) f->color = Color::white(0);
  // Starts unlocked, whatever state the scene gives the lock object.
  SetLoadingLockScreenState(false);
}

// Goes through the setter again, so the offset is converted with this scene's scaler and its
// screen area is laid out on the next update.
void UIController::start() { SetScreenBottomOffset(statics().lastBottomOffsetPIXELS); }

void UIController::update() {
  if (scheduleUpdateOffset) applyOffset();
}

// Searches from the end, so of two panels with the same name the later one is found. Empty entries
// are passed over, and -1 means no match.
int UIController::GetPanelIndex(UIPanelName name) const {
  for (int i = int(UIPanels.size()) - 1; i >= 0; --i)
    if (const UIPanel* p = UIPanels[size_t(i)].get(); p && p->PanelName == name) return i;
  return -1;
}

// Compares with the last entry only: showing A twice in a row adds it once, while A, B, A keeps
// three entries.
void UIController::pushHistory(int i) {
  UIPanel* panel = UIPanels[size_t(i)].get();
  if (!screenHistory.empty() && screenHistory.back().get() == panel) return;
  screenHistory.emplace_back(panel);
}

void UIController::ShowPanel(UIPanelName name, bool HideOtherPanels) {
  int i = GetPanelIndex(name);
  if (i == -1) {
    panelNotFound(name);
    return;
  }
  Ref<UIPanel> panel = UIPanels[size_t(i)];
  panel->gameObject().setActive(true);
  if (HideOtherPanels)
    for (int j = 0; j < int(UIPanels.size()); ++j)
      if (j != i) HidePanel(j);
  if (!panel) return;  // a hide hook removed it
  pushHistory(i);
  panel->Show(AnimationDuration);
}

void UIController::ShowPanelInstantly(UIPanelName name, bool hideOtherPanels) {
  if (name == UIPanelName::TREASURE_ROOM) Log::error("TRYING TO SHOW TREASURE ROOM");
  int i = GetPanelIndex(name);
  if (i == -1) {
    panelNotFound(name);
    return;
  }
  Ref<UIPanel> panel = UIPanels[size_t(i)];
  panel->gameObject().setActive(true);
  // The target is hidden too, so what sits below it sees a disable and an enable.
  if (hideOtherPanels)
    for (int j = 0; j < int(UIPanels.size()); ++j) HidePanelInstantly(j);
  if (!panel) return;
  pushHistory(i);
  // Switches the target back on after the loop above has hidden it, and gives it back its alpha
  // and its input.
  panel->ShowInstantly();
}

void UIController::HidePanel(UIPanelName name) {
  int i = GetPanelIndex(name);
  if (i == -1) panelNotFound(name);
  else HidePanel(i);
}

void UIController::HidePanelInstantly(UIPanelName name) {
  int i = GetPanelIndex(name);
  if (i == -1) panelNotFound(name);
  else HidePanelInstantly(i);
}

// An index outside the list is ignored without a log, unlike an unknown name. Hiding leaves the
// history alone, so a hidden panel can still be its last entry.
void UIController::HidePanel(int i) {
  if (i < 0 || i >= int(UIPanels.size())) return;
  if (UIPanel* p = UIPanels[size_t(i)].get()) p->Hide(AnimationDuration);
}

void UIController::HidePanelInstantly(int n) {
  if (n < 0 || n >= int(UIPanels.size())) return;
  if (UIPanel* p = UIPanels[size_t(n)].get()) p->HideInstantly();
}

// Needs two entries, the current one and the one to return to: with A, B it drops B and gives A.
// The result is also null when the panel beneath no longer exists, and by then the current entry
// has been dropped.
UIPanel* UIController::popToPrevious() {
  if (screenHistory.size() < 2) {
    Log::error("Not enough screens in history");
    return nullptr;
  }
  screenHistory.pop_back();
  return screenHistory.back().get();
}

// The new top is on top already, so showing it does not push it again.
void UIController::ShowPreviousPanel() {
  if (UIPanel* top = popToPrevious()) ShowPanel(top->PanelName, true);
}

void UIController::ShowPreviousPanelInstantly() {
  if (UIPanel* top = popToPrevious()) ShowPanelInstantly(top->PanelName, true);
}

void UIController::Debug_PrintScreenHistoryPeek() {
  for (auto& p : screenHistory)
    if (UIPanel* panel = p.get()) (void)enumName(panel->PanelName);
}

// Earlier tweens on the overlay are cancelled first, so a hide that is still running cannot pull
// against a new show. Unscaled time lets the fade run while the game's time is stopped.
void UIController::fadeCashOverlay(float to) {
  CanvasGroup* overlay = CashOverlay.get();
  if (!overlay) {
    Log::error("[UIController] CashOverlay is not set");
    return;
  }
  tweens().cancelAll(overlay->gameObject());
  tweens().alpha(*overlay, to, AnimationDuration).ease(AnimationEase).ignoreTimeScale();
}

void UIController::ShowCashOverlay() { fadeCashOverlay(1); }
void UIController::HideCashOverlay() { fadeCashOverlay(0); }

void UIController::Flash() {
  Image* flash = FlashImage.get();
  if (!flash) {
    Log::error("Can't flash because FlashImage is null");
    return;
  }
  // A flash still running would go on writing its own alpha over the new one.
  tweens().cancel(ltFlash);
  flash->gameObject().setActive(true);
  flash->color = Color::white(1);
  // The callback holds a Ref and checks it at each step, so a tween that outlives the controller
  // does nothing.
  Ref<UIController> self(this);
  ltFlash = tweens()
                .value(gameObject(), FlashForce, 0.0f, FlashDuration)
                .ease(FlashEase)
                .onUpdate([self](float t) {
                  if (UIController* c = self.get()) c->updateFlashAlpha(t);
                })
                .id();
}

void UIController::updateFlashAlpha(float t) {
  if (Image* flash = FlashImage.get()) flash->color = Color::white(t);
}

void UIController::SetScreenBottomOffset(float pixels) {
  if (!ScreenOffset) {
    Log::error("You must fill a RectTransform as ScreenOffset");
    return;
  }
  // Several calls before the next update cost one layout, which uses the last values.
  scheduleUpdateOffset = true;
  statics().lastBottomOffsetPIXELS = pixels;
  // Converts screen pixels to the scaler's reference units: 100 pixels on a screen 2000 high with
  // a reference height of 1000 give 50. Without a scaler both heights are the same and the value
  // stays in pixels.
  const CanvasScaler* scaler = getComponent<CanvasScaler>();
  float referenceHeight = scaler ? scaler->referenceResolution.y : float(Screen::height());
  statics().lastBottomOffset = pixels / float(Screen::height()) * referenceHeight;
}

void UIController::applyOffset() {
  RectTransform* area = ScreenOffset.get();
  if (!area) {
    Log::error(" SCREEN OFFSET NOT FOUND");
    return;
  }
  // Anchors are fractions of the canvas. With no offset, a safe area starting at y 40 and 1900
  // high on a canvas of 2000 gives 0.02 at the bottom and 0.97 at the top.
  Rect s = Screen::safeArea();
  const Canvas* canvas = getComponent<Canvas>();
  Rect px = canvas ? canvas->pixelRect() : Rect{0, 0, float(Screen::width()), float(Screen::height())};
  float w = px.width, h = px.height;
  area->anchorMin = {s.x / w, (s.y + statics().lastBottomOffset) / h};
  area->anchorMax = {(s.x + s.width) / w, (s.y + s.height) / h};
  scheduleUpdateOffset = false;
}

void UIController::SetLoadingLockScreenState(bool locked) {
  if (GameObject* lock = RewardedLoadingLockGo.get()) lock->setActive(locked);
}

// The operations ending in Over pass false, so the other panels stay up; the plain ones use the
// overloads that hide them.
void UIController::bind(ClassBuilder<UIController>& b) {
  b.field("ScreenOffset", &UIController::ScreenOffset)
      .field("AnimationDuration", &UIController::AnimationDuration)
      .field("AnimationEase", &UIController::AnimationEase)
      .field("UIPanels", &UIController::UIPanels)
      .field("CashOverlay", &UIController::CashOverlay)
      .field("RewardedLoadingLockGo", &UIController::RewardedLoadingLockGo)
      .field("FlashImage", &UIController::FlashImage)
      .field("FlashDuration", &UIController::FlashDuration)
      .field("FlashForce", &UIController::FlashForce)
      .field("FlashEase", &UIController::FlashEase)
      .property("screenHistory",
                [](const UIController& c) {
                  // Entries whose panel is gone are left out, so this list can be shorter than the
                  // history.
                  std::vector<UIPanelName> names;
                  for (auto& p : c.screenHistory)
                    if (const UIPanel* panel = p.get()) names.push_back(panel->PanelName);
                  return names;
                })
      .property("ltFlash", [](const UIController& c) { return c.ltFlash; })
      .property("scheduleUpdateOffset", [](const UIController& c) { return c.scheduleUpdateOffset; })
      .property("lastBottomOffset", &UIController::lastBottomOffset)
      .property("lastBottomOffsetPIXELS", &UIController::lastBottomOffsetPIXELS)
      .op("ShowPanel", [](UIController& c, UIPanelName n) { c.ShowPanel(n); })
      .op("ShowPanelOver", [](UIController& c, UIPanelName n) { c.ShowPanel(n, false); })
      .op("ShowPanelInstantly", [](UIController& c, UIPanelName n) { c.ShowPanelInstantly(n); })
      .op("ShowPanelInstantlyOver", [](UIController& c, UIPanelName n) { c.ShowPanelInstantly(n, false); })
      .op("HidePanel", [](UIController& c, UIPanelName n) { c.HidePanel(n); })
      .op("HidePanelIndex", [](UIController& c, int i) { c.HidePanel(i); })
      .op("HidePanelInstantly", [](UIController& c, UIPanelName n) { c.HidePanelInstantly(n); })
      .op("ShowPreviousPanel", &UIController::ShowPreviousPanel)
      .op("ShowPreviousPanelInstantly", &UIController::ShowPreviousPanelInstantly)
      .op("ShowCashOverlay", &UIController::ShowCashOverlay)
      .op("HideCashOverlay", &UIController::HideCashOverlay)
      .op("Flash", &UIController::Flash)
      .op("SetScreenBottomOffset", &UIController::SetScreenBottomOffset)
      .op("SetLoadingLockScreenState", &UIController::SetLoadingLockScreenState);
}

LIFESPAN_COMPONENT(UIController)

}  // namespace lifespan
