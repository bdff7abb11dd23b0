// The settings screen of the real game scene: the gear opens it over the title with
// the time stopped, its controls write the player's settings, and the settings act:
// the corner buttons swap sides, the frame rate and the renderer's budget follow.
#include <gtest/gtest.h>

#include <climits>

#include "game_scene.h"
#include "platform/graphics/render_quality.h"
#include "platform/ui/button.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "settings/quality_level.h"
#include "settings/setting_toggle.h"
#include "settings/user_config.h"
#include "ui/settings_screen.h"

namespace lifespan {
namespace {

// Ends in a slash so that a control's name can be appended directly.
constexpr const char* kCard = "Canvas/Screen/Settings/Card/";

// Drives the settings screen inside the game scene. Controls are pressed by object path through
// their Button, so these tests do not depend on where a control lies on the screen; taps at a
// position go through Input instead.
class SettingsScreenTest : public testing::GameSceneTest {
 protected:
  void SetUp() override {
    GameSceneTest::SetUp();
    frames(2);
  }
  SettingsScreen& screen() { return *rt.find("Settings")->getComponent<SettingsScreen>(); }
  // False when the path finds nothing or the button refuses the press. The object at the path must
  // have a Button.
  bool press(const std::string& path) {
    GameObject* o = rt.find(path);
    EXPECT_NE(o, nullptr) << path;
    return o && o->getComponent<Button>()->Press();
  }
  // The ASSERT leaves only this helper, so a failed press is reported and the calling test still
  // goes on. The 20 frames pass with the game's time stopped.
  void open() {
    ASSERT_TRUE(press("Canvas/Screen/Title/SettingsButton"));
    frames(20);
  }
  RectTransform& rectOf(const std::string& path) { return *rt.find(path)->getComponent<RectTransform>(); }
};

TEST_F(SettingsScreenTest, TheGearOpensTheScreenOverTheTitleWithTheTimeStoppedAndBackResumesIt) {
  open();
  EXPECT_TRUE(screen().isOpen());
  EXPECT_TRUE(rt.find("Canvas/Screen/Settings")->activeSelf());
  EXPECT_TRUE(rt.find("Canvas/Screen/Title")->activeSelf()) << "it opens over the title";
  EXPECT_EQ(rt.time().timeScale, 0);
  // A tap beside the card lands on the shade, not on the title's start-on-press.
  rt.system<Input>().pressPointer({20, 960});
  frames(1);
  EXPECT_FALSE(session().InGame());

  ASSERT_TRUE(press(std::string(kCard) + "Back"));
  frames(20);
  EXPECT_FALSE(screen().isOpen());
  EXPECT_FALSE(rt.find("Canvas/Screen/Settings")->activeSelf());
  EXPECT_EQ(rt.time().timeScale, 1);
  open();
  // The second opening is closed by key instead of by button, and a single frame is enough for the
  // screen to count as closed.
  rt.system<Input>().pressKey("Escape");
  frames(1);
  EXPECT_FALSE(screen().isOpen()) << "Escape is Back";
  EXPECT_EQ(rt.time().timeScale, 1);
  // Opened while the time already stood still (a pause screen), it leaves it still.
  rt.time().timeScale = 0;
  screen().Open();
  screen().Close();
  EXPECT_EQ(rt.time().timeScale, 0);
}

TEST_F(SettingsScreenTest, EachToggleFlipsItsOwnKeyAndShowsItsState) {
  struct Case {
    const char* row;
    const char* key;
    int fresh;  // the setting's value on a fresh install
  };
  // Three settings start on and two start off, so the first flip is checked in both directions.
  const Case cases[] = {
      {"Sound", "UserConfig_SoundFX", 1},          {"Music", "UserConfig_AmbiantSound", 1},
      {"Vibration", "UserConfig_Vibration", 1},    {"LeftHanded", "UserConfig_LeftHanded", 0},
      {"BatterySaver", "UsercConfig_BatterySaver", 0},
  };
  // Pressed in the frame the screen opens, before its first frame has run.
  ASSERT_TRUE(press("Canvas/Screen/Title/SettingsButton"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const std::string path = std::string(kCard) + c.row + "/Switch";
    // Looks the caption up again at each call, so it gives the text as it stands after the latest
    // press.
    auto state = [&] { return rt.find(path + "/Caption")->getComponent<Text>()->text; };
    EXPECT_EQ(state(), c.fresh ? "On" : "Off");
    auto before = rt.store().all();
    ASSERT_TRUE(press(path));
    // 1 - fresh is the flipped value: Sound goes from 1 to 0, LeftHanded from 0 to 1.
    EXPECT_EQ(stored(c.key), 1 - c.fresh);
    EXPECT_EQ(state(), c.fresh ? "Off" : "On");
    // No other key changed.
    auto after = rt.store().all();
    // The pressed key is dropped from both copies, so it may differ, or be absent before the
    // press, without failing the comparison of all the others.
    std::erase_if(before, [&](auto& e) { return e.first == c.key; });
    std::erase_if(after, [&](auto& e) { return e.first == c.key; });
    EXPECT_EQ(after, before);
    // The second press puts the setting back, so the next row starts with this one at its fresh
    // value.
    ASSERT_TRUE(press(path));
    EXPECT_EQ(stored(c.key), c.fresh);
    EXPECT_EQ(state(), c.fresh ? "On" : "Off");
  }
}

TEST_F(SettingsScreenTest, TheQualityButtonsStoreOneToThreeAndShowTheChoiceInForce) {
  struct Case {
    const char* button;
    int stored;
    float resolutionScale;
  };
  const Case cases[] = {{"Low", 1, 0.5f}, {"Medium", 2, 0.75f}, {"High", 3, 1.0f}};
  open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    ASSERT_TRUE(press(std::string(kCard) + "Quality/" + c.button));
    EXPECT_EQ(stored("UserConfig_QualityLevel"), c.stored);
    EXPECT_EQ(RenderQuality::current().resolutionScale, c.resolutionScale);
    // Choosing a level must also deselect the one before. Comparing addresses picks out the row
    // just pressed: after Medium the expected answers are false, true, false.
    for (const Case& other : cases)
      EXPECT_EQ(rt.find(std::string(kCard) + "Quality/" + other.button)->getComponent<QualityButton>()->IsSelected(),
                &other == &c)
          << other.button;
  }
}

// Needs no scene, because the mapping depends on the stored integer alone.
TEST(QualityLevelTest, StoredLevelsReadAsTheNearestChoice) {
  struct Case {
    int stored;
    QualityChoice choice;
  };
  // Everything below 1 gives Low and everything above 3 gives High; only 2 gives Medium. The two
  // integer limits check that the mapping holds at the ends of the range, where arithmetic on the
  // value could overflow.
  const Case cases[] = {{INT32_MIN, QualityChoice::Low}, {-5, QualityChoice::Low},  {0, QualityChoice::Low},
                        {1, QualityChoice::Low},         {2, QualityChoice::Medium}, {3, QualityChoice::High},
                        {4, QualityChoice::High},        {INT32_MAX, QualityChoice::High}};
  for (const Case& c : cases) EXPECT_EQ(qualityChoiceOf(c.stored), c.choice) << c.stored;
}

TEST_F(SettingsScreenTest, AnOutOfRangeStoredLevelIsShownAsItsChoiceAndLeftAsItIs) {
  // Stored before the reload, so the scene starts with it. 7 lies above 3 and so acts as High at
  // full resolution, but showing it must not write 3 back to the store.
  rt.store().setInt("UserConfig_QualityLevel", 7);
  reload();
  open();
  EXPECT_TRUE(rt.find(std::string(kCard) + "Quality/High")->getComponent<QualityButton>()->IsSelected());
  EXPECT_EQ(RenderQuality::current().resolutionScale, 1.0f);
  EXPECT_EQ(stored("UserConfig_QualityLevel"), 7);
}

TEST_F(SettingsScreenTest, LeftHandedMirrorsTheCornerButtonsAndBack) {
  struct Corner {
    const char* path;
    float anchorX, pivotX, x;  // right-handed
  };
  const Corner corners[] = {{"Canvas/Screen/Title/ShopButton", 0, 0, 40},
                            {"Canvas/Screen/Title/SettingsButton", 1, 1, -40},
                            {"Canvas/Screen/Title/FriendsButton", 1, 1, -40}};
  // Checks the three buttons against the table, either as listed or with left and right exchanged.
  auto expectLayout = [&](bool mirrored) {
    for (const Corner& c : corners) {
      SCOPED_TRACE(std::string(c.path) + (mirrored ? " mirrored" : ""));
      RectTransform& r = rectOf(c.path);
      // Anchor, pivot and offset all have to change together. ShopButton goes from anchor 0, pivot
      // 0, x 40 to anchor 1, pivot 1, x -40, which keeps its gap of 40 but measures it from the
      // opposite edge.
      EXPECT_EQ(r.anchorMin.x, mirrored ? 1 - c.anchorX : c.anchorX);
      EXPECT_EQ(r.anchorMax.x, mirrored ? 1 - c.anchorX : c.anchorX);
      EXPECT_EQ(r.pivot.x, mirrored ? 1 - c.pivotX : c.pivotX);
      EXPECT_EQ(r.anchoredPosition().x, mirrored ? -c.x : c.x);
    }
  };
  // Taken before the first swap, to show later that the height did not move.
  const float y = rectOf("Canvas/Screen/Title/ShopButton").anchoredPosition().y;
  expectLayout(false);
  open();
  ASSERT_TRUE(press(std::string(kCard) + "LeftHanded/Switch"));
  // No frame runs between the press and this check, so the layout has to change within the press
  // itself.
  expectLayout(true);
  EXPECT_EQ(rectOf("Canvas/Screen/Title/ShopButton").anchoredPosition().y, y) << "only sideways";
  ASSERT_TRUE(press(std::string(kCard) + "LeftHanded/Switch"));
  expectLayout(false);
  // At load, from the stored setting.
  UserConfig::setLeftHanded(true);
  reload();
  frames(1);
  expectLayout(true);
}

// Battery saver halves the frame rate; on the fixed step a run plays the same.
TEST_F(SettingsScreenTest, BatterySaverRunsAtThirtyFramesAndTheRunPlaysTheSame) {
  EXPECT_EQ(rt.time().targetFrameRate, 60);
  // The frame length follows the target rate: 1/60 s in this run and 1/30 s in the second one.
  LevelOutcome normal = playLevel(rt, 1.0f / float(rt.time().targetFrameRate));
  ASSERT_TRUE(normal.finished);

  // Both keys are cleared before the reload so that the second run starts from the same level and
  // age as the first. With progress left over from the first run the two outcomes could not be
  // compared.
  rt.store().deleteKey("LM_CurrentLevel");
  rt.store().deleteKey("Age");
  reload();
  frames(2);
  open();
  ASSERT_TRUE(press(std::string(kCard) + "BatterySaver/Switch"));
  EXPECT_EQ(rt.time().targetFrameRate, 30);
  // Back sets the time going again, which the run needs.
  ASSERT_TRUE(press(std::string(kCard) + "Back"));
  reload();
  frames(1);
  EXPECT_EQ(rt.time().targetFrameRate, 30) << "kept over a scene load";
  LevelOutcome saver = playLevel(rt, 1.0f / float(rt.time().targetFrameRate));
  EXPECT_EQ(saver.won, normal.won);
  // The tolerance of 2/60 s is one frame at 30 frames a second, the step in which the slower run
  // can notice its end.
  EXPECT_NEAR(saver.seconds, normal.seconds, 2.0 / 60);
}

}  // namespace
}  // namespace lifespan
