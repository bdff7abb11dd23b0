// The interstitial milestones of the attribution catalogue: the numbered event for each
// of the first twenty interstitials since install and every fifth after, the plain one
// every time, in the catalogue's order.
#include <gtest/gtest.h>

#include "monetization/ads_test_support.h"

namespace lifespan::testing {
namespace {

class InterstitialMilestonesTest : public AdsTest {};

TEST_F(InterstitialMilestonesTest, NumberedEventsForTheFirstTwentyAndEveryFifth) {
  rt.store().setInt("MM_interstitialTotalCount", 19);
  open();
  startReady();
  ads().AdShowingFrequency = 0;
  events();
  std::vector<std::string> numbered;
  for (int n = 20; n <= 26; ++n) {
    kit().interstitialReady = true;
    ads().ShowInterstitial();
    std::vector<std::string> sent = events();
    ASSERT_GE(sent.size(), 2u) << n;
    EXPECT_NE(sent.front().find("Interstitial:Displayed"), std::string::npos) << n;
    EXPECT_NE(sent.back().find(R"(["af_interstitialCount",")" + std::to_string(n) + R"("])"), std::string::npos) << n;
    if (sent.size() == 3) numbered.push_back(sent[1]);
  }
  ASSERT_EQ(numbered.size(), 2u);
  EXPECT_NE(numbered[0].find("af_Ads_20_Interstitial_Watched"), std::string::npos);
  EXPECT_NE(numbered[1].find("af_Ads_25_Interstitial_Watched"), std::string::npos);
}

}  // namespace
}  // namespace lifespan::testing
