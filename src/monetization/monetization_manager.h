#pragma once
// The game's advertising controller. The first one created survives scene loads and
// later copies discard themselves. It starts the ad kit once per launch with the
// player's consent, keeps one interstitial, one rewarded ad and one banner loaded,
// paces interstitials, runs the rewards of rewarded-ad buttons on the frame loop,
// counts launches and ads shown, and sends the advertising analytics events.
//
// The six ad-unit fields and SdkKeySetting name settings (see ad_settings.h); the
// identifiers themselves are read from the configuration at creation.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "monetization/ad_state.h"
#include "platform/core/registry.h"

namespace lifespan {

class AdKit;
struct AdInfo;
struct AdError;
struct AdReward;
struct AdKitConfiguration;
class RewardedButton;

class MonetizationManager : public Component {
 public:
  static constexpr float kBannerOffsetPixels = 100;
  static constexpr float kInterstitialRetrySeconds = 1;
  static constexpr float kRewardedRetrySeconds = 3;
  static constexpr float kBannerRetrySeconds = 2;
  static constexpr float kButtonRefreshSeconds = 0.5f;
  // A reward may come shortly after its ad was hidden; the close path waits this long
  // (unscaled) before it decides that none will come.
  static constexpr double kRewardGraceSeconds = 1.0;

  // The surviving controller; null until the first one is created.
  static MonetizationManager* Instance();

  bool EnableMonetisation = false;
  bool ActivateAds = false;
  bool ActivateBanner = false;
  bool TEST_MODE = false;
  std::string TestDeviceId;
  bool ResetTimerWithRewarded = true;
  bool hasCompletedLastRewarded = false;
  int interstitialTotalCount = 0;
  int rewardedTotalCount = 0;
  float AdShowingFrequency = 30;
  float lastTimeAnAdShowed = 0;
  std::string lastRewardTypeShowing;
  bool m_IsRewardedAvailable = false;
  bool m_IsInterstitialAvailable = false;
  AdState m_InterstitialAdState = AdState::NOT_READY;
  AdState m_RewardedAdState = AdState::NOT_READY;
  std::string SdkKeySetting = "AD_SDK_KEY";
  std::string MAX_iOS_interstitialAdUnitId;
  std::string MAX_iOS_rewardedAdUnitId;
  std::string MAX_iOS_bannerAdUnitId;
  std::string MAX_Android_interstitialAdUnitId;
  std::string MAX_Android_rewardedAdUnitId;
  std::string MAX_Android_bannerAdUnitId;
  Color MAX_BannerBackgroundColor{1, 1, 1, 1};
  std::vector<std::function<void()>> callbacksToRun;
  int interstitialLoadTries = 0;
  int rewardedLoadTries = 0;
  std::string AdMobAppId;
  Ref<RewardedButton> lastRewardedButtonClicked;
  bool rewardGiven = false;
  bool shouldGiveReward = false;
  bool rewardedClosed = false;
  float m_CameraDefaultFar = 100;

  // ---- class-level
  // Every rewarded-ad button registered so far (each at most once).
  static std::vector<Ref<RewardedButton>>& rewardedButtons();
  // Copies discarded since the surviving controller started (scene reloads).
  static int CurrentSession();
  static int SessionCount();
  static void setSessionCount(int value);
  static int LastIAPOpenSession();
  static void setLastIAPOpenSession(int value);
  // The no-ads offer shows its sale badge.
  static bool IAPSale();

  // ---- operations
  void ShowInterstitial();
  void ShowRewarded(const std::string& type, RewardedButton* buttonClicked);
  void RemoveAds();
  void ResetTime();
  void IAP_PanelOpened();
  void LoadBannerAd();
  void ShowBanner();
  void HideBanner();
  void InitializeBanner();
  void InitInterstitialVideo();
  void InitRewardedVideo();
  void LoadInterstitial();
  void LoadRewardedAd();
  void UpdateAllRewardedButtonStates();
  void ShowAllRewardedButtons();
  void HideAllRewardedButtons();
  void Editor_ValidateRewarded();
  void PauseGame() {}
  void ResumeGame() {}
  void CheckRewardedCallbackState() {}
  void CheckInterstitialCallbackState();

  bool isRewardedAdAvailable() const;
  bool isInterstitialAdAvailable() const;
  AdState InterstitialAdState() const { return m_InterstitialAdState; }
  AdState RewardedAdState() const { return m_RewardedAdState; }
  // The identifiers read from the configuration (log only masked forms of them).
  const std::string& InterstitialAdUnitID() const { return interstitialUnit_; }
  const std::string& RewardedAdUnitID() const { return rewardedUnit_; }
  const std::string& BannerAdUnitID() const { return bannerUnit_; }
  float CurrentScreenOffsetNeeded() const { return 0; }

  // ---- state for the driver and tests
  bool started() const { return started_; }
  bool bannerShown() const { return bannerShown_; }
  // Rewarded displays whose outcome has not run yet.
  int pendingRewardedDisplays() const;

  static void bind(ClassBuilder<MonetizationManager>& b);

 protected:
  void awake() override;
  void start() override;
  void update() override;

 private:
  // One rewarded display, from the show call to its outcome, so each notification
  // is matched with the display (and the button) it belongs to.
  struct RewardedShowing {
    uint64_t display = 0;
    Ref<RewardedButton> button;
    std::string type;
    bool rewarded = false;   // the reward notification came
    bool ended = false;      // hidden
    bool queued = false;     // TryReward waits in callbacksToRun
    bool validated = false;  // the button got its reward
    bool closed = false;     // the close path ran
    double endedAt = 0;
  };

  void readSettings();
  void InitializeAds();
  void OnSdkInitialized(const AdKitConfiguration& config);
  void GDPRManager_OnConsentStateReady(bool consentState);
  void OnInterstitialFailedEvent(const AdInfo& info, const AdError& error);
  void InterstitialFailedToDisplayEvent(const AdInfo& info, const AdError& error);
  void OnInterstitialDismissedEvent(const AdInfo& info);
  void OnRewardedAdDisplayedEvent(const AdInfo& info);
  void OnRewardedAdReceivedRewardEvent(const AdInfo& info, const AdReward& reward);
  void OnRewardedAdDismissedEvent(const AdInfo& info);
  void OnRewardedAdFailedToDisplayEvent(const AdInfo& info, const AdError& error);
  void OnRewardedAdFailedEvent(const AdInfo& info, const AdError& error);
  void OnBannerAdLoaded(const AdInfo& info);
  void OnBannerAdFailedToLoad(const AdInfo& info, const AdError& error);
  RewardedShowing* showing(uint64_t display);
  void queueTryReward(RewardedShowing& s);
  void TryReward(uint64_t display);
  void ValidateRewarded(Ref<RewardedButton> button, const std::string& type);
  void CloseRewardedBeforeValidation(Ref<RewardedButton> button, const std::string& type);
  void setLoadingLock(bool locked);
  float now() const;

  bool discarded_ = false;
  bool started_ = false;
  bool bannerNotificationsRegistered_ = false;
  bool interstitialRegistered_ = false;
  bool rewardedRegistered_ = false;
  bool bannerShown_ = false;
  double nextButtonRefresh_ = 0;
  std::string sdkKey_, interstitialUnit_, rewardedUnit_, bannerUnit_;
  std::vector<RewardedShowing> showings_;
};

}  // namespace lifespan
