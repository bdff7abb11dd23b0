#pragma once
// One screen: its fade group fades it in and out, and the animation components beside
// it add their own movement to each show and hide.
#include <vector>

#include "platform/ui/canvas_group.h"
#include "ui/ui_panel_name.h"

namespace lifespan {

class UIPanelAnimation : public Component {
 public:
  virtual void ShowAnimation(float animDuration);
  virtual void HideAnimation(float animDuration);
};

class UIPanel : public Component {
 public:
  UIPanelName PanelName = UIPanelName::UNDEFINED;
  bool BlurBackground = false;

  CanvasGroup* PanelFadeGroup();

  void ShowInstantly();
  virtual void Show(float animDuration);
  void HideInstantly();
  void Hide(float animDuration);

  static void bind(ClassBuilder<UIPanel>& b);

 protected:
  void awake() override;
  Ref<CanvasGroup> m_PanelFadeGroup;

 private:
  void showAnimations(float duration);
  void hideAnimations(float duration);
  std::vector<Ref<UIPanelAnimation>> panelAnimations;
  int ltid = -1;
};

}  // namespace lifespan
