// The game scene on the desktop ad kit, driven as a QA script would: the banner, the
// coins of a watched ad on the success screen, a skipped level on the game-over
// screen, and the driver's commands for the kit's fault plan and the controller.
#include <gtest/gtest.h>

#include "app/driver.h"
#include "game/game_scene.h"
#include "platform/kits/desktop_ad_kit.h"
#include "platform/store/text_files.h"

namespace lifespan::testing {
namespace {

// Plays tables of JSON commands against a live game scene and compares the answers with expected
// fragments. Ad settings and the desktop kit go in first, then the base fixture sets up the scene,
// and one driver takes the commands in table order. State carries over from step to step: a click
// needs the screen an earlier invoke brought up, and the frames commands between them give screens
// and ads time to move on. Reordering or shortening a table therefore changes what the later steps
// see.
class AdsDriverTest : public GameSceneTest {
 protected:
  // The settings file and the kit must be in place before the base set-up runs, so that whatever
  // it starts finds them.
  void SetUp() override {
    rt.files().writeAtomic("ads.json", R"({"AD_SDK_KEY":")" + std::string(86, 'k') +
                                           R"(","AD_ANDROID_INTERSTITIAL":"i","AD_ANDROID_REWARDED":"r","AD_ANDROID_BANNER":"b"})");
    rt.system<AdService>().emplaceKit<DesktopAdKit>(rt);
    GameSceneTest::SetUp();
  }
  void script(std::initializer_list<std::pair<const char*, const char*>> steps) {
    for (auto& [command, expected] : steps) {
      std::string answer = driver.answer(command);
      // A substring match, so a fragment pins just the part of the answer it spells out. A failed
      // step does not end the script; the later ones still run and may fail as a consequence.
      EXPECT_NE(answer.find(expected), std::string::npos) << command << "\n  -> " << answer;
    }
  }
  Driver driver{rt, kDt};
};

// The stored coins are read as 100 while the card is still open, so the reward comes from the ad
// having run, not from the click on Close. Closing then clears the card.
TEST_F(AdsDriverTest, AWatchedAdOnTheSuccessScreenGivesAHundredCoins) {
  script({
      {R"({"do":"frames","n":90})", R"("ok":true)"},
      {R"({"do":"ads"})", R"("bannerShown":true)"},
      {R"({"do":"ads"})", R"("rewarded":"ready")"},
      {R"({"do":"ads"})", R"("loadingLock":false)"},
      {R"({"do":"frames","n":1,"press":true})", R"("ok":true)"},
      {R"({"do":"invoke","path":"GameController","component":"GameControlleur","method":"WinGame"})", R"("ok":true)"},
      {R"({"do":"frames","n":40})", R"("ok":true)"},
      {R"({"do":"object","path":"Canvas/Screen/LevelSuccess/FreeCoinsButton"})", R"("activeSelf":true)"},
      {R"({"do":"get","path":"Canvas/Screen/LevelSuccess/FreeCoinsButton/Amount","component":"Text","field":"text"})", R"("+100")"},
      {R"({"do":"click","path":"Canvas/Screen/LevelSuccess/FreeCoinsButton"})", R"("clicked":true)"},
      {R"({"do":"frames","n":2})", R"("ok":true)"},
      {R"({"do":"ads"})", R"("card":{"closePath":"AdKit/Cards/Rewarded/Close","display":1,)"},
      {R"({"do":"ads"})", R"("loadingLock":true)"},
      {R"({"do":"frames","n":310})", R"("ok":true)"},
      {R"({"do":"store","key":"TotalCoinKey"})", R"("value":100)"},
      {R"({"do":"click","path":"AdKit/Cards/Rewarded/Close"})", R"("clicked":true)"},
      {R"({"do":"frames","n":2})", R"("ok":true)"},
      {R"({"do":"ads"})", R"("card":null)"},
      {R"({"do":"ads"})", R"("rewardedTotalCount":1)"},
      {R"({"do":"get","path":"Canvas/Screen/Coins/Amount","component":"Text","field":"text"})", R"("100")"},
  });
}

// Level 2 is already stored and active before Close is clicked: the skip, too, does not wait for
// the card to go.
TEST_F(AdsDriverTest, TheSkipButtonOfTheGameOverScreenSkipsTheLevelAfterItsAd) {
  script({
      {R"({"do":"frames","n":90})", R"("ok":true)"},
      {R"({"do":"frames","n":1,"press":true})", R"("ok":true)"},
      {R"({"do":"invoke","path":"GameController","component":"GameControlleur","method":"LoseGame"})", R"("ok":true)"},
      {R"({"do":"frames","n":40})", R"("ok":true)"},
      {R"({"do":"click","path":"Canvas/Screen/GameOver/SkipButton"})", R"("clicked":true)"},
      {R"({"do":"frames","n":320})", R"("ok":true)"},
      {R"({"do":"store","key":"LM_CurrentLevel"})", R"("value":2)"},
      {R"({"do":"object","path":"Levels/Level02"})", R"("activeSelf":true)"},
      {R"({"do":"click","path":"AdKit/Cards/Rewarded/Close"})", R"("clicked":true)"},
  });
}

// Ninety frames are enough for a ready ad in the first test; here two failed loads leave it idle
// until 480 more have run. The refused plans in between do not replace the accepted one, whose
// rewarded count has dropped from 2 to 0 at the end.
TEST_F(AdsDriverTest, TheFaultPlanIsSetAndReadThroughTheDriver) {
  script({
      {R"({"do":"ad_faults","plan":{"loadFailures":{"rewarded":2},"lateFrames":1}})",
       R"("loadFailures":{"banner":0,"interstitial":0,"rewarded":2})"},
      {R"({"do":"ad_faults"})", R"("lateFrames":1)"},
      {R"({"do":"ad_faults","plan":{"lateFrame":1}})", R"({"ok":false,"error":"ad_faults: ad fault plan: unknown member 'lateFrame'"})"},
      {R"({"do":"ad_faults","plan":7})", R"({"ok":false,"error":"ad_faults: an ad fault plan is a JSON object"})"},
      {R"({"do":"frames","n":90})", R"("ok":true)"},
      {R"({"do":"ads"})", R"("rewarded":"idle")"},
      {R"({"do":"frames","n":480})", R"("ok":true)"},
      {R"({"do":"ads"})", R"("rewarded":"ready")"},
      {R"({"do":"ad_faults"})", R"("rewarded":0)"},
  });
}

}  // namespace
}  // namespace lifespan::testing
