/*
 * Ties a button's visibility to whether a rewarded ad is available, and passes requests for a
 * video to the monetization manager. Each button joins the manager's shared list when initialised
 * and leaves it when destroyed. Hiding only deactivates the object, so a hidden button stays in
 * the list and can be shown again.
 */
#include "monetization/rewarded_button.h"

#include <algorithm>

#include "monetization/monetization_manager.h"
#include "platform/core/log.h"

namespace lifespan {

void RewardedButton::start() {
  if (MonetizationManager::Instance()) Initialize();
}

void RewardedButton::onEnable() { UpdateStatus(); }

void RewardedButton::onDestroy() {
  if (!MonetizationManager::Instance()) return;
  auto& buttons = MonetizationManager::rewardedButtons();
  // Also sweeps out references that have gone empty, not just this button's own.
  std::erase_if(buttons, [this](const Ref<RewardedButton>& b) { return b.get() == this || !b; });
}

void RewardedButton::Initialize() {
  // Set before UpdateStatus() is called, which would otherwise find it false and call back into
  // this method without end.
  inited = true;
  if (!MonetizationManager::Instance()) return;
  auto& buttons = MonetizationManager::rewardedButtons();
  if (std::none_of(buttons.begin(), buttons.end(), [this](const Ref<RewardedButton>& b) { return b.get() == this; }))
    buttons.emplace_back(this);
  UpdateStatus();
}

void RewardedButton::UpdateStatus() {
  if (!inited) {
    Initialize();
    return;  // Initialize ends with the update
  }
  MonetizationManager* m = MonetizationManager::Instance();
  if (!m) return;
  // A missing ad hides the button in both modes. With ManuallyControlDisabling set, an available
  // ad does not bring it back; something else has to call EnableButton().
  if (!m->isRewardedAdAvailable()) DisableButton();
  else if (!ManuallyControlDisabling) EnableButton();
}

// Follows the same rule as UpdateStatus(), but with the caller's answer in place of the manager's.
void RewardedButton::SetStatus(bool isActive) {
  if (!isActive) DisableButton();
  else if (!ManuallyControlDisabling) EnableButton();
}

void RewardedButton::EnableButton() {
  Log::info("THERE");
  gameObject().setActive(true);
}

void RewardedButton::DisableButton() { gameObject().setActive(false); }

void RewardedButton::CollectReward() { DisableButton(); }

void RewardedButton::ShowRewardedVideo(const std::string& placementId) {
  if (MonetizationManager* m = MonetizationManager::Instance()) m->ShowRewarded(placementId, this);
  else Log::error("No Monetization Manager found");
}

void RewardedButton::bind(ClassBuilder<RewardedButton>& b) {
  b.field("ManuallyControlDisabling", &RewardedButton::ManuallyControlDisabling)
      .property("inited", [](const RewardedButton& r) { return r.inited; })
      .op("EnableButton", [](RewardedButton& r) { r.EnableButton(); })
      .op("CollectReward", [](RewardedButton& r) { r.CollectReward(); })
      .op("RewardedClosed", [](RewardedButton& r) { r.RewardedClosed(); })
      .op("ShowRewardedVideo", [](RewardedButton& r, std::string placement) { r.ShowRewardedVideo(placement); })
      .op("Initialize", &RewardedButton::Initialize)
      .op("UpdateStatus", &RewardedButton::UpdateStatus)
      .op("SetStatus", &RewardedButton::SetStatus)
      .op("DisableButton", &RewardedButton::DisableButton);
}

LIFESPAN_COMPONENT(RewardedButton)

}  // namespace lifespan
