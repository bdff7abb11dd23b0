// The advertising controller on the recording kit: start-up, consent, pacing and
// counting of interstitials, the banner and its offset, the sale badge, and what a
// scene reload keeps.
#include <gtest/gtest.h>

#include "game/game_controlleur.h"
#include "monetization/ads_test_support.h"
#include "monetization/gdpr_consent.h"
#include "settings/user_config.h"

namespace lifespan::testing {
namespace {

// Drives the advertising controller through a scripted ad kit: a test opens the scene, steps a
// frame in which the controller starts, then raises the kit's notifications by hand. Results are
// read from the recorded kit calls, the log, the analytics events, the store and the screen
// offset. Time moves by stepping frames, 60 to a second, so waits are exact frame counts. Calls
// and log lines pile up, so tests clear them before a phase that is judged on its own. Controller
// switches read at the start must be set between open() and the first step().
class MonetizationManagerTest : public AdsTest {};

TEST_F(MonetizationManagerTest, StartsTheKitOnceWithTheConfiguredKeyAndKeepsEachKindLoading) {
  open();
  step();
  EXPECT_EQ(kit().calls(), (std::vector<std::string>{"setSdkKey kkkk... (86 characters)", "initializeSdk"}));
  EXPECT_EQ(MonetizationManager::SessionCount(), 1);
  kit().clearCalls();
  kit().onSdkInitialized.raise(AdKitConfiguration{ConsentDialogState::DoesNotApply});
  // The whole list is compared, so the order counts too: both full-screen loads go out before
  // consent is passed on, and the banner is created after it.
  EXPECT_EQ(kit().calls(), (std::vector<std::string>{"loadInterstitial unit-i", "loadRewarded unit-r",
                                                     "setHasUserConsent true", "createBanner unit-b bottom",
                                                     "setBannerBackgroundColor unit-b"}));
  // The key is configuration: the log holds its masked form only.
  for (auto& l : Log::lines()) EXPECT_EQ(l.text.find(kTestSdkKey), std::string::npos) << l.text;

  kit().clearCalls();
  reload();
  step(3);
  EXPECT_EQ(kit().count("initializeSdk"), 0) << "the kit starts once per launch";
  EXPECT_EQ(MonetizationManager::CurrentSession(), 1);
  EXPECT_EQ(rt.findComponentsByClass("MonetizationManager").size(), 1u) << "the copy in the new scene is discarded";
  EXPECT_EQ(MonetizationManager::SessionCount(), 1);
}

// In stored, 0 means no answer, 1 consent given and 2 consent denied. A given or denied answer
// wins over dialog; with 0 the kit's rules decide, and Applies alone gives false, so Unknown
// counts as consent. The text in passed is the complete recorded call, argument included.
struct ConsentCase {
  const char* name;
  int stored;
  ConsentDialogState dialog;
  const char* passed;
};
class ConsentWithoutManagerTest : public AdsTest, public ::testing::WithParamInterface<ConsentCase> {};

TEST_P(ConsentWithoutManagerTest, TheStoredAnswerOrTheKitsRulesDecide) {
  rt.store().setInt(GDPRConsent::Key_ConsentUserResponse, GetParam().stored);
  open();
  step();
  kit().onSdkInitialized.raise(AdKitConfiguration{GetParam().dialog});
  // The count rules out a second call with the opposite value, which the search below would not
  // notice.
  EXPECT_EQ(kit().count("setHasUserConsent"), 1);
  EXPECT_NE(std::find(kit().calls().begin(), kit().calls().end(), GetParam().passed), kit().calls().end());
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsentWithoutManagerTest,
                         ::testing::Values(
                             ConsentCase{"NoAnswerRulesDoNotApply", 0, ConsentDialogState::DoesNotApply, "setHasUserConsent true"},
                             ConsentCase{"NoAnswerRulesApply", 0, ConsentDialogState::Applies, "setHasUserConsent false"},
                             ConsentCase{"NoAnswerRulesUnknown", 0, ConsentDialogState::Unknown, "setHasUserConsent true"},
                             ConsentCase{"GivenRulesApply", 1, ConsentDialogState::Applies, "setHasUserConsent true"},
                             ConsentCase{"DeniedRulesDoNotApply", 2, ConsentDialogState::DoesNotApply, "setHasUserConsent false"}),
                         [](const auto& test) { return test.param.name; });

TEST_F(MonetizationManagerTest, TheConsentAnnouncementIsPassedOnAndBringsTheBanner) {
  open();
  step();
  kit().clearCalls();
  // No onSdkInitialized is raised in this test, so the banner can come from the announcement
  // alone.
  GDPRConsent::OnConsentStateReady().raise(false);
  EXPECT_EQ(kit().calls(), (std::vector<std::string>{"setHasUserConsent false", "createBanner unit-b bottom",
                                                     "setBannerBackgroundColor unit-b"}));
}

// The text in error is searched for in the log, and call is the kit call that must not be
// recorded. An empty object and unparsable text end the same way as an empty id: reported, with
// nothing of that kind loaded.
struct MissingCase {
  const char* name;
  std::string settings;
  const char* error;
  const char* call;
};
class MissingConfigurationTest : public AdsTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingConfigurationTest, IsReportedAndNothingOfItsKindLoads) {
  open(GetParam().settings);
  step();
  kit().onSdkInitialized.raise(AdKitConfiguration{});
  EXPECT_TRUE(Log::contains(LogLevel::Error, GetParam().error));
  EXPECT_EQ(kit().count(GetParam().call), 0);
  step(60);  // the game plays on
  EXPECT_EQ(rt.activeScene().name, "Ads");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingConfigurationTest,
    ::testing::Values(
        MissingCase{"NoInterstitialUnit", adSettingsJson(kTestSdkKey, ""), "[ERROR] MAX Interstitial Ad Unit id is empty", "loadInterstitial"},
        MissingCase{"NoRewardedUnit", adSettingsJson(kTestSdkKey, "unit-i", ""), "[ERROR] Rewarded Ad Unit id is empty", "loadRewarded"},
        MissingCase{"NoBannerUnit", adSettingsJson(kTestSdkKey, "unit-i", "unit-r", ""), "[ERROR] Banner Ad Unit id is empty",
                    "createBanner"},
        MissingCase{"EmptySettings", "{}", "[ERROR] MAX Interstitial Ad Unit id is empty", "loadInterstitial"},
        MissingCase{"BrokenSettings", "not json", "[ERROR] Rewarded Ad Unit id is empty", "loadRewarded"}),
    [](const auto& test) { return test.param.name; });

TEST_F(MonetizationManagerTest, InterstitialsWaitTheIntervalFromStartAttemptAndDismissal) {
  open();
  startReady();
  // Two seconds are 120 frames, and the interval already runs from the start, so the level start
  // below is refused.
  ads().AdShowingFrequency = 2;
  GameControlleur::OnLevelPrepared().raise();  // what the level start does
  EXPECT_TRUE(Log::contains(LogLevel::Error, "RETURNING"));
  EXPECT_EQ(kit().count("showInterstitial"), 0);

  step(120);  // exactly the interval is enough
  kit().interstitialReady = false;
  ads().ShowInterstitial();
  EXPECT_TRUE(Log::contains("No Interstitial to display"));
  kit().interstitialReady = true;
  // The refusal at the level start logged the same word, so without this clear the next check
  // would pass on the old line.
  Log::clear();
  ads().ShowInterstitial();
  EXPECT_TRUE(Log::contains(LogLevel::Error, "RETURNING")) << "a failed attempt restarts the interval";

  step(121);
  ads().ShowInterstitial();
  EXPECT_EQ(kit().count("showInterstitial"), 1);
  EXPECT_EQ(rt.store().getInt("MM_interstitialTotalCount", 0), 1);
  step(121);
  kit().onInterstitialHidden.raise(AdInfo{"unit-i", 1});
  EXPECT_EQ(kit().calls().back(), "loadInterstitial unit-i");
  kit().interstitialReady = true;
  // By now 121 + 60 = 181 frames have passed since the ad was shown but only 60 since it was
  // hidden, so a refusal proves that the interval of 120 runs from the dismissal.
  step(60);
  ads().ShowInterstitial();
  EXPECT_EQ(kit().count("showInterstitial"), 1) << "the interval counts from the end of the ad";

  UserConfig::setNoAds(true);
  // 200 frames exceed the interval, so the pacing check, which would log an error, cannot be what
  // stops this ad.
  step(200);
  Log::clear();
  ads().ShowInterstitial();
  EXPECT_EQ(kit().count("showInterstitial"), 1);
  EXPECT_TRUE(Log::lines().empty()) << "a player without ads is skipped silently";
}

TEST_F(MonetizationManagerTest, NumberedEventsGoUpToTwentyThenEveryFifth) {
  open();
  startReady();
  // From 19, six rounds give the totals 20 to 25: the two ends have a numbered event, and 21 to 24
  // must have none.
  ads().interstitialTotalCount = 19;
  ads().rewardedTotalCount = 19;
  events();
  for (int i = 0; i < 6; ++i) {
    // No frames pass in this loop, so without moving the last ad far into the past the interval
    // would refuse the later interstitials.
    ads().lastTimeAnAdShowed = -1000;
    kit().interstitialReady = kit().rewardedReady = true;
    ads().ShowInterstitial();
    ads().ShowRewarded("FreeCoins", nullptr);
  }
  auto all = events();
  for (const char* kind : {"Interstitial", "Rewarded"}) {
    for (int n = 20; n <= 25; ++n)
      EXPECT_EQ(count(all, "\"af_Ads_" + std::to_string(n) + "_" + kind + "_Watched\""), n == 20 || n == 25 ? 1 : 0)
          << kind << " " << n;
    EXPECT_EQ(count(all, std::string("\"af_Ads_") + kind + "_Displayed\""), 6);
  }
  EXPECT_EQ(count(all, R"(["af_rewardType","FreeCoins"],["af_rewardedCount","25"])"), 1);
  EXPECT_EQ(count(all, R"("id":"Rewarded:Displayed:FreeCoins")"), 6);
  EXPECT_EQ(rt.store().getInt("MM_rewardedTotalCount", 0), 25);
}

TEST_F(MonetizationManagerTest, TheBannerLiftsTheScreensAndTheNoAdsPurchaseTakesItAway) {
  open();
  startReady();
  kit().onBannerLoaded.raise(AdInfo{"unit-b", 0});
  EXPECT_EQ(kit().calls().back(), "showBanner unit-b");
  EXPECT_EQ(UIController::lastBottomOffsetPIXELS(), 100);
  EXPECT_TRUE(ads().bannerShown());

  // A failed load is retried once after 2 s, however often it fails meanwhile.
  kit().clearCalls();
  kit().onBannerLoadFailed.raise(AdInfo{"unit-b", 0}, AdError{});
  step(30);
  // This second failure restarts the two seconds: the retry is due at frame 30 + 120 = 150, not at
  // 120. Nothing is created by frame 149, and one banner is by 151.
  kit().onBannerLoadFailed.raise(AdInfo{"unit-b", 0}, AdError{});
  step(119);
  EXPECT_EQ(kit().count("createBanner"), 0);
  step(2);
  EXPECT_EQ(kit().count("createBanner"), 1);

  UserConfig::setNoAds(true);
  ads().RemoveAds();
  EXPECT_EQ(kit().calls().back(), "hideBanner unit-b");
  EXPECT_EQ(UIController::lastBottomOffsetPIXELS(), 0);
  kit().onBannerLoaded.raise(AdInfo{"unit-b", 0});
  EXPECT_EQ(kit().calls().back(), "hideBanner unit-b") << "a banner arriving after the purchase is hidden";
  EXPECT_TRUE(ads().isRewardedAdAvailable()) << "rewarded ads stay";
}

class RetryTest : public AdsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RetryTest, FailedLoadsAreRetriedAfterTheirDelayOneAtATime) {
  const bool interstitial = GetParam();
  const char* call = interstitial ? "loadInterstitial" : "loadRewarded";
  const int retryFrames = interstitial ? 60 : 180;
  open();
  startReady();
  kit().clearCalls();
  for (int i = 0; i < 3; ++i) {
    if (interstitial) kit().onInterstitialLoadFailed.raise(AdInfo{"unit-i", 0}, AdError{kAdErrorNoFill, ""});
    else kit().onRewardedLoadFailed.raise(AdInfo{"unit-r", 0}, AdError{kAdErrorNoFill, ""});
    step(5);
  }
  // The failures came at frames 0, 5 and 10, and the clock stands at 15. With a delay of 60 the
  // load is due at 10 + 60 = 70, so it is absent at 69 and present at 71; a delay counted from the
  // first failure would have fired at 60.
  step(retryFrames - 6);
  EXPECT_EQ(kit().count(call), 0);
  step(2);
  EXPECT_EQ(kit().count(call), 1);
  step(600);
  EXPECT_EQ(kit().count(call), 1) << "no load without a failure";
}

