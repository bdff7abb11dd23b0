/*
 * Fades a panel's canvas group, switches its object on and off, and passes each show and hide on
 * to the animation components found beside it. Showing and hiding share one tween id and cancel
 * the running fade before anything else is animated, so the latest request wins. A hide cuts input
 * at once but leaves the object active until its fade has ended.
 */
#include "ui/ui_panel.h"

#include "platform/core/registry.h"
#include "platform/tween/tween.h"
#include "ui/ui_controller.h"

namespace lifespan {

// Empty bodies let an animation answer only the show or only the hide.
void UIPanelAnimation::ShowAnimation(float) {}
void UIPanelAnimation::HideAnimation(float) {}

// The list is taken once, so an animation added to the object later is not told of shows and
// hides. Clearing it first avoids double entries.
void UIPanel::awake() {
  panelAnimations.clear();
  for (UIPanelAnimation* a : gameObject().getComponents<UIPanelAnimation>()) panelAnimations.emplace_back(a);
}

// Looked up on first use and then kept; a panel without a group searches again at each call and
// gets null.
CanvasGroup* UIPanel::PanelFadeGroup() {
  if (!m_PanelFadeGroup) m_PanelFadeGroup = Ref<CanvasGroup>(getComponent<CanvasGroup>());
  return m_PanelFadeGroup.get();
}

namespace {
// The fades take their ease, and hiding its length, from the scene's controller; a
// scene without one still fades, with the controller's defaults.
Ease fadeEase() {
  UIController* c = UIController::Instance();
  return c ? c->AnimationEase : kDefaultEase;
}
float hideDuration() {
  UIController* c = UIController::Instance();
  return c ? c->AnimationDuration : UIController::kDefaultAnimationDuration;
}
}  // namespace

void UIPanel::showAnimations(float duration) {
  for (auto& a : panelAnimations)
    if (UIPanelAnimation* p = a.get()) p->ShowAnimation(duration);
}

void UIPanel::hideAnimations(float duration) {
  for (auto& a : panelAnimations)
    if (UIPanelAnimation* p = a.get()) p->HideAnimation(duration);
}

void UIPanel::ShowInstantly() {
  gameObject().setActive(true);
  tweens().cancel(ltid);
  // A panel without a fade group is a scene fault; it still switches on and off.
  if (CanvasGroup* g = PanelFadeGroup()) {
    g->interactable = true;
    g->blocksRaycasts = true;
    g->setAlpha(1);
  }
  showAnimations(0);
}

void UIPanel::Show(float animDuration) {
  gameObject().setActive(true);
  // A hide still fading would otherwise switch the object off when it completes, after this show.
  tweens().cancel(ltid);
  if (CanvasGroup* g = PanelFadeGroup()) {
    g->interactable = true;
    g->blocksRaycasts = true;
    ltid = tweens().alpha(*g, 1.0f, animDuration).ease(fadeEase()).ignoreTimeScale().id();
  }
  showAnimations(animDuration);
}

void UIPanel::HideInstantly() {
  tweens().cancel(ltid);
  if (CanvasGroup* g = PanelFadeGroup()) {
    g->setAlpha(0);
    g->interactable = false;
    g->blocksRaycasts = false;
  }
  gameObject().setActive(false);
  hideAnimations(0);
}

void UIPanel::Hide(float animDuration) {
  tweens().cancel(ltid);
  if (CanvasGroup* g = PanelFadeGroup()) {
    g->interactable = false;
    g->blocksRaycasts = false;
    // The fade may end after the object has been destroyed, so its completion checks a Ref instead
    // of using the panel.
    Ref<GameObject> self(&gameObject());
    ltid = tweens()
               .alpha(*g, 0.0f, hideDuration())
               .ease(fadeEase())
               .ignoreTimeScale()
               .onComplete([self] {
                 if (GameObject* o = self.get()) o->setActive(false);
               })
               .id();
  } else {
    gameObject().setActive(false);
  }
  hideAnimations(animDuration);
}

void UIPanel::bind(ClassBuilder<UIPanel>& b) {
  b.field("PanelName", &UIPanel::PanelName)
      .field("BlurBackground", &UIPanel::BlurBackground)
      .property("ltid", [](const UIPanel& p) { return p.ltid; })
      .op("ShowInstantly", &UIPanel::ShowInstantly)
      .op("Show", &UIPanel::Show)
      .op("HideInstantly", &UIPanel::HideInstantly)
      .op("Hide", &UIPanel::Hide);
}

LIFESPAN_COMPONENT(UIPanel)
LIFESPAN_COMPONENT(UIPanelAnimation)

}  // namespace lifespan
