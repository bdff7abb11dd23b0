#include "platform/audio/audio.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>

#include "platform/ui/button.h"
#include "settings/user_config.h"
#include "shop/currency_manager.h"
#include "audio/heard_cases.h"
#include "support/runtime_test.h"

namespace lifespan {
namespace {

using Started = RecordingAudioDevice::Started;

// A short 16-bit mono file of a constant value.
void writeWav(const std::filesystem::path& file, int16_t value, uint32_t frames) {
  std::ofstream out(file, std::ios::binary);
  // Both helpers write the integer's bytes as they lie in memory, which matches the WAV layout on
  // a little-endian host.
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  // The RIFF size leaves out its own 8-byte header: 36 bytes of remaining headers plus 2 per
  // sample, so 2205 frames give 4446.
  u32(36 + frames * 2);
  out << "WAVEfmt ";
  u32(16);
  // Format code 1 is PCM, then one channel. The byte rate of 44100 is 22050 frames of 2 bytes, and
  // the block size of 2 is one 16-bit mono frame; these must agree with each other.
  u16(1);
  u16(1);
  u32(22050);
  u32(44100);
  u16(2);
  u16(16);
  out << "data";
  u32(frames * 2);
  for (uint32_t i = 0; i < frames; ++i) u16(uint16_t(value));
}

class AudioTest : public testing::RuntimeTest {
 protected:
  // ping.wav holds 8192 of 32768, so it plays at 0.25, and its 2205 frames at 22050 Hz last 0.1 s.
  // Of the other two files, broken.wav has the right extension but no RIFF content, while
  // notes.txt must not be considered at all.
  AudioTest() {
    folder = dataDir / "sounds";
    std::filesystem::create_directories(folder);
    writeWav(folder / "ping.wav", 8192, 2205);
    std::ofstream(folder / "broken.wav") << "this is not a sound";
    std::ofstream(folder / "notes.txt") << "not a wav either";
    audio.setClipFolder(folder);
    recorder = audio.emplaceDevice<RecordingAudioDevice>();
  }
  std::filesystem::path folder;
  // Initialized before the constructor body, which already uses it to set the folder and the
  // device.
  Audio& audio = rt.system<Audio>();
  RecordingAudioDevice* recorder = nullptr;
};

TEST_F(AudioTest, ClipsAreReadFromTheFolderAndABadFileIsSkippedWithOneLine) {
  EXPECT_EQ(audio.loadClips(), 1u);
  EXPECT_TRUE(Log::contains(LogLevel::Warning, "Audio: skipped broken.wav: not a RIFF file"));
  const AudioClip* ping = audio.clip("ping");
  ASSERT_NE(ping, nullptr);
  EXPECT_EQ(ping->sampleRate, 22050);
  EXPECT_NEAR(ping->seconds(), 0.1, 1e-9);

  // "../sounds/ping" would lead to the existing ping.wav, so its refusal rests on the name and not
  // on a missing file. A null `logged` means both plays stay quiet.
  struct Case {
    const char* name;
    const char* logged;
  } cases[] = {
      {"broken", nullptr},  // already reported while loading
      {"missing", "Audio: skipped missing.wav: cannot read: No such file or directory"},
      {"../sounds/ping", "Audio: skipped ../sounds/ping.wav: not a sound name"},
      {"", "Audio: skipped .wav: not a sound name"},
  };
  for (const Case& c : cases) {
    Log::clear();
    // Asked twice on purpose: the log was just cleared, so a second line for the same name would
    // break the count of one.
    EXPECT_FALSE(audio.play(c.name)) << c.name;
    EXPECT_FALSE(audio.play(c.name)) << c.name;
    const auto& lines = Log::lines();
    EXPECT_EQ(lines.size(), c.logged ? 1u : 0u) << c.name << ": logged once, however often it is asked for";
    if (c.logged) {
      EXPECT_TRUE(Log::contains(LogLevel::Warning, c.logged)) << c.name;
    }
  }
  EXPECT_TRUE(recorder->startedClips().empty());
}

TEST_F(AudioTest, EffectsPlayOnlyWhileSoundFXIsOnReadAtEachPlay) {
  EXPECT_TRUE(audio.play("ping"));
  // No frame runs between the switch and the next play, so a setting cached once per frame would
  // fail here.
  UserConfig::SetSoundFX(false);
  EXPECT_FALSE(audio.play("ping"));
  UserConfig::SetSoundFX(true);
  EXPECT_TRUE(audio.play("ping", 0.5f));
  EXPECT_EQ(recorder->startedClips(), (std::vector<Started>{{"ping", AudioChannel::Effect}, {"ping", AudioChannel::Effect}}));
  // A play only queues a command; the voice begins when the device next renders.
  EXPECT_EQ(recorder->mixer()->playingEffects(), 0) << "nothing mixed yet";
  const std::vector<float> out = recorder->render(4);
  EXPECT_NEAR(out[0], 0.25f + 0.125f, 1e-4) << "both plays mixed, the second at half volume";
}

TEST_F(AudioTest, ADeviceThatCannotStartLeavesSilenceAndOneLine) {
  // Fails its start and gives a reason, which must turn up inside the log line. The audio system
  // then falls back to a device named "none".
  struct NoCard final : AudioDevice {
    bool start(Mixer&, std::string& error) override {
      error = "no card here";
      return false;
    }
    std::string name() const override { return "card"; }
  };
  Log::clear();
  EXPECT_EQ(audio.emplaceDevice<NoCard>(), nullptr);
  EXPECT_EQ(audio.device().name(), "none");
  EXPECT_TRUE(Log::contains(LogLevel::Info, "No audio device (no card here); sound is off"));
  EXPECT_EQ(Log::lines().size(), 1u);
  EXPECT_TRUE(audio.play("ping")) << "the game goes on as if it played";
}

TEST_F(AudioTest, InTheBackgroundTheDeviceIsHeldAndNoEffectStarts) {
  // Logs into a vector owned by the test, not by the device, because the first device is replaced
  // before its log is read.
  struct Held final : AudioDevice {
    explicit Held(std::vector<bool>* log) : calls(log) {}
    bool start(Mixer&, std::string&) override { return true; }
    void setPaused(bool paused) override { calls->push_back(paused); }
    std::string name() const override { return "held"; }
    std::vector<bool>* calls;
  };
  std::vector<bool> first, second;
  ASSERT_NE(audio.emplaceDevice<Held>(&first), nullptr);
  audio.setBackground(true);
  // The repeated call must not reach the device: `first` ends with a single true.
  audio.setBackground(true);
  EXPECT_FALSE(audio.play("ping")) << "an effect started in the background would burst out on the way back";
  // A device that comes in meanwhile starts held too.
  ASSERT_NE(audio.emplaceDevice<Held>(&second), nullptr);
  audio.setBackground(false);
  EXPECT_TRUE(audio.play("ping"));
  // The first device was replaced while held, so the release never reaches it. The second gets
  // true on arrival and false on the way back.
  EXPECT_EQ(first, (std::vector<bool>{true}));
  EXPECT_EQ(second, (std::vector<bool>{true, false}));
}

TEST_F(AudioTest, ButtonsAndTheCoinBalanceSoundTheirMoments) {
  writeWav(folder / "button_tap.wav", 100, 10);
  writeWav(folder / "coin.wav", 100, 10);
  scene(R"({"objects": [
    {"name": "Tap", "components": [{"type": "Button"}]},
    {"name": "Mute", "components": [{"type": "Button", "clickSound": ""}]},
    {"name": "Locked", "components": [{"type": "Button", "interactable": false}]},
    {"name": "Coins", "components": [{"type": "CurrencyManager", "totalCurrency": 10}]}]})");
  frames(1);
  auto* coins = rt.find("Coins")->getComponent<CurrencyManager>();
  // The coin cases build on each other: the balance goes from 10 to 15 and back to 10. Only a real
  // gain sounds; spending and adding zero stay silent.
  testing::expectHeard(*recorder, {
      {"a press", [&] { rt.find("Tap")->getComponent<Button>()->Press(); }, {{"button_tap", AudioChannel::Effect}}},
      {"a silent button", [&] { rt.find("Mute")->getComponent<Button>()->Press(); }, {}},
      {"a press that cannot happen", [&] { rt.find("Locked")->getComponent<Button>()->Press(); }, {}},
      {"coins won", [&] { coins->AddCurrency(5); }, {{"coin", AudioChannel::Effect}}},
      {"coins spent", [&] { (void)coins->RemoveCurrency(5); }, {}},
      {"nothing added", [&] { coins->AddCurrency(0); }, {}},
      {"a full purse", [&] {
         coins->AddCurrency(INT_MAX);
         // Filling the purse may sound by itself, so that is dropped here and only the coin that
         // no longer fits is judged.
         recorder->clear();
         coins->AddCurrency(1);
       }, {}},
  });
}

}  // namespace
}  // namespace lifespan