INSTANTIATE_TEST_SUITE_P(Kinds, RetryTest, ::testing::Values(true, false),
                         [](const auto& test) { return test.param ? "Interstitial" : "Rewarded"; });

TEST_F(MonetizationManagerTest, LaunchesCountAndTheSaleBadgeShowsEveryFifthAndAfterThePanel) {
  open();
  step();
  // Session 7 after an opening in 6 has the sale and 8 has not, so an opening counts for the next
  // launch alone. Session 0 with -1 would fit both the multiple of five and the one-after rule (-1
  // + 1 = 0), yet it must give no sale.
  struct Case {
    int session, lastOpen;
    bool sale;
  } cases[] = {{1, -1, false}, {5, -1, true}, {10, -1, true}, {6, -1, false}, {7, 6, true}, {8, 6, false}, {0, -1, false}};
  for (const Case& c : cases) {
    MonetizationManager::setSessionCount(c.session);
    MonetizationManager::setLastIAPOpenSession(c.lastOpen);
    EXPECT_EQ(MonetizationManager::IAPSale(), c.sale) << c.session << " " << c.lastOpen;
  }
  MonetizationManager::setSessionCount(3);
  ads().IAP_PanelOpened();
  EXPECT_EQ(MonetizationManager::LastIAPOpenSession(), 3);
}

