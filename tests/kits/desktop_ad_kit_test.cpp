// The desktop ad kit headless: its cards are screen objects the driver can click,
// count-downs run on engine time, and the fault plan makes it fail as real kits do.
#include <gtest/gtest.h>

#include <thread>

#include "monetization/ads_test_support.h"
#include "platform/input/input.h"
#include "platform/kits/ad_fault_plan.h"
#include "platform/kits/desktop_ad_kit.h"
#include "platform/ui/button.h"

namespace lifespan::testing {
namespace {

// Adds a real DesktopAdKit to the ads fixture. Time moves only through step, so the waits below
// are counted in frames and do not depend on how fast the test runs.
class DesktopAdKitTest : public AdsTest {
 protected:
  DesktopAdKit& useKit(const AdFaultPlan& plan = {}, const std::string& settings = adSettingsJson()) {
    auto k = std::make_shared<DesktopAdKit>(rt, plan);
    // A plain pointer beside the shared one handed to open. It and the returned reference are good
    // only while the game side keeps its share of the kit.
    desktop_ = k.get();
    open(settings, k);
    return *k;
  }
  // Presses through Input, so whatever covers the object can take the press. False means either
  // that the path was not found or that the press did not get through.
  bool click(const char* path) {
    GameObject* o = rt.find(path);
    return o && rt.system<Input>().press(*o).pressed;
  }
  // Sixty frames make a second. Adding a half rounds to the nearest frame, so 4.9 s is 294 frames
  // even if the float product falls just short of it.
  void seconds(float s) { step(int(s * 60 + 0.5f)); }
  // A hidden card still exists as an inactive object, so the lookup must succeed and the active
  // flag gives the answer.
  bool cardShown(const char* kind) { return rt.find((std::string("AdKit/Cards/") + kind).c_str())->activeSelf(); }
  void pressCoins() {
    // The button is switched on and pressed directly, not through Input, so the press does not
    // depend on the state the game left the button in.
    coinButton().setActive(true);
    ASSERT_TRUE(coinButton().getComponent<Button>()->Press());
  }
  DesktopAdKit* desktop_ = nullptr;
};

TEST_F(DesktopAdKitTest, ARewardedCardWatchedToTheEndGivesItsRewardAndClosesOnAClick) {
  useKit();
  seconds(1.5f);  // start-up and the first loads
  ASSERT_TRUE(ads().isRewardedAdAvailable());
  pressCoins();
  EXPECT_TRUE(cardShown("Rewarded"));
  step();
  EXPECT_TRUE(locked()) << "the screens below wait while the ad plays";
  EXPECT_FALSE(click("Canvas/Screen/Coins")) << "the card takes every press";
  // With the single step above, this makes 295 frames, just short of five seconds, and no reward
  // yet. The 12 frames that follow bring it to 307, past the five seconds, and the reward is
  // there.
  seconds(4.9f);
  EXPECT_EQ(coins(), 0);
  seconds(0.2f);
  EXPECT_EQ(coins(), 100);
  EXPECT_FALSE(locked());
  // The card stays up after granting the reward until it is clicked, although the screens below
  // are already unlocked.
  EXPECT_TRUE(click("AdKit/Cards/Rewarded/Close"));
  EXPECT_FALSE(cardShown("Rewarded"));
  step();
  EXPECT_EQ(desktop_->state()["rewarded"], "loading") << "the next one loads at once";
}

TEST_F(DesktopAdKitTest, ClosingARewardedCardEarlyGivesNothing) {
  useKit();
  seconds(1.5f);
  pressCoins();
  seconds(2);
  EXPECT_TRUE(click("AdKit/Cards/Rewarded/Close"));
  // Two seconds watched plus these three reach the point where a full view would have paid, which
  // shows that closing stopped the count-down.
  seconds(3);
  EXPECT_EQ(coins(), 0);
  EXPECT_FALSE(locked());
  EXPECT_EQ(count(events(), "Rewarded:Closed:FreeCoins"), 1);
}

TEST_F(DesktopAdKitTest, AnInterstitialCanBeClosedAfterItsCountDown) {
  useKit();
  // With a frequency of 1, the single ShowInterstitial call below is enough to bring up a card.
  ads().AdShowingFrequency = 1;
  seconds(1.5f);
  ads().ShowInterstitial();
  EXPECT_TRUE(cardShown("Interstitial"));
  // Right after showing, the close press is refused; 3.1 s later the same press works.
  EXPECT_FALSE(click("AdKit/Cards/Interstitial/Close"));
  seconds(3.1f);
  EXPECT_TRUE(click("AdKit/Cards/Interstitial/Close"));
  EXPECT_FALSE(cardShown("Interstitial"));
}

TEST_F(DesktopAdKitTest, TheBannerStripShowsAtTheBottomInTheSetColour) {
  useKit();
  seconds(1.5f);
  GameObject* strip = rt.find("AdKit/Banner/Strip");
  ASSERT_TRUE(strip->activeInHierarchy());
  // Each channel is a byte of the configured colour over 255, so 0x10 is 16 / 255, about 0.063.
  EXPECT_EQ(strip->getComponent<Image>()->color, (Color{0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f, 1}));
  Rect r = strip->getComponent<RectTransform>()->screenRect();
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.height, DesktopAdKit::kBannerHeight);
  EXPECT_EQ(r.width, float(Screen::width()));
  // The bottom anchor of the screens moves up from zero, so that the strip does not cover them.
  EXPECT_GT(rt.find("Canvas/Screen")->getComponent<RectTransform>()->anchorMin.y, 0) << "the screens are lifted";
}

TEST_F(DesktopAdKitTest, AMalformedKeyKeepsTheKitOffAndTheGamePlaysOn) {
  // Three ways to be malformed: empty, one character short, and the right length of 86 with a
  // character that is not allowed.
  for (std::string key : {std::string(), std::string(85, 'a'), std::string(85, 'a') + "!"}) {
    EXPECT_FALSE(wellFormedSdkKey(key));
  }
  // 40 + 40 + 6 = 86 characters, using letters, digits and both of the allowed signs.
  EXPECT_TRUE(wellFormedSdkKey(std::string(40, 'A') + std::string(40, '9') + "-_-_-_"));
  useKit({}, adSettingsJson(std::string(85, 'x')));
  seconds(3);
  // The message gives the first four characters and the length, enough to spot a wrong key without
  // printing it in the log.
  EXPECT_TRUE(Log::contains(LogLevel::Error,
                            "Ad kit: the SDK key xxxx... (85 characters) is not 86 letters, digits, '-' or '_'; the kit "
                            "does not start and no ad is shown"));
  EXPECT_FALSE(ads().isRewardedAdAvailable());
  EXPECT_FALSE(rt.find("AdKit/Banner/Strip")->activeSelf());
}

// Two load failures use up the first load and its first retry, so the third try succeeds. The
// checks at about 1.1, 5.1 and 9.1 s fall after each of these tries.
TEST_F(DesktopAdKitTest, CountedFaultsHitTheNextEventsAndWearOff) {
  AdFaultPlan plan;
  plan.rewardedLoadFailures = 2;
  plan.displayFailures = 1;
  DesktopAdKit& k = useKit(plan);
  seconds(1.1f);
  EXPECT_FALSE(ads().isRewardedAdAvailable());
  seconds(4);  // retried after 3 s, fails again
  EXPECT_FALSE(ads().isRewardedAdAvailable());
  seconds(4);
  ASSERT_TRUE(ads().isRewardedAdAvailable());
  // The kit counts down in its own copy of the plan, so faultPlan returns what is still to come
  // and not what was asked for.
  EXPECT_EQ(k.faultPlan().rewardedLoadFailures, 0);
  pressCoins();
  EXPECT_FALSE(cardShown("Rewarded")) << "the display failed";
  // The failed display used up both the fault and the loaded ad. This wait lets the kit load
  // another, which then shows normally.
  seconds(1.1f);
  ASSERT_TRUE(ads().isRewardedAdAvailable());
  pressCoins();
  EXPECT_TRUE(cardShown("Rewarded"));
}

TEST_F(DesktopAdKitTest, NoFillKeepsEveryKindEmptyWithoutABusyLoop) {
  AdFaultPlan plan;
  // Unlike the counted faults, noFill does not wear off; it holds until the plan is replaced.
  plan.noFill = true;
  DesktopAdKit& k = useKit(plan);
  seconds(20);
  EXPECT_FALSE(ads().isRewardedAdAvailable());
  EXPECT_FALSE(ads().isInterstitialAdAvailable());
  EXPECT_FALSE(rt.find("AdKit/Banner/Strip")->activeSelf());
  k.setFaultPlan({});
  // Nobody asks for a load here. The kit must still be retrying by itself, and five seconds leave
  // room for a pending retry and the load after it.
  seconds(5);
  EXPECT_TRUE(ads().isRewardedAdAvailable());
  EXPECT_TRUE(rt.find("AdKit/Banner/Strip")->activeSelf());
}

// Each delivery fault still grants a watched ad exactly once, on the frame loop.
struct DeliveryCase {
  const char* name;
  AdFaultPlan plan;
  // True when the scene is reloaded before the reward arrives, so the button that asked for it no
  // longer exists.
  bool reloadAfterWatching;
};
// The fixture already derives from the test base class, so parameters are added with
// WithParamInterface; TestWithParam would bring in a second base.
class DeliveryFaultTest : public DesktopAdKitTest, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(DeliveryFaultTest, AWatchedAdIsGrantedOnce) {
  DesktopAdKit& k = useKit();
  seconds(1.5f);
  // The plan is set after the first load has finished, so the fault acts on the delivery of an ad
  // that loaded normally.
  k.setFaultPlan(GetParam().plan);
  pressCoins();
  // Just over the five seconds of a full view, so the ad counts as watched before it is closed.
  seconds(5.2f);
  ASSERT_TRUE(click("AdKit/Cards/Rewarded/Close"));
  // In this case the reward must still be outstanding when the scene goes away; otherwise the
  // reload would prove nothing.
  if (GetParam().reloadAfterWatching) {
    EXPECT_EQ(coins(), 0);
    reload();
  }
  seconds(2);
  EXPECT_EQ(coins(), GetParam().reloadAfterWatching ? 0 : 100) << "a reward whose button is gone is dropped";
  EXPECT_FALSE(locked());
  // The watched event is counted once even if the reward was sent twice or its coins were dropped.
  EXPECT_EQ(count(events(), "Rewarded:Watched:FreeCoins"), 1);
}

// A text that does not parse fails the expectation and gives the empty plan, so reading the result
// never touches an empty optional.
AdFaultPlan planOf(const char* json) {
  std::string err;
  auto p = parseAdFaultPlanText(json, err);
  EXPECT_TRUE(p) << err;
  return p.value_or(AdFaultPlan{});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DeliveryFaultTest,
    ::testing::Values(DeliveryCase{"Duplicate", planOf(R"({"duplicateReward": 1})"), false},
                      DeliveryCase{"AfterHidden", planOf(R"({"rewardAfterHidden": 1})"), false},
                      DeliveryCase{"AfterHiddenTwice", planOf(R"({"rewardAfterHidden": 1, "duplicateReward": 1})"), false},
                      DeliveryCase{"Late", planOf(R"({"lateFrames": 3})"), false},
                      DeliveryCase{"OffThread", planOf(R"({"offThread": true})"), false},
                      DeliveryCase{"LateOffThread", planOf(R"({"offThread": true, "lateFrames": 1})"), false},
                      DeliveryCase{"AfterReload", planOf(R"({"afterReload": true})"), true}),
    [](const auto& test) { return test.param.name; });

TEST_F(DesktopAdKitTest, AnAdThatClosesItselfBeforeItsRewardGivesNothing) {
  AdFaultPlan plan;
  plan.closeBeforeReward = 1;
  useKit(plan);
  seconds(1.5f);
  pressCoins();
  // Nothing is clicked. Six seconds is past the full viewing time, so a reward that came in spite
  // of the early close would show in the coins.
  seconds(6);
  EXPECT_FALSE(cardShown("Rewarded"));
  EXPECT_EQ(coins(), 0);
  EXPECT_FALSE(locked());
}

TEST(AdFaultPlanTest, ParsesEveryMemberAndNamesTheBadOne) {
  std::string err;
  auto p = parseAdFaultPlanText(
      R"({"loadFailures": {"interstitial": 2, "rewarded": 3, "banner": 1}, "noFill": true, "displayFailures": 1,
          "closeBeforeReward": 1, "duplicateReward": 2, "rewardAfterHidden": 1, "lateFrames": 4, "afterReload": true,
          "offThread": true, "loadSeconds": 0.5, "interstitialCloseSeconds": 1, "rewardedSeconds": 2,
          "consentDialog": "applies"})",
      err);
  ASSERT_TRUE(p) << err;
  EXPECT_EQ(p->rewardedLoadFailures, 3);
  EXPECT_EQ(p->lateFrames, 4);
  EXPECT_EQ(p->consentDialog, ConsentDialogState::Applies);
  // Writing the plan out and reading it back must give an equal plan. A member handled by only one
  // of the two functions would show up here.
  auto back = parseAdFaultPlan(adFaultPlanJson(*p), err);
  ASSERT_TRUE(back) << err;
  EXPECT_EQ(*back, *p);

  // Each text breaks one rule, and the message has to name the member at fault and what it
  // accepts. The ranges have both ends: -1 is below the lowest count, and 1e9 is above 3600
  // seconds.
  struct Bad {
    const char* json;
    const char* error;
  } bad[] = {
      {R"({"lateFrame": 1})", "ad fault plan: unknown member 'lateFrame'"},
      {R"({"lateFrames": -1})", "ad fault plan: 'lateFrames' must be a whole number from 0 to 1000000"},
      {R"({"noFill": 1})", "ad fault plan: 'noFill' must be true or false"},
      {R"({"loadFailures": {"video": 1}})", "ad fault plan: 'loadFailures' has no kind 'video' (interstitial, rewarded, banner)"},
      {R"({"loadSeconds": 1e9})", "ad fault plan: 'loadSeconds' must be seconds from 0 to 3600"},
      {R"({"consentDialog": "yes"})", "ad fault plan: 'consentDialog' must be \"applies\", \"does_not_apply\" or \"unknown\""},
      {R"([1])", "an ad fault plan is a JSON object"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(parseAdFaultPlanText(b.json, err)) << b.json;
    EXPECT_EQ(err, b.error);
  }
  // For text that is not JSON at all, only the refusal is checked and not the wording.
  EXPECT_FALSE(parseAdFaultPlanText("{", err));
}

// A short value shows none of its characters, since a few of them would give away most of it; only
// the length is told.
TEST(AdSecretsTest, MaskedFormsShowNoMoreThanFourCharacters) {
  EXPECT_EQ(maskSecret(""), "(empty)");
  EXPECT_EQ(maskSecret("short"), "... (5 characters)");
  EXPECT_EQ(maskSecret(std::string(86, 'z')), "zzzz... (86 characters)");
}

}  // namespace
}  // namespace lifespan::testing
