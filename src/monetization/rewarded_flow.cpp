// The rewarded half of the advertising controller: showing a rewarded ad for a
// button, matching the kit's notifications with the display they belong to, and
// running each outcome in the next frame update, never inside a notification.
#include <algorithm>

#include "monetization/monetization_manager.h"
#include "monetization/rewarded_button.h"
#include "platform/core/log.h"
#include "platform/core/runtime.h"
#include "platform/kits/ad_kit.h"
#include "platform/kits/analytics.h"
#include "platform/core/key_value_store.h"
#include "ui/ui_controller.h"

namespace lifespan {

namespace {
constexpr const char* kRewardedTotal = "MM_rewardedTotalCount";
// Displays kept for late notifications; decided ones make room first.
constexpr size_t kShowingsKept = 32;
}  // namespace

void MonetizationManager::InitRewardedVideo() {
  if (!rewardedRegistered_) {
    rewardedRegistered_ = true;
    AdKit& kit = adKit();
    listen(kit.onRewardedLoaded, [](const AdInfo&) {});
    listen(kit.onRewardedClicked, [](const AdInfo&) {});
    listen(kit.onRewardedLoadFailed, [this](const AdInfo& i, const AdError& e) { OnRewardedAdFailedEvent(i, e); });
    listen(kit.onRewardedDisplayFailed,
           [this](const AdInfo& i, const AdError& e) { OnRewardedAdFailedToDisplayEvent(i, e); });
    listen(kit.onRewardedDisplayed, [this](const AdInfo& i) { OnRewardedAdDisplayedEvent(i); });
    listen(kit.onRewardedHidden, [this](const AdInfo& i) { OnRewardedAdDismissedEvent(i); });
    listen(kit.onRewardedReceivedReward,
           [this](const AdInfo& i, const AdReward& r) { OnRewardedAdReceivedRewardEvent(i, r); });
  }
  LoadRewardedAd();
}

void MonetizationManager::LoadRewardedAd() {
  if (rewardedUnit_.empty()) {
    Log::error("[ERROR] Rewarded Ad Unit id is empty");
    return;
  }
  adKit().loadRewarded(rewardedUnit_);
}

bool MonetizationManager::isRewardedAdAvailable() const {
  return !rewardedUnit_.empty() && adKit().isRewardedReady(rewardedUnit_);
}

void MonetizationManager::ShowRewarded(const std::string& type, RewardedButton* buttonClicked) {
  lastRewardedButtonClicked = Ref<RewardedButton>(buttonClicked);
  lastRewardTypeShowing = type;
  if (isRewardedAdAvailable()) {
    rewardedTotalCount = rewardedTotalCount == INT32_MAX ? INT32_MAX : rewardedTotalCount + 1;
    const int n = rewardedTotalCount;
    runtime().store().setInt(kRewardedTotal, n);
    m_RewardedAdState = AdState::NOT_READY;
    GameplayEvents::NewDesignEvent("Rewarded:Displayed:" + type);
    Attribution::SendEvent("af_Ads_Rewarded_DisplayedType_" + type);
    if (n <= 20 || n % 5 == 0) Attribution::SendEvent("af_Ads_" + std::to_string(n) + "_Rewarded_Watched");
    Attribution::SendEvent("af_Ads_Rewarded_Displayed", {{"af_rewardType", type}, {"af_rewardedCount", std::to_string(n)}});
    hasCompletedLastRewarded = false;
    if (uint64_t display = adKit().showRewarded(rewardedUnit_)) {
      if (showings_.size() >= kShowingsKept) {
        auto done = std::find_if(showings_.begin(), showings_.end(),
                                 [](const RewardedShowing& s) { return s.validated || s.closed; });
        showings_.erase(done != showings_.end() ? done : showings_.begin());
      }
      RewardedShowing s;
      s.display = display;
      s.button = lastRewardedButtonClicked;
      s.type = type;
      showings_.push_back(std::move(s));
    }
  } else {
    Log::warning("No rewarded loaded to display");
  }
  HideAllRewardedButtons();
}

MonetizationManager::RewardedShowing* MonetizationManager::showing(uint64_t display) {
  for (auto& s : showings_)
    if (s.display == display) return &s;
  return nullptr;
}

void MonetizationManager::setLoadingLock(bool locked) {
  if (UIController* ui = UIController::Instance()) ui->SetLoadingLockScreenState(locked);
}

void MonetizationManager::OnRewardedAdDisplayedEvent(const AdInfo& info) {
  RewardedShowing* s = showing(info.displayId);
  // A displayed notification that arrives after its ad ended must not lock the
  // screens again: nothing would ever unlock them.
  if (!s || s->ended || s->rewarded || s->closed) return;
  setLoadingLock(true);
  shouldGiveReward = false;
}

void MonetizationManager::OnRewardedAdReceivedRewardEvent(const AdInfo& info, const AdReward&) {
  RewardedShowing* s = showing(info.displayId);
  if (!s) {
    Log::warning("A reward came for no rewarded ad awaiting one; ignored");
    return;
  }
  if (s->rewarded) return;  // the same reward delivered again
  s->rewarded = true;
  m_RewardedAdState = AdState::NOT_READY;
  hasCompletedLastRewarded = true;
  shouldGiveReward = true;
  rewardedClosed = true;
  rewardGiven = true;
  queueTryReward(*s);
  setLoadingLock(false);
}

void MonetizationManager::OnRewardedAdDismissedEvent(const AdInfo& info) {
  LoadRewardedAd();
  lastTimeAnAdShowed = now();
  setLoadingLock(false);
  if (RewardedShowing* s = showing(info.displayId); s && !s->ended) {
    s->ended = true;
    s->endedAt = runtime().time().unscaledTime;
  }
}

void MonetizationManager::OnRewardedAdFailedToDisplayEvent(const AdInfo& info, const AdError&) {
  LoadRewardedAd();
  setLoadingLock(false);
  // No reward and no close hook for an ad that never showed.
  std::erase_if(showings_, [&](const RewardedShowing& s) { return s.display == info.displayId && !s.rewarded; });
}

void MonetizationManager::OnRewardedAdFailedEvent(const AdInfo&, const AdError&) {
  // One retry pending at a time, so failures never pile up loads.
  cancelInvoke("LoadRewardedAd");
  invoke("LoadRewardedAd", kRewardedRetrySeconds);
}

void MonetizationManager::queueTryReward(RewardedShowing& s) {
  if (s.queued) return;
  s.queued = true;
  const uint64_t display = s.display;
  callbacksToRun.push_back([this, display] { TryReward(display); });
}

int MonetizationManager::pendingRewardedDisplays() const {
  int n = 0;
  for (auto& s : showings_) n += !s.validated && !s.closed;
  return n;
}

void MonetizationManager::update() {
  if (discarded_) return;
  // An ad hidden without its reward is closed once a late reward can no longer come.
  const double t = runtime().time().unscaledTime;
  for (auto& s : showings_)
    if (s.ended && !s.rewarded && !s.closed && t - s.endedAt >= kRewardGraceSeconds) queueTryReward(s);
  // Actions queued while these run are run too, oldest first.
  for (size_t i = 0; i < callbacksToRun.size(); ++i) {
    std::function<void()> action = std::move(callbacksToRun[i]);
    action();
  }
  callbacksToRun.clear();
  std::erase_if(showings_, [](const RewardedShowing& s) { return s.validated && s.ended; });
  if (started_ && runtime().time().time + 1e-9 >= nextButtonRefresh_) {
    nextButtonRefresh_ += kButtonRefreshSeconds;
    // After a long frame the refresh keeps its rhythm rather than catching up.
    if (nextButtonRefresh_ <= runtime().time().time) nextButtonRefresh_ = runtime().time().time + kButtonRefreshSeconds;
    UpdateAllRewardedButtonStates();
  }
}

void MonetizationManager::TryReward(uint64_t display) {
  RewardedShowing* s = showing(display);
  if (!s) return;
  s->queued = false;
  // Each display is rewarded at most once and closed at most once.
  if (s->rewarded && !s->validated) {
    s->validated = true;
    Ref<RewardedButton> button = s->button;
    std::string type = s->type;
    ValidateRewarded(button, type);
  } else if (!s->rewarded && !s->closed) {
    s->closed = true;
    CloseRewardedBeforeValidation(s->button, s->type);
  }
  hasCompletedLastRewarded = false;
}

void MonetizationManager::ValidateRewarded(Ref<RewardedButton> button, const std::string& type) {
  if (RewardedButton* b = button.get()) {
    Log::info("888888 ABOUT TO COLLECT");
    b->CollectReward();
  } else if (button.id().generation != 0) {
    Log::warning("The button of a watched rewarded ad is gone (the scene was reloaded); its reward is dropped");
  }
  GameplayEvents::NewDesignEvent("Rewarded:Watched:" + type);
  Attribution::SendEvent("af_Ads_Rewarded_Watched");
  if (ResetTimerWithRewarded) lastTimeAnAdShowed = now();
  hasCompletedLastRewarded = false;
}

void MonetizationManager::CloseRewardedBeforeValidation(Ref<RewardedButton> button, const std::string& type) {
  if (RewardedButton* b = button.get()) b->RewardedClosed();
  GameplayEvents::NewDesignEvent("Rewarded:Closed:" + type);
  Attribution::SendEvent("af_Ads_Rewarded_Closed");
}

void MonetizationManager::Editor_ValidateRewarded() {
  Log::error("Auto validate Rewarded video in editor");
  Ref<RewardedButton> button = lastRewardedButtonClicked;
  std::string type = lastRewardTypeShowing;
  callbacksToRun.push_back([this, button, type] { ValidateRewarded(button, type); });
}

// ---- buttons

void MonetizationManager::UpdateAllRewardedButtonStates() {
  if (TEST_MODE) return;
  if (isRewardedAdAvailable()) ShowAllRewardedButtons();
  else HideAllRewardedButtons();
}

namespace {
// SetStatus may show or hide objects whose hooks register buttons, so the list is
// walked by index and re-read each time.
void setAll(bool active) {
  auto& buttons = MonetizationManager::rewardedButtons();
  for (size_t i = 0; i < buttons.size(); ++i)
    if (RewardedButton* b = buttons[i].get()) b->SetStatus(active);
}
}  // namespace

void MonetizationManager::ShowAllRewardedButtons() { setAll(true); }
void MonetizationManager::HideAllRewardedButtons() { setAll(false); }

}  // namespace lifespan
