/*
 * Carries out the rewards of the rewarded-ad buttons: coins go to the CurrencyManager, the mystery
 * gift's reveal is started through the MysteryManager, and a level skip goes to the LevelManager.
 * The coin and mystery buttons hide themselves before granting anything.
 */
#include "monetization/rewarded_buttons.h"

#include "game/level_manager.h"
#include "mystery/mystery_manager.h"
#include "platform/core/log.h"
#include "platform/ui/text.h"
#include "shop/currency_manager.h"

namespace lifespan {

void RB_FreeCurrency::start() {
  RewardedButton::start();
  // The label is optional; an amount of 100 shows as "+100".
  if (Text* t = RewardAmountDisplayer.get()) t->setText("+" + std::to_string(CoinRewardAmount));
}

void RB_FreeCurrency::CollectReward() {
  DisableButton();
  if (CurrencyManager* coins = CurrencyManager::Instance()) coins->AddCurrency(CoinRewardAmount);
  else Log::error("RB_FreeCurrency: no CurrencyManager in the scene; the coins are not added");
}

void RB_FreeCurrency::bind(ClassBuilder<RB_FreeCurrency>& b) {
  b.field("CoinRewardAmount", &RB_FreeCurrency::CoinRewardAmount)
      .field("RewardAmountDisplayer", &RB_FreeCurrency::RewardAmountDisplayer);
}

void RB_RewardMultiplier::CollectReward() { Log::error("CODE YOUR OWN BEHAVIOUR HERE"); }

void RB_UnlockDance::CollectReward() {
  Log::error("BUTTON CLICKED");
  DisableButton();
  // This starts the reveal and stores the gift index; the gift itself is unlocked when the panel's
  // last step calls OnGiftOpenedSequenceEnded().
  MysteryManager::Instance()->UnlockMysteryGift();
}

// The scene reload that follows replaces the screen, so the button is not hidden.
void RewardedSkipButton::CollectReward() { LevelManager::Instance()->SkipLevel(); }

LIFESPAN_COMPONENT_BASED(RB_FreeCurrency, RewardedButton)
LIFESPAN_COMPONENT_BASED(RB_RewardMultiplier, RewardedButton)
LIFESPAN_COMPONENT_BASED(RB_UnlockDance, RewardedButton)
LIFESPAN_COMPONENT_BASED(RewardedSkipButton, RewardedButton)

}  // namespace lifespan