TEST_F(MonetizationManagerTest, TestModeSetsUpNoFullScreenAdsAndSwitchedOffMonetisationStartsNothing) {
  open();
  ads().TEST_MODE = true;
  step();
  EXPECT_TRUE(Log::contains(LogLevel::Error, "CANT VALIDATE INTEGRATION with MAX BECAUSE TEST MODE IS CHECKED"));
  EXPECT_TRUE(Log::contains(LogLevel::Error, "Ad Test Mode enabled"));
  kit().clearCalls();
  // Even when the kit reports that it is ready, test mode must request neither full-screen ad, nor
  // the banner.
  kit().onSdkInitialized.raise(AdKitConfiguration{});
  EXPECT_EQ(kit().count("loadInterstitial") + kit().count("loadRewarded") + kit().count("createBanner"), 0);

}

TEST_F(MonetizationManagerTest, SwitchedOffMonetisationStartsNothing) {
  open();
  ads().EnableMonetisation = false;
  step();
  EXPECT_TRUE(kit().calls().empty());
  Log::clear();
  // Switched off, the controller refuses with a logged error, unlike the player without ads, who
  // is skipped without a line.
  ads().ShowInterstitial();
  EXPECT_TRUE(Log::contains(LogLevel::Error, "RETURNING"));
}

}  // namespace
}  // namespace lifespan::testing
