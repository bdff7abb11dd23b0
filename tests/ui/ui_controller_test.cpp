/*
 * Tests the UI controller and its panels directly in C++ on a small fixture scene. SetUp loads the
 * scene, takes the controller from Instance and runs one frame before each test. A test then calls
 * the controller or a panel, runs enough frames for the fades to end, and reads alpha, active
 * state, history or the log. TestPanelAnimation records the calls that reach it, which makes the
 * order of enabling, showing, disabling and hiding visible.
 */
#include <gtest/gtest.h>

#include "platform/core/registry.h"
#include "platform/core/screen.h"
#include "support/runtime_test.h"
#include "ui/ui_controller.h"

namespace lifespan {
namespace {

// Records what a panel tells its animations, and the enables and disables it causes.
class TestPanelAnimation : public UIPanelAnimation {
 public:
  // The list only grows, and loading the scene can already add to it, so tests clear it before the
  // action they examine.
  std::vector<std::string> calls;
  // to_string writes six decimals and the first four characters are kept, so 0 becomes "0.00" and
  // 0.25 becomes "0.25".
  void ShowAnimation(float d) override { calls.push_back("show " + std::to_string(d).substr(0, 4)); }
  void HideAnimation(float d) override { calls.push_back("hide " + std::to_string(d).substr(0, 4)); }

