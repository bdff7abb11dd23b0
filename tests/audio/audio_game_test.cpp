// The game's sounds in the real game scene, heard on a recording device.
#include <gtest/gtest.h>

#include <algorithm>

#include "effects/contact_events.h"
#include "game/runner_steps.h"
#include "game/theme_manager.h"
#include "audio/heard_cases.h"
#include "game/game_scene.h"
#include "platform/audio/audio.h"
#include "platform/fx/animator.h"
#include "platform/physics/colliders.h"
#include "platform/physics/collision.h"
#include "mystery/mystery_item_pannel.h"
#include "platform/ui/button.h"
#include "settings/user_config.h"
#include "treasure/tr_chest.h"
#include "treasure/tr_key_manager.h"

namespace lifespan {
namespace {

using Started = RecordingAudioDevice::Started;

// Every test here works on the sounds the real scene asks for, not on samples: `heard` and
// `startedClips` see starts, while `listen` is needed wherever a fade or the mixer's own state is
// checked, since that moves only as sound is pulled.
class AudioGameTest : public testing::GameSceneTest {
 protected:
  void SetUp() override {
    // The recorder goes in before the base set-up runs, so any sound that set-up causes already
    // reaches it. The tests only borrow the pointer and never delete it.
    recorder = rt.system<Audio>().emplaceDevice<RecordingAudioDevice>();
    GameSceneTest::SetUp();
  }
  // Lets the sound card pull `seconds` of sound.
  void listen(float seconds) { recorder->render(size_t(seconds * float(recorder->mixer()->outputRate()))); }
  // Counts starts by exact clip name on any channel, since the last `clear`. Without a `clear` it
  // counts from the start of the test, so comparisons must take a difference or expect the running
  // total.
  int heard(const std::string& clip) {
    const auto& all = recorder->startedClips();
    return int(std::count_if(all.begin(), all.end(), [&](const Started& s) { return s.clip == clip; }));
  }
  // Null until `SetUp` has run.
  RecordingAudioDevice* recorder = nullptr;
};

// Each pass reloads the scene, so the second touch meets a fresh pick-up and a fresh runner rather
// than what the first touch left behind.
TEST_F(AudioGameTest, TouchingAPickUpPlaysThePickUpClipOnlyWhileSoundFXIsOn) {
  for (bool on : {true, false}) {
    reload();
    UserConfig::SetSoundFX(on);
    press();
    frames(5);
    std::vector<Pickable*> pickups = rt.findObjectsOfType<Pickable>();
    ASSERT_FALSE(pickups.empty());
    // The collision is built by hand and carries only the touched object, so the test doesn't
    // depend on the runner's path reaching a pick-up.
    Collision touch;
    touch.gameObject = Ref<GameObject>(&pickups.front()->gameObject());
    // Drops whatever the press and the five frames started, leaving the touch as the only source
    // of the list compared below.
    recorder->clear();
    runner().onCollisionEnter(touch);
    const std::vector<Started> expected = on ? std::vector<Started>{{"pickup", AudioChannel::Effect}} : std::vector<Started>{};
    EXPECT_EQ(recorder->startedClips(), expected) << "SoundFX " << on;
  }
}

TEST_F(AudioGameTest, TheMusicFollowsTheThemeAndTheSoul) {
  const std::vector<std::string>& loops = ThemeManager::Instance()->themeMusic;
  ASSERT_EQ(loops.size(), 4u);
  // Level 4 appears twice to show the age overriding the theme: with -1 it plays music_day, with 6
  // music_soul. Age 4 on level 3 still gives music_meadow, so a saved age alone is not enough to
  // make a soul.
  struct Case {
    int level;
    int age;  // -1: the saved human is not a soul
    const char* music;
  } cases[] = {{1, -1, "music_desert"}, {2, -1, "music_winter"}, {4, -1, "music_day"}, {4, 6, "music_soul"},
               {3, 4, "music_meadow"}};
  for (const Case& c : cases) {
    // The store is filled before `reload`, so the new scene starts from this case's values.
    rt.store().setInt("LM_CurrentLevel", c.level);
    rt.store().setInt("Familie", 1);
    rt.store().setInt("Gender", 1);
    rt.store().setInt("Age", c.age);
    reload();
    // Clearing after the reload means the loop must start in the single frame that follows, and
    // exactly once.
    recorder->clear();
    frames(1);
    EXPECT_EQ(rt.system<Audio>().music(), c.music) << c.level;
    EXPECT_EQ(recorder->startedClips(), (std::vector<Started>{{c.music, AudioChannel::Music}})) << c.level;
    // The mixer takes its commands when sound is pulled, so its music and gain are read only after
    // this second, which also outlasts the fade-in.
    listen(1);
    ASSERT_NE(recorder->mixer()->music(), nullptr);
    EXPECT_EQ(recorder->mixer()->music()->name, c.music) << c.level;
    EXPECT_FLOAT_EQ(recorder->mixer()->musicGain(), 1) << "faded in";
  }
}

TEST_F(AudioGameTest, TurningAmbiantSoundOffFadesTheLoopOutAndOnResumesIt) {
  frames(1);
  listen(1);
  ASSERT_FLOAT_EQ(recorder->mixer()->musicGain(), 1);
  UserConfig::SetAmbiantSound(false);
  listen(0.1f);
  EXPECT_FLOAT_EQ(recorder->mixer()->musicGain(), 1) << "the switch acts at the next frame";
  // The setting is picked up by a frame, and the fade then advances with the sound pulled. Half
  // the fade time must leave the gain near 0.5, and a further full fade time is more than the
  // remaining half needs.
  frames(1);
  listen(Audio::kMusicFadeSeconds / 2);
  EXPECT_NEAR(recorder->mixer()->musicGain(), 0.5f, 0.05f) << "fading, not cut";
  listen(Audio::kMusicFadeSeconds);
  EXPECT_FLOAT_EQ(recorder->mixer()->musicGain(), 0);
  frames(30);
  listen(1);
  EXPECT_FLOAT_EQ(recorder->mixer()->musicGain(), 0) << "stays off";
  reload();
  frames(1);
  listen(1);
  EXPECT_FLOAT_EQ(recorder->mixer()->musicGain(), 0) << "a new level does not bring it back";

  // Switching the loop back on counts as a new start on the device, so the list is emptied first
  // to show that exactly one start follows.
  recorder->clear();
  UserConfig::SetAmbiantSound(true);
  frames(1);
  EXPECT_EQ(recorder->startedClips(), (std::vector<Started>{{"music_desert", AudioChannel::Music}}));
  listen(1);
  EXPECT_FLOAT_EQ(recorder->mixer()->musicGain(), 1);
}

TEST_F(AudioGameTest, StepsFollowTheRunCycleWhileRunningOnly) {
  // No walls: the runner runs on for as long as the test listens.
  for (BoxCollider* box : rt.findObjectsOfType<BoxCollider>())
    if (box->gameObject().compareTag("Wall")) box->gameObject().setActive(false);
  frames(30);
  EXPECT_EQ(heard("step"), 0) << "standing at the start";
  press();
  frames(90);
  Animator* animator = runner().animatorPlayer.get();
  ASSERT_NE(animator, nullptr);
  // `stateTime` is read as a count of run cycles, which holds only while the animator is in the
  // Run state.
  ASSERT_EQ(animator->stateId(), AnimatorState::Run);
  const float cycles = animator->stateTime();
  ASSERT_GT(cycles, 1.0f);
  const int steps = heard("step");
  // At 3.4 cycles, int(6.8) allows 6 or 7 steps; the spare one covers a foot landing right at the
  // edge of the reading. The more-than-one-cycle check above keeps zero steps from passing.
  EXPECT_GE(steps, int(2 * cycles)) << "a left and a right foot per cycle";
  EXPECT_LE(steps, int(2 * cycles) + 1);
  EXPECT_EQ(runner().getComponent<RunnerSteps>()->stepCount(), steps);
  UserConfig::SetSoundFX(false);
  frames(60);
  EXPECT_EQ(heard("step"), steps) << "SoundFX off silences the steps too";
}

TEST_F(AudioGameTest, AWinSoundsTheFinishAndTheWinAndALossTheWallHit) {
  ASSERT_TRUE(playLevel(rt, kDt).won);
  EXPECT_EQ(heard("finish"), 1);
  EXPECT_EQ(heard("win"), 1);
  EXPECT_EQ(heard("wall_hit"), 0);
  // The winning run's sounds are dropped, so the counts below belong to the losing run alone.
  recorder->clear();
  reload();
  LevelOutcome lost = playLevel(rt, kDt, /*steer=*/false);
  // `finished` is checked as well, because a run that never ended would also be not won.
  ASSERT_TRUE(lost.finished && !lost.won);
  EXPECT_EQ(heard("wall_hit"), 1);
  const int steps = heard("step");
  frames(60);
  EXPECT_EQ(heard("step"), steps) << "no steps after the fall";
}

TEST_F(AudioGameTest, AKeyAChestAndTheGiftRevealSoundTheirMoments) {
  frames(2);
  std::vector<TR_Key*> keys = rt.findObjectsOfType<TR_Key>();
  ASSERT_FALSE(keys.empty());
  TR_Chest* chest = rt.findObjectsOfType<TR_Chest>(true).at(0);
  auto* panel = rt.find("Canvas/Screen/Mystery")->getComponent<MysteryItemPannel>();
  ASSERT_NE(panel, nullptr);
  // The cases run in order on one scene and share the key count, so the chest cases set it
  // themselves instead of relying on what the key case left.
  testing::expectHeard(*recorder, {
      // What the key's trigger runs when the runner goes through it.
      {"a key", [&] {
         // Runs the actions wired in the scene rather than a key method, so a missing link in the
         // scene data would show up as silence.
         invokeWiredCalls(keys.front()->getComponent<TriggerEnterEvent>()->onTriggerEnterActions, "test");
       }, {{"key", AudioChannel::Effect}}},
      {"a chest tapped with no key", [&] {
         // Adding the negative of the current count brings it to zero: with 2 keys held it adds
         // -2.
         TR_KeyManager::Instance()->AddKey(-TR_KeyManager::Instance()->CurrentKeyNumber());
         chest->Action();
       }, {}},
      {"a chest opened with a key", [&] {
         TR_KeyManager::Instance()->AddKey(1);
         chest->Action();
       }, {{"chest_open", AudioChannel::Effect}}},
      {"the gift's reveal", [&] { panel->UnlockSequencePartThree(); }, {{"gift_reveal", AudioChannel::Effect}}},
  });
}

}  // namespace
}  // namespace lifespan
