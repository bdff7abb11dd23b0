// The road of level 1 on a fresh install, driven through the headless driver as a QA
// script would: a press starts the run, a wall ends it, and a win advances the level.
#include <gtest/gtest.h>

#include "app/driver.h"
#include "game_scene.h"

namespace lifespan {
namespace {

class GameDriverTest : public testing::GameSceneTest {
 protected:
  void script(std::initializer_list<std::pair<const char*, const char*>> steps) {
    Driver d(rt, kDt);
    for (auto& [command, expected] : steps) {
      std::string answer = d.answer(command);
      EXPECT_NE(answer.find(expected), std::string::npos) << command << "\n  -> " << answer;
    }
  }
};

TEST_F(GameDriverTest, ALossThenAWinOnAFreshInstall) {
  script({
      {R"({"do":"frames","n":1})", R"("ok":true)"},
      {R"({"do":"get","path":"GameController","component":"GameManager","field":"CurrentGameState"})", R"("INITIAL_STATE")"},
      {R"({"do":"frames","n":1,"press":true})", R"("ok":true)"},
      {R"({"do":"get","path":"GameController","component":"GameManager","field":"CurrentGameState"})", R"("IN_GAME")"},
      // Running straight meets the first wall in the middle of the road.
      {R"({"do":"frames","n":300})", R"("ok":true)"},
      {R"({"do":"get","path":"GameController","component":"GameManager","field":"CurrentGameState"})", R"("GAME_OVER")"},
      {R"({"do":"object","path":"Canvas/Screen/GameOver"})", R"("activeSelf":true)"},
      {R"({"do":"events"})", R"({"progression":"01","service":"analytics","status":"start","type":"progression"},{"progression":"001","service":"analytics","status":"fail","type":"progression"},{"kind":"Failure","service":"haptics"},{"name":"af_Progress_LevelFailed","params":[["af_levelIndex","1"]],"service":"attribution"})"},
      {R"({"do":"store","key":"LM_CurrentLevel"})", R"("value":null)"},
      // Retry reloads the same level; the game over button calls it.
      {R"({"do":"click","path":"Canvas/Screen/GameOver/RetryButton"})", R"("clicked":true)"},
      {R"({"do":"frames","n":1})", R"("ok":true)"},
      {R"({"do":"get","path":"GameController","component":"GameManager","field":"CurrentGameState"})", R"("INITIAL_STATE")"},
      {R"({"do":"frames","n":1,"press":true})", R"("ok":true)"},
      // Crossing the finish line calls the win, as the trigger does.
      {R"({"do":"invoke","path":"GameController","component":"GameControlleur","method":"WinGame"})", R"("ok":true)"},
      {R"({"do":"events"})", R"({"progression":"001","service":"analytics","status":"complete","type":"progression"},{"name":"af_Progress_LevelSuccess","params":[["af_levelIndex","1"]],"service":"attribution"},{"kind":"Success","service":"haptics"})"},
      {R"({"do":"store","key":"LM_CurrentLevel"})", R"("value":2)"},
      {R"({"do":"click","path":"Canvas/Screen/LevelSuccess/NextButton"})", R"("clicked":true)"},
      // Next shows the mystery gift's gauge (the keys are not full); its Continue goes on
      // (pressed by the driver before it has popped in).
      {R"({"do":"object","path":"Canvas/Screen/Mystery"})", R"("activeSelf":true)"},
      {R"({"do":"frames","n":2})", R"("ok":true)"},
      {R"({"do":"click","path":"Canvas/Screen/Mystery/Continue"})", R"("clicked":true)"},
      // The reload happens at the end of the next frame; the new level starts in the one after.
      {R"({"do":"frames","n":2})", R"("ok":true)"},
      {R"({"do":"object","path":"Levels/Level02"})", R"("activeSelf":true)"},
      {R"({"do":"logs"})", R"("text":"&&& themeIndex: 2")"},
  });
}

// The bot steers level 1 to its finish where running straight meets a wall; a script
// gets runs of real frames without knowing the road.
TEST_F(GameDriverTest, TheAutopilotSteersARunToTheFinish) {
  script({
      {R"({"do":"frames","n":1})", R"("ok":true)"},
      {R"({"do":"frames","n":1,"press":true,"autopilot":true})", R"("ok":true)"},
      {R"({"do":"frames","n":900,"autopilot":true})", R"("ok":true)"},
      {R"({"do":"get","path":"GameController","component":"GameManager","field":"CurrentGameState"})", R"("LEVEL_SUCCESS")"},
      {R"({"do":"frames","n":1,"autopilot":1})", R"("error":"frames: 'autopilot' must be true or false")"},
      {R"({"do":"frames","n":1,"autopilot":true,"drag":0.1})", R"("error":"frames: 'drag' and 'autopilot' steer the same finger: give one")"},
  });
}

}  // namespace
}  // namespace lifespan
