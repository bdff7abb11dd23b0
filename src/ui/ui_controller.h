#pragma once
// The only door to the screens: shows and hides panels by name, animated or at once,
// alone or over the others, keeps a history for "back", and carries the loading lock,
// the coin overlay, the white flash and the fitting of the screen area to the safe
// area above a bottom banner.
#include <vector>

#include "platform/tween/ease.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "ui/ui_panel.h"

namespace lifespan {

class UIController : public Component {
 public:
  static constexpr float kDefaultAnimationDuration = 0.25f;

  // The controller of the current scene: set at creation, the last one created wins.
  static UIController* Instance();

  Ref<RectTransform> ScreenOffset;
  float AnimationDuration = kDefaultAnimationDuration;
  Ease AnimationEase = kDefaultEase;
  std::vector<Ref<UIPanel>> UIPanels;
  Ref<CanvasGroup> CashOverlay;
  std::vector<Ref<UIPanel>> screenHistory;  // the current panel last
  Ref<GameObject> RewardedLoadingLockGo;
  Ref<Image> FlashImage;
  float FlashDuration = 0.15f;
  float FlashForce = 1;
  Ease FlashEase = kDefaultEase;

  void ShowPanel(UIPanelName name) { ShowPanel(name, true); }
  void ShowPanel(UIPanelName name, bool HideOtherPanels);
  void ShowPanelInstantly(UIPanelName name) { ShowPanelInstantly(name, true); }
  void ShowPanelInstantly(UIPanelName name, bool hideOtherPanels);
  void HidePanel(UIPanelName name);
  void HidePanel(int i);
  void HidePanelInstantly(UIPanelName name);
  void ShowPreviousPanel();
  void ShowPreviousPanelInstantly();
  void ShowCashOverlay();
  void HideCashOverlay();
  void Flash();
  void SetScreenBottomOffset(float pixels);
  void SetLoadingLockScreenState(bool locked);
  void Debug_PrintScreenHistoryPeek();

  // Class-level offsets; they outlive scene loads.
  static float lastBottomOffset();
  static float lastBottomOffsetPIXELS();

  static void bind(ClassBuilder<UIController>& b);

 protected:
  void awake() override;
  void start() override;
  void update() override;

 private:
  int GetPanelIndex(UIPanelName name) const;
  void HidePanelInstantly(int n);
  void applyOffset();
  void updateFlashAlpha(float t);
  void fadeCashOverlay(float to);
  void pushHistory(int i);
  UIPanel* popToPrevious();

  int ltFlash = -1;
  bool scheduleUpdateOffset = false;
};

}  // namespace lifespan
