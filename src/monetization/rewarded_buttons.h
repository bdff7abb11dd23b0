#pragma once
// The kinds of rewarded-ad button: coins, a placeholder multiplier and a level skip.
#include "monetization/rewarded_button.h"

namespace lifespan {

class Text;

class RB_FreeCurrency : public RewardedButton {
 public:
  int CoinRewardAmount = 100;
  Ref<Text> RewardAmountDisplayer;

  void CollectReward() override;

  static void bind(ClassBuilder<RB_FreeCurrency>& b);

 protected:
  void start() override;
};

class RB_RewardMultiplier : public RewardedButton {
 public:
  void CollectReward() override;
};

// Opens the mystery gift once its ad has been watched.
class RB_UnlockDance : public RewardedButton {
 public:
  void CollectReward() override;
};

class RewardedSkipButton : public RewardedButton {
 public:
  void CollectReward() override;
};

}  // namespace lifespan
