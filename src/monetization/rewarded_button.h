#pragma once
// Base of the buttons that offer a reward for watching a rewarded ad. A button
// registers with the advertising controller, hides while no rewarded ad is ready,
// asks for an ad when pressed and gets its reward through CollectReward(), which each
// kind overrides.
#include <string>

#include "platform/core/registry.h"

namespace lifespan {

class RewardedButton : public Component {
 public:
  // When true the ad logic only ever hides the button; its screen shows it.
  bool ManuallyControlDisabling = true;
  bool inited = false;

  virtual void EnableButton();
  // Grants the reward; the base hides the button. Runs in the controller's frame
  // update, never inside an ad kit notification.
  virtual void CollectReward();
  // The ad was closed without a reward.
  virtual void RewardedClosed() {}
  virtual void ShowRewardedVideo(const std::string& placementId);

  void Initialize();
  void UpdateStatus();
  void SetStatus(bool isActive);
  void DisableButton();

  static void bind(ClassBuilder<RewardedButton>& b);

 protected:
  void start() override;
  void onEnable() override;
  void onDestroy() override;
};

}  // namespace lifespan
