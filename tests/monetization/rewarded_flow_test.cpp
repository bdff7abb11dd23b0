// Rewarded ads and their buttons on the recording kit: the reward runs in the next
// frame update and reaches the button that asked; odd notification orders of real
// kits (twice, after the hidden one, late) grant it exactly once.
#include <gtest/gtest.h>

#include "monetization/ads_test_support.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"

namespace lifespan::testing {
namespace {

// Presses the reward buttons and plays the ad kit's part by raising its notifications, each
// carrying the number of the display it belongs to. That number ties a reward to the button that
// asked, whatever is on screen by then. A reward notification leaves the display pending, and the
// next frame step pays it out. pressCoins() needs an opened scene and returns the display number
// that info() and reward() take. Results are read from the coins, the loading lock, the analytics
// events and the log.
class RewardedFlowTest : public AdsTest {
 protected:
  // Starts the kit with a rewarded ad ready and presses the coin button.
  uint64_t pressCoins() {
    startReady();
    // Its screen shows it (it hid itself while the kit started).
    coinButton().setActive(true);
    step();
    EXPECT_TRUE(coinButton().activeSelf());
    EXPECT_TRUE(coinButton().getComponent<Button>()->Press());
    // Each display has its own number, read right after the press because a later ad replaces it.
    return kit().lastDisplay();
  }
  AdInfo info(uint64_t display) { return AdInfo{"unit-r", display}; }
  void reward(uint64_t display) { kit().onRewardedReceivedReward.raise(info(display), AdReward{"coins", 1}); }
};

TEST_F(RewardedFlowTest, AWatchedAdRewardsItsButtonInTheNextFrameUpdate) {
  open();
  uint64_t d = pressCoins();
  ASSERT_NE(d, 0u);
  EXPECT_EQ(rt.find("Canvas/Screen/Coins/Amount")->getComponent<Text>()->text, "+100");
  EXPECT_FALSE(coinButton().activeSelf()) << "every button hides when an ad is asked for";
  kit().onRewardedDisplayed.raise(info(d));
  EXPECT_TRUE(locked());
  events();
  // The notification turns the lock off at once but leaves the display pending; the payment waits
  // for the next step.
  reward(d);
  EXPECT_EQ(coins(), 0) << "never inside the notification";
  EXPECT_FALSE(locked());
  EXPECT_EQ(ads().pendingRewardedDisplays(), 1);
  step();
  EXPECT_EQ(coins(), 100);
  EXPECT_TRUE(Log::contains("888888 ABOUT TO COLLECT"));
  auto all = events();
  EXPECT_EQ(count(all, R"("id":"Rewarded:Watched:FreeCoins")"), 1);
  EXPECT_EQ(count(all, R"("name":"af_Ads_Rewarded_Watched")"), 1);
  kit().onRewardedHidden.raise(info(d));
  EXPECT_EQ(kit().calls().back(), "loadRewarded unit-r");
  // Two seconds outlast the wait for a late reward, so a paid ad wrongly taken for closed early
  // would show up as a Closed event.
  step(120);
  EXPECT_EQ(coins(), 100);
  EXPECT_EQ(count(events(), "Rewarded:Closed"), 0);
}

// For example, DHGRF shows and hides the ad, 70 frames without a reward send one Closed event, and
// the reward that follows still pays 100 in the next frame. XFGRF pays nothing, as a failed
// display loses its claim to a reward.
struct OrderCase {
  const char* what;
  const char* order;  // D displayed, R reward, H hidden, X display failed, F a frame, G the grace time
  int coins;
  int closed;
};
class NotificationOrderTest : public RewardedFlowTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(NotificationOrderTest, GrantsAWatchedAdExactlyOnce) {
  open();
  uint64_t d = pressCoins();
  events();
  for (const char* p = GetParam().order; *p; ++p) {
    switch (*p) {
      case 'D': kit().onRewardedDisplayed.raise(info(d)); break;
      case 'R': reward(d); break;
      case 'H': kit().onRewardedHidden.raise(info(d)); break;
      case 'X': kit().onRewardedDisplayFailed.raise(info(d), AdError{kAdErrorDisplay, ""}); break;
      case 'F': step(); break;
      case 'G': step(70); break;
    }
  }
  // Lets a wait that is still running at the end of the order finish, so that a wrongly sent
  // Closed event is counted too.
  step(70);
  EXPECT_EQ(coins(), GetParam().coins);
  EXPECT_EQ(count(events(), "Rewarded:Closed:FreeCoins"), GetParam().closed);
  EXPECT_FALSE(locked()) << "the loading lock is never left on";
}

INSTANTIATE_TEST_SUITE_P(
    Orders, NotificationOrderTest,
    ::testing::Values(OrderCase{"RewardTwice", "DRRFHF", 100, 0}, OrderCase{"RewardTwiceAcrossFrames", "DRFRFHRF", 100, 0},
                      OrderCase{"RewardAfterHidden", "DHFFRF", 100, 0}, OrderCase{"DisplayedAfterHidden", "HDFRF", 100, 0},
                      OrderCase{"ClosedEarly", "DHFG", 0, 1}, OrderCase{"RewardLongAfterClose", "DHGRF", 100, 1},
                      OrderCase{"DisplayFailed", "XFGRF", 0, 0}, OrderCase{"RewardBeforeDisplayed", "RDFHF", 100, 0}),
    [](const auto& test) { return test.param.what; });

TEST_F(RewardedFlowTest, ALateRewardNeverGoesToTheButtonOfALaterAd) {
  open();
  uint64_t first = pressCoins();
  kit().onRewardedHidden.raise(info(first));  // closed early...
  kit().rewardedReady = true;
  // The first request hid every button; the refresh brings the multiplier back within 30 frames,
  // so it can be pressed.
  step(31);
  ASSERT_TRUE(rt.find("Canvas/Screen/Multiplier")->getComponent<Button>()->Press());
  uint64_t second = kit().lastDisplay();
  reward(first);  // ...but its reward comes now, during the second ad
  step();
  EXPECT_EQ(coins(), 100) << "the coin button asked for the first ad";
  EXPECT_FALSE(Log::contains(LogLevel::Error, "CODE YOUR OWN BEHAVIOUR HERE"));
  reward(second);
  step();
  EXPECT_TRUE(Log::contains(LogLevel::Error, "CODE YOUR OWN BEHAVIOUR HERE"));
  EXPECT_EQ(coins(), 100);
}

TEST_F(RewardedFlowTest, ARewardForADestroyedButtonIsDroppedWithoutHarm) {
  open();
  uint64_t d = pressCoins();
  reward(d);
  reload();  // between the notification and the frame
  step(2);
  EXPECT_EQ(coins(), 0);
  EXPECT_TRUE(Log::contains(LogLevel::Warning,
                            "The button of a watched rewarded ad is gone (the scene was reloaded); its reward is dropped"));
}

TEST_F(RewardedFlowTest, NoAdReadyHidesTheButtonsAndGrantsNothing) {
  open();
  startReady();
  step(31);
  // No frame runs between this and the request, so the request itself meets the missing ad.
  kit().rewardedReady = false;
  coinButton().getComponent<RB_FreeCurrency>()->ShowRewardedVideo("FreeCoins");
  EXPECT_TRUE(Log::contains(LogLevel::Warning, "No rewarded loaded to display"));
  EXPECT_FALSE(coinButton().activeSelf());
  EXPECT_EQ(kit().count("showRewarded"), 0);
  step(60);
  EXPECT_EQ(coins(), 0);
}

TEST_F(RewardedFlowTest, ButtonsFollowReadinessAsTheirSettingSays) {
  open();
  startReady();
  kit().rewardedReady = false;
  // Buttons are refreshed within half a second, which is 30 frames, so 31 cover one refresh.
  step(31);
  GameObject& multiplier = *rt.find("Canvas/Screen/Multiplier");
  EXPECT_FALSE(coinButton().activeSelf());
  EXPECT_FALSE(multiplier.activeSelf());
  kit().rewardedReady = true;
  step(31);
  EXPECT_FALSE(coinButton().activeSelf()) << "its screen decides when it shows again";
  EXPECT_TRUE(multiplier.activeSelf()) << "shown again within half a second";
  coinButton().setActive(true);
  EXPECT_TRUE(coinButton().activeSelf());
  EXPECT_EQ(MonetizationManager::rewardedButtons().size(), 2u);
  rt.destroy(&multiplier);
  step();
  EXPECT_EQ(MonetizationManager::rewardedButtons().size(), 1u);
  step(31);  // the refresh never touches the destroyed one
}

TEST_F(RewardedFlowTest, PlaceholderMultiplierGrantsNothingAndStaysVisible) {
  open();
  startReady();
  step(31);
  GameObject& multiplier = *rt.find("Canvas/Screen/Multiplier");
  ASSERT_TRUE(multiplier.getComponent<Button>()->Press());
  uint64_t d = kit().lastDisplay();
  reward(d);
  // The refresh hides buttons while no ad is ready, so the flag has to be set before the steps
  // that should bring this one back.
  kit().rewardedReady = true;
  step(31);
  EXPECT_TRUE(Log::contains(LogLevel::Error, "CODE YOUR OWN BEHAVIOUR HERE"));
  EXPECT_TRUE(multiplier.activeSelf());
  EXPECT_EQ(coins(), 0);
}

TEST_F(RewardedFlowTest, AValidatedRewardRestartsTheInterstitialInterval) {
  open();
  uint64_t d = pressCoins();
  // Makes the interval long over, so the refusal below can come only from the reward, which sets
  // the time of the last ad anew.
  ads().lastTimeAnAdShowed = -1000;
  reward(d);
  step();
  kit().interstitialReady = true;
  ads().ShowInterstitial();
  EXPECT_EQ(kit().count("showInterstitial"), 0);
}

TEST_F(RewardedFlowTest, WithoutAControllerAPressIsReported) {
  // No scene is opened, so the button finds no controller, and the request must end in a logged
  // error instead of a crash.
  RB_FreeCurrency* b = rt.createObject("Lone").addComponent<RB_FreeCurrency>();
  b->ShowRewardedVideo("FreeCoins");
  EXPECT_TRUE(Log::contains(LogLevel::Error, "No Monetization Manager found"));
}

}  // namespace
}  // namespace lifespan::testing