 protected:
  // Enables and disables go into the same list as the animation calls, so their relative order can
  // be compared.
  void onEnable() override { calls.push_back("enable"); }
  void onDisable() override { calls.push_back("disable"); }
};
LIFESPAN_COMPONENT_BASED(TestPanelAnimation, UIPanelAnimation)

class UIControllerTest : public testing::RuntimeTest {
 protected:
  void SetUp() override {
    auto r = loadSceneFromFile(rt, testing::fixture("ui/panels.json"));
    ASSERT_TRUE(r.ok) << r.error;
    ui = UIController::Instance();
    ASSERT_NE(ui, nullptr);
    // The anchors are fitted in a frame and not during the load, so one frame runs first to let
    // the scene settle.
    frames(1);
  }
  GameObject* panel(const char* name) { return rt.find(std::string("Canvas/Screen/") + name); }
  float alpha(const char* name) { return panel(name)->getComponent<CanvasGroup>()->alpha(); }
  // Reduces the history to panel names, oldest first, so a whole history can be compared in one
  // check.
  std::vector<UIPanelName> history() {
    std::vector<UIPanelName> out;
    for (auto& p : ui->screenHistory) out.push_back(p->PanelName);
    return out;
  }
  // Not owned, and fetched once in SetUp. The test that reloads the scene looks objects up again
  // afterwards instead of going through this pointer.
  UIController* ui = nullptr;
};

TEST_F(UIControllerTest, ShowingTheSamePanelTwiceKeepsOneHistoryEntry) {
  ui->ShowPanel(UIPanelName::GAMEPLAY);
  ui->ShowPanel(UIPanelName::GAMEPLAY);
  EXPECT_EQ(history(), std::vector<UIPanelName>{UIPanelName::GAMEPLAY});
  // Frames last 1/60 s, so 20 of them are a third of a second, long enough for the default fade.
  frames(20);
  EXPECT_FLOAT_EQ(alpha("Gameplay"), 1);
  EXPECT_FALSE(panel("Title")->activeSelf()) << "the others fade out and switch off";
}

TEST_F(UIControllerTest, GoingBackPopsAndShowsThePreviousPanelAlone) {
  ui->ShowPanel(UIPanelName::GAMEPLAY);
  ui->ShowPanel(UIPanelName::LEVEL_SUCCESS);
  frames(20);
  ui->ShowPreviousPanel();
  frames(20);
  EXPECT_EQ(history(), std::vector<UIPanelName>{UIPanelName::GAMEPLAY});
  EXPECT_TRUE(panel("Gameplay")->activeSelf());
  EXPECT_FALSE(panel("Success")->activeSelf());

  // Clearing the log first ensures that the error found below comes from this call. The last
  // remaining entry is not popped.
  Log::clear();
  ui->ShowPreviousPanel();
  EXPECT_TRUE(Log::contains(LogLevel::Error, "Not enough screens in history"));
  EXPECT_EQ(history(), std::vector<UIPanelName>{UIPanelName::GAMEPLAY});
}

TEST_F(UIControllerTest, UnknownPanelsAndIndicesChangeNothing) {
  // Puts a known entry in the history, so a failed call that added or removed one would show.
  ui->ShowPanel(UIPanelName::GAMEPLAY);
  ui->ShowPanel(UIPanelName::LOTTERY);
  EXPECT_TRUE(Log::contains(LogLevel::Error, "[UIController] Panel not found : LOTTERY"));
  // A value outside the enum is reported by its number, since it has no name.
  ui->HidePanelInstantly(UIPanelName(77));
  EXPECT_TRUE(Log::contains(LogLevel::Error, "[UIController] Panel not found : 77"));
  EXPECT_EQ(history(), std::vector<UIPanelName>{UIPanelName::GAMEPLAY});
  // Indices below and above the range are ignored. The 20 frames that follow would be enough for a
  // wrongly started hide to switch Gameplay off.
  ui->HidePanel(-1);
  ui->HidePanel(99);
  frames(20);
  EXPECT_TRUE(panel("Gameplay")->activeSelf());
}

TEST_F(UIControllerTest, InstantShowHidesEveryPanelAtOnceAndTracesTheTreasureRoom) {
  ui->ShowPanelInstantly(UIPanelName::TREASURE_ROOM, true);
  EXPECT_TRUE(Log::contains(LogLevel::Error, "TRYING TO SHOW TREASURE ROOM"));
  EXPECT_TRUE(panel("Treasure")->activeSelf());
  EXPECT_FLOAT_EQ(alpha("Treasure"), 1);
  // No frame has run since the call, so the other panels must have been switched off inside it.
  for (const char* other : {"Title", "Gameplay", "Success", "GameOver"}) EXPECT_FALSE(panel(other)->activeSelf()) << other;

  // The instant form hides the target too, so what sits below it sees a disable and
  // an enable even when it was showing already.
  auto* anim = panel("Treasure")->getComponent<TestPanelAnimation>();
  anim->calls.clear();
  ui->ShowPanelInstantly(UIPanelName::TREASURE_ROOM);
  // The object is switched off before its animations hear of the hide, and switched on before they
  // hear of the show. Both get a duration of 0.
  EXPECT_EQ(anim->calls, (std::vector<std::string>{"disable", "hide 0.00", "enable", "show 0.00"}));
}

TEST_F(UIControllerTest, AHideInterruptedByAShowNeverDeactivatesThePanel) {
  // Starts from full alpha without a fade, so the hide below is the only change being measured.
  ui->ShowPanelInstantly(UIPanelName::GAMEPLAY);
  UIPanel* p = panel("Gameplay")->getComponent<UIPanel>();
  p->Hide(0.25f);
  frames(6);  // 0.1 s
  // The alpha at the moment of interruption is the floor for the rest of the test: the show must
  // continue from here and not restart from 0.
  float reached = alpha("Gameplay");
  EXPECT_LT(reached, 1.0f);
  EXPECT_GT(reached, 0.0f);
  p->Show(0.25f);
  // The hide would have ended 15 frames after it began, 9 frames into this loop. Checking each
  // frame catches a late switch-off or a dip in alpha that a check at the end would miss. The
  // small tolerance allows for float rounding.
  for (int i = 0; i < 30; ++i) {
    frames(1);
    ASSERT_TRUE(panel("Gameplay")->activeSelf()) << "frame " << i;
    EXPECT_GE(alpha("Gameplay"), reached - 1e-5f);
  }
  EXPECT_FLOAT_EQ(alpha("Gameplay"), 1);
}

TEST_F(UIControllerTest, FadesIgnoreAPausedGame) {
  // The clock stops before the panel is shown, so the whole fade runs while the game is paused.
  rt.time().timeScale = 0;
  ui->ShowPanel(UIPanelName::GAME_OVER);
  EXPECT_FALSE(panel("GameOver")->getComponent<CanvasGroup>()->alpha() > 0) << "the fade has not run yet";
  EXPECT_TRUE(panel("GameOver")->getComponent<CanvasGroup>()->interactable) << "input is on at once";
  // 16 frames are about 0.27 s of real time, enough for both the fade in and the fade out of
  // Title.
  frames(16);
  EXPECT_FLOAT_EQ(alpha("GameOver"), 1);
  EXPECT_FALSE(panel("Title")->activeSelf());
}

TEST_F(UIControllerTest, BottomOffsetFitsTheScreenAreaInTheNextFrameAndOutlivesTheScene) {
  Screen::setSize(1080, 2400);
  // The area ends at 60 + 2300 = 2360, inside the 2400 screen, so it is not clipped.
  Screen::setSafeArea({0, 60, 1080, 2300});
  ui->SetScreenBottomOffset(100);
  EXPECT_FLOAT_EQ(UIController::lastBottomOffset(), 80);
  auto* area = rt.find("Canvas/Screen")->getComponent<RectTransform>();
  EXPECT_EQ(area->anchorMin, Vec2(0, 0)) << "applied in the next frame";
  frames(1);
  // The stored 80 is added to the safe area's bottom of 60: 140 / 2400 = 0.0583. The top edge
  // stays at 2360 / 2400 = 0.9833, so the offset shrinks the area instead of moving it.
  EXPECT_FLOAT_EQ(area->anchorMin.y, (60 + 80) / 2400.0f);
  EXPECT_FLOAT_EQ(area->anchorMax.y, (60 + 2300) / 2400.0f);
  EXPECT_FLOAT_EQ(area->anchorMax.x, 1);

  // The offset is read through the class and not through one controller, and it must survive this
  // load. It is not set again before the anchors are checked.
  ASSERT_TRUE(rt.loadSceneFile(testing::fixture("ui/panels.json"), true));
  frames(2);
  area = rt.find("Canvas/Screen")->getComponent<RectTransform>();
  EXPECT_FLOAT_EQ(area->anchorMin.y, (60 + 80) / 2400.0f) << "the new scene's start re-applies the offset";
}

TEST_F(UIControllerTest, FlashFollowsTheTimeScaleAndStaysTransparent) {
  auto* flash = rt.find("Canvas/Flash")->getComponent<Image>();
  EXPECT_FLOAT_EQ(flash->color.a, 0) << "transparent white from creation";
  ui->Flash();
  EXPECT_FLOAT_EQ(flash->color.a, 1);
  rt.time().timeScale = 0;
  // Half a second of frames hardly changes the flash while the time scale is 0, unlike the panel
  // fades. Once the scale is back at 1, 12 frames (0.2 s) finish it.
  frames(30);
  EXPECT_GT(flash->color.a, 0.9f);
  rt.time().timeScale = 1;
  frames(12);
  EXPECT_FLOAT_EQ(flash->color.a, 0);
  EXPECT_TRUE(flash->gameObject().activeSelf());

  // Without an image, Flash logs an error and returns instead of using the empty reference.
  ui->FlashImage.reset();
  ui->Flash();
  EXPECT_TRUE(Log::contains(LogLevel::Error, "Can't flash because FlashImage is null"));
}

TEST_F(UIControllerTest, LockAndCoinOverlay) {
  GameObject* lock = rt.find("Canvas/Lock");
  EXPECT_FALSE(lock->activeSelf()) << "unlocked at creation";
  // The lock switches at once, with no frame in between, whereas the coin overlay needs frames to
  // fade.
  ui->SetLoadingLockScreenState(true);
  EXPECT_TRUE(lock->activeSelf());
  ui->ShowCashOverlay();
  // Stopping the clock here shows that the overlay fades in and out on unscaled time.
  rt.time().timeScale = 0;
  frames(16);
  EXPECT_FLOAT_EQ(rt.find("Canvas/Coins")->getComponent<CanvasGroup>()->alpha(), 1);
  ui->HideCashOverlay();
  frames(16);
  EXPECT_FLOAT_EQ(rt.find("Canvas/Coins")->getComponent<CanvasGroup>()->alpha(), 0);
}

TEST_F(UIControllerTest, InstantShowOfAHiddenPanelTellsItsAnimations) {
  auto* anim = panel("Success")->getComponent<TestPanelAnimation>();
  anim->calls.clear();
  panel("Success")->getComponent<UIPanel>()->ShowInstantly();
  EXPECT_FLOAT_EQ(alpha("Success"), 1);
  EXPECT_TRUE(panel("Success")->getComponent<CanvasGroup>()->blocksRaycasts);
  // The panel was already hidden, so this direct call records no disable or hide first, unlike the
  // controller's instant show.
  EXPECT_EQ(anim->calls, (std::vector<std::string>{"enable", "show 0.00"}));
  auto* watcher = rt.find("Canvas/Screen/Success/Watcher")->getComponent<TestPanelAnimation>();
  // Switching the panel on also enables its children, so the watcher sees the enable but no show
  // call.
  EXPECT_EQ(watcher->calls, (std::vector<std::string>{"enable"})) << "only the panel's own object's animations are told";
}

}  // namespace
}  // namespace lifespan
