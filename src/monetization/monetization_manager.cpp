/*
 * Runs the interstitials and the banner, hands the player's consent to the ad kit, and keeps the
 * launch counters behind the no-ads sale badge. awake() claims the shared instance and subscribes
 * to consent and level events; start() then initialises the kit, whose reply in OnSdkInitialized()
 * begins the first loads. From there the kit's notifications drive the work: a failed load
 * schedules a retry, a dismissed interstitial loads the next one, and a loaded banner is shown.
 * Level starts request interstitials, which lastTimeAnAdShowed spaces out. LoadBannerAd(),
 * ShowBanner() and ShowInterstitial() each read the no-ads flag afresh, so a purchase takes effect
 * at the next call.
 */
#include "monetization/monetization_manager.h"

#include "game/game_controlleur.h"
#include "monetization/gdpr_consent.h"
#include "monetization/rewarded_button.h"
#include "platform/core/log.h"
#include "platform/core/runtime.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/kits/ad_kit.h"
#include "platform/kits/ad_settings.h"
#include "platform/kits/analytics.h"
#include "platform/core/key_value_store.h"
#include "settings/user_config.h"
#include "ui/ui_controller.h"

namespace lifespan {

namespace {
// Held by the current Runtime rather than in globals, so this state outlives the scene objects
// that use it.
struct MonetizationStatics {
  Ref<MonetizationManager> instance;
  std::vector<Ref<RewardedButton>> rewardedButtons;
  // Raised by awake() in each discarded copy and set back to zero by start() of the surviving
  // controller.
  int restartCount = 0;
};
MonetizationStatics& statics() { return Runtime::current().statics<MonetizationStatics>(); }

// These strings are the keys of values already saved on the device; renaming one makes its counter
// start again from the default.
constexpr const char* kSessionCount = "SessionCount";
constexpr const char* kLastIAPOpenSession = "LastIAPOpenSession";
constexpr const char* kInterstitialTotal = "MM_interstitialTotalCount";
constexpr const char* kRewardedTotal = "MM_rewardedTotalCount";

KeyValueStore& store() { return Runtime::current().store(); }
}  // namespace

MonetizationManager* MonetizationManager::Instance() { return statics().instance.get(); }
// Hands out the live list, not a copy. Code that loops over it while a button may register or be
// destroyed has to copy it first, as start() does.
std::vector<Ref<RewardedButton>>& MonetizationManager::rewardedButtons() { return statics().rewardedButtons; }
int MonetizationManager::CurrentSession() { return statics().restartCount; }
int MonetizationManager::SessionCount() { return store().getInt(kSessionCount, 0); }
void MonetizationManager::setSessionCount(int value) { store().setInt(kSessionCount, value); }
// The default of -1 stands for an offer that was not opened yet; IAPSale() tests for it.
int MonetizationManager::LastIAPOpenSession() { return store().getInt(kLastIAPOpenSession, -1); }
void MonetizationManager::setLastIAPOpenSession(int value) { store().setInt(kLastIAPOpenSession, value); }

// True in the session right after the one in which the offer was opened, and in every fifth
// session. With the offer opened in session 7, session 8 gives true through the first test, 9
// gives false, and 10 gives true because it divides by five.
bool MonetizationManager::IAPSale() {
  int session = SessionCount(), opened = LastIAPOpenSession();
  // Widened: a stored count at the top of the range must not wrap.
  if (opened != -1 && int64_t(session) == int64_t(opened) + 1) return true;
  // Zero also divides by five, so the first condition keeps a count that was never raised from
  // showing a sale.
  return session > 0 && session % 5 == 0;
}

float MonetizationManager::now() const { return float(runtime().time().time); }

// ---- start-up

void MonetizationManager::readSettings() {
  // The public fields hold setting names, and adSetting() turns them into the identifiers kept in
  // the private members. The Android names are the ones used. Changing a field after this has run
  // does not change the identifier in use.
  Runtime& rt = runtime();
  sdkKey_ = adSetting(rt, SdkKeySetting);
  interstitialUnit_ = adSetting(rt, MAX_Android_interstitialAdUnitId);
  rewardedUnit_ = adSetting(rt, MAX_Android_rewardedAdUnitId);
  bannerUnit_ = adSetting(rt, MAX_Android_bannerAdUnitId);
}

void MonetizationManager::awake() {
  if (Instance()) {
    // A reloaded scene brings its own copy; the first one stays.
    ++statics().restartCount;
    // Makes start() return at once should it still be called on this copy, so a discarded
    // controller cannot initialise the kit a second time.
    discarded_ = true;
    runtime().destroy(&gameObject());
    return;
  }
  // Set before anything else in the set-up, because Instance() being non-null is what makes later
  // copies discard themselves.
  statics().instance = Ref<MonetizationManager>(this);
  GameplayEvents::Initialize();
  runtime().dontDestroyOnLoad(gameObject());
  interstitialTotalCount = store().getInt(kInterstitialTotal, 0);
  rewardedTotalCount = store().getInt(kRewardedTotal, 0);
  for (Camera* c : runtime().findObjectsOfType<Camera>())
    if (c->gameObject().compareTag("MainCamera")) {
      // Takes the first camera with the tag; if there is none, the field keeps the value it had.
      m_CameraDefaultFar = c->farClipPlane;
      break;
    }
  // Reached only by the surviving controller, so scene reloads do not raise it: a first launch
  // goes from 0 to 1, and it stays 1 however often the scene reloads.
  setSessionCount(SessionCount() + 1);
  readSettings();
  // Both subscriptions are made even when monetisation is switched off; ShowInterstitial() tests
  // the switches itself.
  listen(GDPRConsent::OnConsentStateReady(), [this](bool consent) { GDPRManager_OnConsentStateReady(consent); });
  // Every level start asks for an interstitial; the pacing below decides.
  listen(GameControlleur::OnLevelPrepared(), [this] { ShowInterstitial(); });
}

void MonetizationManager::start() {
  if (discarded_ || !EnableMonetisation) return;
  // Starts the pacing clock now, so that the first interstitial also has to wait for
  // AdShowingFrequency seconds.
  lastTimeAnAdShowed = now();
  InitializeAds();
  // Timed in the frame update rather than by a repeating call, so that a steady frame
  // allocates nothing.
  nextButtonRefresh_ = runtime().time().time + kButtonRefreshSeconds;
  statics().restartCount = 0;
  started_ = true;
  // Copied: initialising a button may register it.
  std::vector<Ref<RewardedButton>> buttons = rewardedButtons();
  // Buttons found here are already registered, so Initialize() adds no duplicate and in effect
  // refreshes their visibility. A reference may have gone empty, hence the null test.
  for (auto& b : buttons)
    if (RewardedButton* button = b.get()) button->Initialize();
}

void MonetizationManager::InitializeAds() {
  AdKit& kit = adKit();
  // Subscribed before initializeSdk(), so the reply is received even if the kit sends it during
  // that call.
  listen(kit.onSdkInitialized, [this](const AdKitConfiguration& c) { OnSdkInitialized(c); });
  Log::info("Starting the ad kit with the SDK key " + maskSecret(sdkKey_));
  kit.setSdkKey(sdkKey_);
  kit.initializeSdk();
  m_InterstitialAdState = AdState::NOT_READY;
  m_RewardedAdState = AdState::NOT_READY;
  if (TEST_MODE) Log::error("CANT VALIDATE INTEGRATION with MAX BECAUSE TEST MODE IS CHECKED");
  if (ActivateAds && TEST_MODE) Log::error("Ad Test Mode enabled");
}

// Begins the loads and settles when the banner may appear. Test mode skips the interstitial and
// the rewarded ad. With a consent manager, the banner loads at once if there is nothing to ask,
// waits if the player still has to answer, and otherwise follows the answer already given.
void MonetizationManager::OnSdkInitialized(const AdKitConfiguration& config) {
  if (!TEST_MODE) {
    InitInterstitialVideo();
    InitRewardedVideo();
  }
  const bool applies = config.consentDialogState == ConsentDialogState::Applies;
  if (GDPRConsent* consent = GDPRConsent::Instance()) {
    if (!applies) {
      if (ActivateBanner) LoadBannerAd();
      return;
    }
    if (!consent->ConsentAsked()) {
      // The banner waits for the answer (GDPRManager_OnConsentStateReady).
      consent->AskConsent();
      return;
    }
    // The player answered earlier, so the answer is passed to the kit first and the banner is
    // requested at the end of the method.
    adKit().setHasUserConsent(consent->HasConsent());
  } else {
    // No consent manager: the stored answer holds; with none, consent is assumed only
    // where the kit says the consent rules do not apply.
    GDPRConsentUserResponse stored = GDPRConsent::StoredResponse();
    if (stored != GDPRConsentUserResponse::UNKNOWN)
      adKit().setHasUserConsent(stored == GDPRConsentUserResponse::CONSENT_GIVEN);
    else
      adKit().setHasUserConsent(!applies);
  }
  if (ActivateBanner && !TEST_MODE) LoadBannerAd();
}

void MonetizationManager::GDPRManager_OnConsentStateReady(bool consentState) {
  // The answer goes to the kit before the banner is requested, so that the request is made with
  // the player's choice in place.
  adKit().setHasUserConsent(consentState);
  if (ActivateBanner) LoadBannerAd();
}

// ---- interstitials

void MonetizationManager::InitInterstitialVideo() {
  AdKit& kit = adKit();
  // A repeated call, possible through the bound operation, only loads again. Subscribing twice
  // would run each handler twice per notification, for example loading two ads after one
  // dismissal.
  if (interstitialRegistered_) {
    LoadInterstitial();
    return;
  }
  interstitialRegistered_ = true;
  listen(kit.onInterstitialLoaded, [](const AdInfo&) {});
  listen(kit.onInterstitialLoadFailed, [this](const AdInfo& i, const AdError& e) { OnInterstitialFailedEvent(i, e); });
  listen(kit.onInterstitialDisplayFailed,
         [this](const AdInfo& i, const AdError& e) { InterstitialFailedToDisplayEvent(i, e); });
  listen(kit.onInterstitialHidden, [this](const AdInfo& i) { OnInterstitialDismissedEvent(i); });
  LoadInterstitial();
}

void MonetizationManager::LoadInterstitial() {
  if (interstitialUnit_.empty()) {
    Log::error("[ERROR] MAX Interstitial Ad Unit id is empty");
    return;
  }
  adKit().loadInterstitial(interstitialUnit_);
}

void MonetizationManager::OnInterstitialFailedEvent(const AdInfo&, const AdError&) {
  // Drops a retry that is still waiting, so that several failures in a row leave one pending load
  // and not a growing number of them.
  cancelInvoke("LoadInterstitial");
  invoke("LoadInterstitial", kInterstitialRetrySeconds);
}

// Loads a replacement without the delay used for failed loads. This cannot spin, since another
// display failure needs another ShowInterstitial() first.
void MonetizationManager::InterstitialFailedToDisplayEvent(const AdInfo&, const AdError&) { LoadInterstitial(); }

void MonetizationManager::OnInterstitialDismissedEvent(const AdInfo&) {
  LoadInterstitial();
  // Restarts the interval when the ad closes, so its running time does not count. With an interval
  // of 30 seconds, an ad shown at 100 and closed at 120 allows the next one at 150, not at 130.
  lastTimeAnAdShowed = now();
}

// Passes the switches, the no-ads flag, the interval and the availability check in that order, and
// counts the ad only after all four. The first three return without touching the timestamp, so a
// refused request does not lengthen the wait.
void MonetizationManager::ShowInterstitial() {
  if (!ActivateAds || !EnableMonetisation) {
    Log::error("RETURNING");
    return;
  }
  if (UserConfig::NoAds()) return;
  // An elapsed time equal to the interval is enough: with 30 seconds, 29.9 is refused and 30 goes
  // through.
  if (now() - lastTimeAnAdShowed < AdShowingFrequency) {
    Log::error("RETURNING");
    return;
  }
  Log::info("Try to show an ad");
  // Set before availability is known, so an attempt that finds no ad also uses up the interval.
  // With 30 seconds, a miss at 100 means the next attempt can come at 130.
  lastTimeAnAdShowed = now();
  if (!isInterstitialAdAvailable()) {
    Log::info("No Interstitial to display");
    return;
  }
  lastTimeAnAdShowed = now();
  // Stops at the top of the range, because adding one there would overflow a signed integer.
  interstitialTotalCount = interstitialTotalCount == INT32_MAX ? INT32_MAX : interstitialTotalCount + 1;
  const int n = interstitialTotalCount;
  // Stored before the show call, so the total survives if the game is closed while the ad is on
  // screen.
  store().setInt(kInterstitialTotal, n);
  GameplayEvents::NewDesignEvent("Interstitial:Displayed");
  // Sends a numbered event for each of the first 20 ads and then for every fifth: 20 and 25 send
  // one, 21 to 24 do not. The event below it goes out every time.
  if (n <= 20 || n % 5 == 0) Attribution::SendEvent("af_Ads_" + std::to_string(n) + "_Interstitial_Watched");
  Attribution::SendEvent("af_Ads_Interstitial_Displayed", {{"af_interstitialCount", std::to_string(n)}});
  adKit().showInterstitial(interstitialUnit_);
}

bool MonetizationManager::isInterstitialAdAvailable() const {
  // The empty test comes first, so the kit is not asked about an ad unit that was never
  // configured.
  return !interstitialUnit_.empty() && adKit().isInterstitialReady(interstitialUnit_);
}

void MonetizationManager::ResetTime() { lastTimeAnAdShowed = now(); }

void MonetizationManager::CheckInterstitialCallbackState() {
  if (m_InterstitialAdState == AdState::FAILED_TO_LOAD) ++interstitialLoadTries;
}

// ---- banner

void MonetizationManager::LoadBannerAd() {
  if (UserConfig::NoAds()) return;
  if (bannerUnit_.empty()) {
    Log::error("[ERROR] Banner Ad Unit id is empty");
    return;
  }
  AdKit& kit = adKit();
  // Retries come back through this method, so the flag keeps each one from adding another pair of
  // handlers. They are added before createBanner(), whose outcome they report.
  if (!bannerNotificationsRegistered_) {
    bannerNotificationsRegistered_ = true;
    listen(kit.onBannerLoaded, [this](const AdInfo& i) { OnBannerAdLoaded(i); });
    listen(kit.onBannerLoadFailed, [this](const AdInfo& i, const AdError& e) { OnBannerAdFailedToLoad(i, e); });
  }
  InitializeBanner();
}

void MonetizationManager::InitializeBanner() {
  if (bannerUnit_.empty()) return;
  adKit().createBanner(bannerUnit_, BannerPosition::BottomCenter);
  adKit().setBannerBackgroundColor(bannerUnit_, MAX_BannerBackgroundColor);
}

void MonetizationManager::OnBannerAdLoaded(const AdInfo&) { ShowBanner(); }

void MonetizationManager::OnBannerAdFailedToLoad(const AdInfo&, const AdError&) {
  cancelInvoke("LoadBannerAd");
  // The retry runs LoadBannerAd() from its top, so a no-ads purchase made in the meantime ends the
  // chain of retries.
  invoke("LoadBannerAd", kBannerRetrySeconds);
}

void MonetizationManager::ShowBanner() {
  // Checked again here because the player may have bought no-ads between the request and the
  // banner's arrival.
  if (UserConfig::NoAds()) {
    HideBanner();
    return;
  }
  // Raises the bottom of the interface to make room for the banner; HideBanner() sets it back to
  // 0. Without a UI controller only the layout step is skipped.
  if (UIController* ui = UIController::Instance()) ui->SetScreenBottomOffset(kBannerOffsetPixels);
  adKit().showBanner(bannerUnit_);
  bannerShown_ = true;
}

void MonetizationManager::HideBanner() {
  if (UIController* ui = UIController::Instance()) ui->SetScreenBottomOffset(0);
  adKit().hideBanner(bannerUnit_);
  bannerShown_ = false;
}

// ---- purchases

void MonetizationManager::RemoveAds() {
  HideBanner();
  // The purchase button belongs to the purchase screens; this only needs to find it.
  for (Component* c : runtime().findComponentsByClass("BuyNoAdsButton")) c->gameObject().setActive(false);
}

// Saves the current session number, which makes IAPSale() true in the following session.
void MonetizationManager::IAP_PanelOpened() { setLastIAPOpenSession(SessionCount()); }

void MonetizationManager::bind(ClassBuilder<MonetizationManager>& b) {
  // Fields are bound directly to members, while properties go through a getter and have no setter
  // here. The class-level values ignore the instance they are given. The SDK key, callbacksToRun
  // and ShowRewarded() are not exposed.
  b.field("EnableMonetisation", &MonetizationManager::EnableMonetisation)
      .field("ActivateAds", &MonetizationManager::ActivateAds)
      .field("ActivateBanner", &MonetizationManager::ActivateBanner)
      .field("TEST_MODE", &MonetizationManager::TEST_MODE)
      .field("TestDeviceId", &MonetizationManager::TestDeviceId)
      .field("ResetTimerWithRewarded", &MonetizationManager::ResetTimerWithRewarded)
      .field("hasCompletedLastRewarded", &MonetizationManager::hasCompletedLastRewarded)
      .field("interstitialTotalCount", &MonetizationManager::interstitialTotalCount)
      .field("rewardedTotalCount", &MonetizationManager::rewardedTotalCount)
      .field("AdShowingFrequency", &MonetizationManager::AdShowingFrequency)
      .field("lastTimeAnAdShowed", &MonetizationManager::lastTimeAnAdShowed)
      .field("lastRewardTypeShowing", &MonetizationManager::lastRewardTypeShowing)
      .field("m_IsRewardedAvailable", &MonetizationManager::m_IsRewardedAvailable)
      .field("m_IsInterstitialAvailable", &MonetizationManager::m_IsInterstitialAvailable)
      .field("m_InterstitialAdState", &MonetizationManager::m_InterstitialAdState)
      .field("m_RewardedAdState", &MonetizationManager::m_RewardedAdState)
      .field("SdkKeySetting", &MonetizationManager::SdkKeySetting)
      .field("MAX_iOS_interstitialAdUnitId", &MonetizationManager::MAX_iOS_interstitialAdUnitId)
      .field("MAX_iOS_rewardedAdUnitId", &MonetizationManager::MAX_iOS_rewardedAdUnitId)
      .field("MAX_iOS_bannerAdUnitId", &MonetizationManager::MAX_iOS_bannerAdUnitId)
      .field("MAX_Android_interstitialAdUnitId", &MonetizationManager::MAX_Android_interstitialAdUnitId)
      .field("MAX_Android_rewardedAdUnitId", &MonetizationManager::MAX_Android_rewardedAdUnitId)
      .field("MAX_Android_bannerAdUnitId", &MonetizationManager::MAX_Android_bannerAdUnitId)
      .field("MAX_BannerBackgroundColor", &MonetizationManager::MAX_BannerBackgroundColor)
      .field("interstitialLoadTries", &MonetizationManager::interstitialLoadTries)
      .field("rewardedLoadTries", &MonetizationManager::rewardedLoadTries)
      .field("AdMobAppId", &MonetizationManager::AdMobAppId)
      .field("lastRewardedButtonClicked", &MonetizationManager::lastRewardedButtonClicked)
      .field("rewardGiven", &MonetizationManager::rewardGiven)
      .field("shouldGiveReward", &MonetizationManager::shouldGiveReward)
      .field("rewardedClosed", &MonetizationManager::rewardedClosed)
      .field("m_CameraDefaultFar", &MonetizationManager::m_CameraDefaultFar)
      .property("isRewardedAdAvailable", [](const MonetizationManager& m) { return m.isRewardedAdAvailable(); })
      .property("isInterstitialAdAvailable", [](const MonetizationManager& m) { return m.isInterstitialAdAvailable(); })
      .property("InterstitialAdState", [](const MonetizationManager& m) { return m.InterstitialAdState(); })
      .property("RewardedAdState", [](const MonetizationManager& m) { return m.RewardedAdState(); })
      // Identifiers are configuration: readers get the masked form only.
      .property("InterstitialAdUnitID", [](const MonetizationManager& m) { return maskSecret(m.InterstitialAdUnitID()); })
      .property("RewardedAdUnitID", [](const MonetizationManager& m) { return maskSecret(m.RewardedAdUnitID()); })
      .property("BannerAdUnitID", [](const MonetizationManager& m) { return maskSecret(m.BannerAdUnitID()); })
      .property("CurrentScreenOffsetNeeded", [](const MonetizationManager& m) { return m.CurrentScreenOffsetNeeded(); })
      .property("CurrentSession", [](const MonetizationManager&) { return MonetizationManager::CurrentSession(); })
      .property("SessionCount", [](const MonetizationManager&) { return MonetizationManager::SessionCount(); })
      .property("LastIAPOpenSession", [](const MonetizationManager&) { return MonetizationManager::LastIAPOpenSession(); })
      .property("IAPSale", [](const MonetizationManager&) { return MonetizationManager::IAPSale(); })
      .property("bannerShown", [](const MonetizationManager& m) { return m.bannerShown(); })
      .property("pendingRewardedDisplays", [](const MonetizationManager& m) { return m.pendingRewardedDisplays(); })
      .op("ShowInterstitial", &MonetizationManager::ShowInterstitial)
      .op("RemoveAds", &MonetizationManager::RemoveAds)
      .op("ResetTime", &MonetizationManager::ResetTime)
      .op("IAP_PanelOpened", &MonetizationManager::IAP_PanelOpened)
      .op("LoadBannerAd", &MonetizationManager::LoadBannerAd)
      .op("ShowBanner", &MonetizationManager::ShowBanner)
      .op("HideBanner", &MonetizationManager::HideBanner)
      .op("InitializeBanner", &MonetizationManager::InitializeBanner)
      .op("InitInterstitialVideo", &MonetizationManager::InitInterstitialVideo)
      .op("InitRewardedVideo", &MonetizationManager::InitRewardedVideo)
      .op("LoadInterstitial", &MonetizationManager::LoadInterstitial)
      .op("LoadRewardedAd", &MonetizationManager::LoadRewardedAd)
      .op("UpdateAllRewardedButtonStates", &MonetizationManager::UpdateAllRewardedButtonStates)
      .op("ShowAllRewardedButtons", &MonetizationManager::ShowAllRewardedButtons)
      .op("HideAllRewardedButtons", &MonetizationManager::HideAllRewardedButtons)
      .op("Editor_ValidateRewarded", &MonetizationManager::Editor_ValidateRewarded)
      .op("PauseGame", &MonetizationManager::PauseGame)
      .op("ResumeGame", &MonetizationManager::ResumeGame)
      .op("CheckRewardedCallbackState", &MonetizationManager::CheckRewardedCallbackState)
      .op("CheckInterstitialCallbackState", &MonetizationManager::CheckInterstitialCallbackState);
}

LIFESPAN_COMPONENT(MonetizationManager)

}  // namespace lifespan
