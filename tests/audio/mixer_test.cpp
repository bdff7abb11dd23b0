/*
 * Feeds the mixer clips of known constant values and compares the mixed samples with sums worked
 * out by hand. Plays, music changes and gain changes are queued as commands, and a call to `mix`
 * applies them and produces interleaved stereo, so state is read after a mix. Most clips share the
 * mixer's rate of 1000 Hz, which makes one clip frame one output frame and one millisecond.
 */
#include "platform/audio/mixer.h"

#include <gtest/gtest.h>

#include <vector>

namespace lifespan {
namespace {

// Stores `frames` times `channels` samples, since stereo is interleaved. The default rate equals
// the tests' output rate, so nothing is resampled unless a test asks for it.
AudioClip constant(float value, size_t frames, int channels = 1, int rate = 1000) {
  AudioClip c;
  c.name = "const";
  c.sampleRate = rate;
  c.channels = channels;
  c.samples.assign(frames * size_t(channels), value);
  return c;
}

// Frame i lies at out[2 * i] for the left side and out[2 * i + 1] for the right, which is how the
// tests index the result.
std::vector<float> mixFrames(Mixer& m, size_t frames) {
  std::vector<float> out(frames * 2, 99.0f);  // mix() must overwrite, not add to, the buffer
  m.mix(out.data(), frames);
  return out;
}

class MixerTest : public ::testing::Test {
 protected:
  MixerTest() { mixer.setOutputRate(1000); }
  Mixer mixer;
};

TEST_F(MixerTest, VoicesSumAndTheSumClipsAtFullScale) {
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> voices;  // clip value, volume
    float expected;
  };
  const Case cases[] = {
      {"silence", {}, 0.0f},
      {"one voice at its volume", {{0.8f, 0.5f}}, 0.4f},
      {"two voices add", {{0.3f, 1}, {0.4f, 1}}, 0.7f},
      {"loud voices clip high", {{0.8f, 1}, {0.7f, 1}}, 1.0f},
      {"and low", {{-0.9f, 1}, {-0.9f, 1}, {-0.9f, 1}}, -1.0f},
      {"opposites cancel", {{0.6f, 1}, {-0.6f, 1}}, 0.0f},
  };
  for (const Case& c : cases) {
    // A new mixer per case keeps voices of the previous case out of the sum; its rate must be set
    // again as the fixture's is not used.
    Mixer m;
    m.setOutputRate(1000);
    std::vector<AudioClip> clips;
    // Keeps the clips from moving in memory while later ones are added, after earlier ones were
    // already handed to the mixer.
    clips.reserve(c.voices.size());
    for (auto [value, volume] : c.voices) {
      clips.push_back(constant(value, 100));
      EXPECT_TRUE(m.playEffect(clips.back(), volume));
    }
    const std::vector<float> out = mixFrames(m, 10);
    for (float s : out) ASSERT_FLOAT_EQ(s, c.expected) << c.name;
  }
}

TEST_F(MixerTest, MonoGoesToBothSidesStereoKeepsThemAndAnEndedClipFreesItsVoice) {
  AudioClip mono = constant(0.25f, 4);
  AudioClip stereo = constant(0, 4, 2);
  for (size_t i = 0; i < 4; ++i) stereo.samples[2 * i] = 0.5f;  // left only
  mixer.playEffect(mono, 1);
  mixer.playEffect(stereo, 1);
  const std::vector<float> out = mixFrames(mixer, 6);
  // Left is 0.25 from the mono clip plus 0.5 from the stereo one; right gets the mono clip alone.
  EXPECT_FLOAT_EQ(out[0], 0.75f);
  EXPECT_FLOAT_EQ(out[1], 0.25f);
  EXPECT_FLOAT_EQ(out[2 * 5], 0.0f) << "both clips ended after their 4 frames";
  EXPECT_EQ(mixer.playingEffects(), 0);
}

TEST_F(MixerTest, AClipAtHalfTheOutputRateLastsTwiceAsManyFrames) {
  AudioClip slow = constant(0.5f, 10, 1, 500);
  mixer.playEffect(slow, 1);
  const std::vector<float> out = mixFrames(mixer, 25);
  // Ten frames at 500 Hz fill 20 output frames. Frame 18 is still inside and 21 is past the end;
  // the exact edge is left open.
  EXPECT_FLOAT_EQ(out[2 * 18], 0.5f);
  EXPECT_FLOAT_EQ(out[2 * 21], 0.0f);
}

TEST_F(MixerTest, WithEveryVoiceBusyTheOldestSoundGivesWay) {
  // Clip k holds k/1000, so the sum tells which voices play.
  std::vector<AudioClip> clips;
  for (int k = 1; k <= Mixer::kEffectVoices + 2; ++k) clips.push_back(constant(float(k) / 1000, 100));
  float all = 0;
  for (int k = 1; k <= Mixer::kEffectVoices; ++k) all += float(k) / 1000;
  for (int k = 0; k < Mixer::kEffectVoices; ++k) mixer.playEffect(clips[size_t(k)], 1);
  // This mix puts all voices to work before the two extra clips are asked for.
  EXPECT_NEAR(mixFrames(mixer, 1)[0], all, 1e-5);
  mixer.playEffect(clips[size_t(Mixer::kEffectVoices)], 1);
  mixer.playEffect(clips[size_t(Mixer::kEffectVoices) + 1], 1);
  // With N voices, clips 1 and 2 make room for N+1 and N+2, so the sum grows by 2N/1000. Any other
  // choice of victims gives a different sum.
  const float expected = all - 0.001f - 0.002f + float(Mixer::kEffectVoices + 1) / 1000 + float(Mixer::kEffectVoices + 2) / 1000;
  EXPECT_NEAR(mixFrames(mixer, 1)[0], expected, 1e-5) << "clips 1 and 2 were the oldest";
  EXPECT_EQ(mixer.stolenVoices(), 2u);
  EXPECT_EQ(mixer.playingEffects(), Mixer::kEffectVoices);
}

TEST_F(MixerTest, MusicLoopsCrossFadesAndHoldsItsPlaceWhileFadedOut) {
  AudioClip a = constant(0.5f, 30), b = constant(-0.25f, 30);
  // A loop that counts frames shows where it stands.
  AudioClip ramp = constant(0, 40);
  for (size_t i = 0; i < 40; ++i) ramp.samples[i] = float(i) / 100;

  mixer.playMusic(a, 1, 0);
  EXPECT_FLOAT_EQ(mixFrames(mixer, 100)[2 * 99], 0.5f) << "loops past its 30 frames";
  mixer.playMusic(b, 1, 0.1f);  // 100 frames
  const std::vector<float> fade = mixFrames(mixer, 100);
  // Both loops sound at half gain here: 0.25 - 0.125 = 0.125.
  EXPECT_NEAR(fade[2 * 49], 0.5f * 0.5f - 0.25f * 0.5f, 0.01f) << "half way through the cross-fade";
  EXPECT_FLOAT_EQ(mixFrames(mixer, 10)[0], -0.25f);
  EXPECT_EQ(mixer.music(), &b);

  mixer.playMusic(ramp, 1, 0);
  mixFrames(mixer, 15);
  mixer.setMusicGain(0, 0);
  EXPECT_FLOAT_EQ(mixFrames(mixer, 50)[0], 0.0f);
  mixer.playMusic(ramp, 1, 0);  // the same loop again: it goes on where it stopped
  // Fifteen frames were played, so the ramp resumes at frame 15, which holds 0.15. Had it run on
  // through the 50 silent frames, it would stand at 65 - 40 = 25 and give 0.25.
  EXPECT_FLOAT_EQ(mixFrames(mixer, 1)[0], 0.15f);
}

TEST_F(MixerTest, CommandsBeyondTheQueueAreDroppedAndCounted) {
  AudioClip c = constant(0.1f, 10);
  // Nothing is mixed in this loop, so no command leaves the queue and it fills exactly to its
  // capacity.
  for (size_t i = 0; i < Mixer::kCommandCapacity; ++i) EXPECT_TRUE(mixer.playEffect(c, 1));
  EXPECT_FALSE(mixer.playEffect(c, 1));
  EXPECT_EQ(mixer.droppedCommands(), 1u);
  mixFrames(mixer, 1);
  EXPECT_TRUE(mixer.playEffect(c, 1)) << "the mix emptied the queue";
}

}  // namespace
}  // namespace lifespan
