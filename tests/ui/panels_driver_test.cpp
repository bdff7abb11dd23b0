// The screens of the game scene, driven as a QA script would drive them.
#include <gtest/gtest.h>

#include "app/driver.h"
#include "platform/core/screen.h"
#include "support/runtime_test.h"

namespace lifespan {
namespace {

// Plays the game scene through the driver's JSON text commands and checks the panels by looking
// for expected text in the answers. Tests build controller commands with cmd or write other
// commands out whole, then hand them to script, which sends them in order. Fades and layout
// advance with the "frames" commands, so the order of the steps and their frame counts matter. The
// runtime keeps its state between script calls, which lets a test change the clock halfway.
class PanelsDriverTest : public testing::RuntimeTest {
 protected:
  void SetUp() override {
    // The anchor expected in the last test, 80 / 2400 = 0.03333, depends on this height.
    Screen::setSize(1080, 2400);
    ASSERT_TRUE(rt.loadSceneFile(std::filesystem::path(LIFESPAN_ASSETS_DIR) / "scenes/game.json", true));
  }
  // Runs each command and checks that its answer contains the expected text.
  void script(std::initializer_list<std::pair<const char*, const char*>> steps) {
    // A frame is 1/60 s, so a "frames" command with n 30 advances half a second.
    Driver d(rt, 1.0f / 60);
    for (auto& [command, expected] : steps) {
      std::string answer = d.answer(command);
      // The match is a substring, so an expected number may stop early, as 0.03333 does. A
      // mismatch is recorded but does not stop the script.
      EXPECT_NE(answer.find(expected), std::string::npos) << command << "\n  -> " << answer;
    }
  }
};

constexpr const char* kController = R"("path":"Canvas","component":"UIController")";

// The argument must be bare JSON fields, without braces or a leading comma, because both are added
// here.
std::string cmd(const char* rest) { return std::string("{") + kController + "," + rest + "}"; }

TEST_F(PanelsDriverTest, ShowHideAndGoBackThroughPanels) {
  // script takes plain char pointers, so the strings behind them must live until it returns. Named
  // strings do, and so do temporaries built inside the call.
  const std::string showGameplay = cmd(R"("do":"invoke","method":"ShowPanel","arg":"GAMEPLAY")");
  const std::string showSuccess = cmd(R"("do":"invoke","method":"ShowPanel","arg":"LEVEL_SUCCESS")");
  const std::string back = cmd(R"("do":"invoke","method":"ShowPreviousPanel")");
  const std::string history = cmd(R"("do":"get","field":"screenHistory")");
  const std::string lottery = cmd(R"("do":"invoke","method":"ShowPanel","arg":"LOTTERY")");
  // The second step back and the unknown panel still answer ok and leave the history at one entry.
  // Their errors show only in the log, where they must be neighbours in this order.
  script({
      {R"({"do":"frames","n":1})", R"("ok":true)"},
      {showGameplay.c_str(), R"("ok":true)"},
      {showGameplay.c_str(), R"("ok":true)"},
      {history.c_str(), R"("value":["GAMEPLAY"])"},
      {R"({"do":"frames","n":30})", R"("ok":true)"},
      {R"({"do":"object","path":"Canvas/Screen/Title"})", R"("activeSelf":false)"},
      {R"({"do":"get","path":"Canvas/Screen/Gameplay","component":"CanvasGroup","field":"alpha"})", R"("value":1)"},
      {showSuccess.c_str(), R"("ok":true)"},
      {history.c_str(), R"("value":["GAMEPLAY","LEVEL_SUCCESS"])"},
      {back.c_str(), R"("ok":true)"},
      {history.c_str(), R"("value":["GAMEPLAY"])"},
      {R"({"do":"frames","n":30})", R"("ok":true)"},
      {R"({"do":"object","path":"Canvas/Screen/LevelSuccess"})", R"("activeSelf":false)"},
      {back.c_str(), R"("ok":true)"},
      {lottery.c_str(), R"("ok":true)"},
      {history.c_str(), R"("value":["GAMEPLAY"])"},
      {R"({"do":"logs"})", R"({"level":"error","text":"Not enough screens in history"},{"level":"error","text":"[UIController] Panel not found : LOTTERY"})"},
  });
}

TEST_F(PanelsDriverTest, AnInterruptedHideAndAPausedGame) {
  // Six frames are 0.1 s of a 0.25 s hide, so the show starts on a partly faded panel. The next 30
  // frames outlast both fades, so a hide that was still running would have switched the panel off.
  script({
      {R"({"do":"frames","n":1})", R"("ok":true)"},
      {R"({"do":"invoke","path":"Canvas/Screen/Title","component":"UIPanel","method":"Hide","arg":0.25})", R"("ok":true)"},
      {R"({"do":"frames","n":6})", R"("ok":true)"},
      {R"({"do":"invoke","path":"Canvas/Screen/Title","component":"UIPanel","method":"Show","arg":0.25})", R"("ok":true)"},
      {R"({"do":"frames","n":30})", R"("ok":true)"},
      {R"({"do":"object","path":"Canvas/Screen/Title"})", R"("activeSelf":true)"},
      {R"({"do":"get","path":"Canvas/Screen/Title","component":"CanvasGroup","field":"alpha"})", R"("value":1)"},
  });
  rt.time().timeScale = 0;
  // The 20 frames bring the panel to full alpha while the time scale stays 0, so the fade cannot
  // depend on scaled time.
  script({
      {cmd(R"("do":"invoke","method":"ShowPanel","arg":"GAME_OVER")").c_str(), R"("ok":true)"},
      {R"({"do":"frames","n":20})", R"("ok":true)"},
      {R"({"do":"scene"})", R"("timeScale":0)"},
      {R"({"do":"get","path":"Canvas/Screen/GameOver","component":"CanvasGroup","field":"alpha"})", R"("value":1)"},
  });
}

TEST_F(PanelsDriverTest, BottomOffsetMovesTheScreenAreaInTheNextFrame) {
  // The offset of 100 is stored as 80 at once, but anchorMin stays at zero until a frame runs.
  script({
      {R"({"do":"frames","n":1})", R"("ok":true)"},
      {cmd(R"("do":"invoke","method":"SetScreenBottomOffset","arg":100)").c_str(), R"("ok":true)"},
      {cmd(R"("do":"get","field":"lastBottomOffset")").c_str(), R"("value":80)"},
      {R"({"do":"get","path":"Canvas/Screen","component":"RectTransform","field":"anchorMin"})", R"("value":[0.0,0.0])"},
      {R"({"do":"frames","n":1})", R"("ok":true)"},
      // 80 reference units above the safe area's bottom, over the canvas's 2400 pixels.
      {R"({"do":"get","path":"Canvas/Screen","component":"RectTransform","field":"anchorMin"})", R"("value":[0.0,0.03333)"},
  });
}

}  // namespace
}  // namespace lifespan
