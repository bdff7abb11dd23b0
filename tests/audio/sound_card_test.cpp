// The desktop's sound card through SDL: on SDL's silent "dummy" driver its callback
// really runs on SDL's thread; a driver that cannot open falls back to silence.
#include "platform/audio/sound_card.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/audio/audio.h"
#include "support/runtime_test.h"

namespace lifespan {
namespace {

class SoundCardTest : public testing::RuntimeTest {
 protected:
  SoundCardTest() { previous_ = std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : ""; }
  ~SoundCardTest() override {
    rt.system<Audio>().setDevice(nullptr);  // closes the card before the driver changes back
    if (previous_.empty()) unsetenv("SDL_AUDIODRIVER");
    else setenv("SDL_AUDIODRIVER", previous_.c_str(), 1);
  }
  std::string previous_;
};

TEST_F(SoundCardTest, TheCallbackTakesTheFrameLoopsCommandsOnItsOwnThread) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  Audio& audio = rt.system<Audio>();
  ASSERT_NE(audio.emplaceDevice<SoundCardDevice>(), nullptr);
  EXPECT_EQ(audio.device().name(), "sound card");
  const int rate = audio.mixer().outputRate();
  EXPECT_TRUE(rate == 44100 || rate == 48000) << rate;
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(audio.play("pickup"));
  audio.playMusic("music_day");
  // Wait (not a speed check) until the callback has taken them: a few 11 ms blocks.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (audio.mixer().pendingCommands() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(audio.mixer().pendingCommands(), 0u);
}

TEST_F(SoundCardTest, InTheBackgroundTheCallbackIsHeldAndTakesNothingUntilTheGameComesBack) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  Audio& audio = rt.system<Audio>();
  ASSERT_NE(audio.emplaceDevice<SoundCardDevice>(), nullptr);
  audio.setBackground(true);
  audio.playMusic("music_day");
  ASSERT_GT(audio.mixer().pendingCommands(), 0u);
  // Several of the callback's 11 ms blocks: a running one would have taken the command.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_GT(audio.mixer().pendingCommands(), 0u) << "the held card still mixed";
  audio.setBackground(false);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (audio.mixer().pendingCommands() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(audio.mixer().pendingCommands(), 0u) << "the card did not come back";
}

TEST_F(SoundCardTest, ADriverThatCannotOpenLeavesSilenceWithOneLine) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  Audio& audio = rt.system<Audio>();
  Log::clear();
  EXPECT_EQ(audio.emplaceDevice<SoundCardDevice>(), nullptr);
  EXPECT_EQ(audio.device().name(), "none");
  ASSERT_EQ(Log::lines().size(), 1u);
  EXPECT_TRUE(Log::lines()[0].text.starts_with("No audio device (")) << Log::lines()[0].text;
  EXPECT_TRUE(Log::lines()[0].text.ends_with("); sound is off")) << Log::lines()[0].text;
}

}  // namespace
}  // namespace lifespan
