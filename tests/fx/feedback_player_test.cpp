/*
 * Plays the feedback list of a fixture scene and observes each kind where it takes effect:
 * particles in their system, shakes and punches on the transforms, haptics in a recording backend
 * and sounds in the event log. A play starts the entries of the list together, scaled by an
 * intensity. The burst, the haptic and the sound can be checked straight after the call, while the
 * shake and the punch need frames to run. The last test covers entries that are refused while a
 * scene loads.
 */
#include "platform/fx/feedback_player.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/driver.h"
#include "platform/core/event_log.h"
#include "platform/core/registry.h"
#include "settings/user_config.h"
#include "support/runtime_test.h"

namespace lifespan {
namespace {

using Played = RecordingHaptics::Played;

// Places its object every frame, moving on a little each time, as a follow camera does.
class Follower : public Component {
 public:
  // Where the object would stand without a shake. It is public so that a test can subtract it from
  // the actual position.
  Vec3 at{0, 0, 0};

 protected:
  void update() override {
    // A step of 0.125 is exact in binary, which allows the final position to be compared with
    // plain equality.
    at.z += 0.125f;
    transform().setLocalPosition(at);
  }
};
LIFESPAN_COMPONENT(Follower)

class FeedbackPlayerTest : public testing::RuntimeTest {
 protected:
  void SetUp() override {
    // The recording backend takes the place of a real device, and the tests read from it which
    // haptics were played.
    recorder = &rt.system<Haptics>().emplaceBackend<RecordingHaptics>();
    auto r = loadSceneFromFile(rt, testing::fixture("fx/feedback.json"));
    ASSERT_TRUE(r.ok) << r.error;
    pickup = rt.find("Pickup")->getComponent<FeedbackPlayer>();
    sparks = rt.find("Sparks")->getComponent<ParticleSystem>();
  }
  // Dereferences the result of the lookup, so the path has to exist in the scene.
  GameObject& obj(const char* path) { return *rt.find(path); }

  RecordingHaptics* recorder = nullptr;
  FeedbackPlayer* pickup = nullptr;
  ParticleSystem* sparks = nullptr;
};

TEST_F(FeedbackPlayerTest, EntriesAreReadFromTheSceneAndSurviveACopy) {
  const auto& f = pickup->feedbacks;
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[0].kind, FeedbackKind::ParticleBurst);
  EXPECT_EQ(f[0].particles.get(), sparks);
  EXPECT_EQ(f[0].count, 10);
  EXPECT_EQ(f[1].target.get(), &obj("Rig/Shaker"));
  EXPECT_EQ(f[1].amplitude, 0.5f);
  EXPECT_EQ(f[1].frequency, 10);
  EXPECT_EQ(f[2].amount, 0.5f);
  EXPECT_EQ(f[2].duration, 0.4f);
  EXPECT_EQ(f[3].haptic, HapticKind::Success);
  EXPECT_EQ(f[4].sound, "pickup");

  GameObject* copy = rt.instantiate(pickup->gameObject());
  ASSERT_NE(copy, nullptr);
  const ClassInfo* info = Registry::instance().find("FeedbackPlayer");
  // Both lists are read through the registered field and compared as values, which covers every
  // member the field writes out, not only those checked above.
  EXPECT_EQ(info->field("feedbacks")->get(*copy->getComponent<FeedbackPlayer>()),
            info->field("feedbacks")->get(*pickup));
}

TEST_F(FeedbackPlayerTest, ABurstReachesItsEffectAtThePositionScaledByIntensity) {
  struct Case {
    float intensity;
    int particles;
  } cases[] = {
      {1, 10}, {2, 20}, {0.25f, 3}, {0, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {1e30f, 100},  // capped by maxParticles
  };
  // The count is 10 times the intensity, rounded: 0.25 gives 2.5 and so 3. NaN plays nothing, and
  // a huge intensity has to end at the system's limit without overflowing. Clearing first makes
  // the count that of this play alone.
  for (const Case& c : cases) {
    sparks->Clear();
    pickup->PlayFeedbacks(Vec3(3, 4, 5), c.intensity);
    EXPECT_EQ(sparks->particleCount(), c.particles) << c.intensity;
    // No frame has run since the play, so the particles are still exactly where they were born.
    for (const Particle& p : sparks->particles()) EXPECT_EQ(p.position, Vec3(3, 4, 5));
  }
  sparks->Clear();
  pickup->PlayFeedbacks();
  ASSERT_EQ(sparks->particleCount(), 10);
  EXPECT_EQ(sparks->particles()[0].position, Vec3(1, 0, 0)) << "no position: from the effect's emitter";
}

TEST_F(FeedbackPlayerTest, PlaysAreCountedForTheDriver) {
  Driver d(rt, 1.0f / 60);
  pickup->PlayFeedbacks(Vec3(3, 4, 5), 0.5f);
  EXPECT_EQ(d.answer(R"({"do":"get","path":"Pickup","component":"FeedbackPlayer","field":"lastPosition"})"),
            R"({"ok":true,"value":[3.0,4.0,5.0]})");
  EXPECT_EQ(d.answer(R"({"do":"get","path":"Pickup","component":"FeedbackPlayer","field":"lastIntensity"})"),
            R"({"ok":true,"value":0.5})");
  // Called without arguments, so the second play falls back to the player's own position and to
  // intensity 1, replacing the values read above.
  EXPECT_EQ(d.answer(R"({"do":"invoke","path":"Pickup","component":"FeedbackPlayer","method":"PlayFeedbacks"})"),
            R"({"ok":true})");
  EXPECT_EQ(d.answer(R"({"do":"get","path":"Pickup","component":"FeedbackPlayer","field":"playCount"})"),
            R"({"ok":true,"value":2})");
  EXPECT_EQ(pickup->lastPosition(), Vec3(0, 0, 7)) << "no position: the player's own";
  EXPECT_EQ(pickup->lastIntensity(), 1);

  // An inactive player returns before it counts, so playCount keeps telling how many plays really
  // happened.
  pickup->gameObject().setActive(false);
  pickup->PlayFeedbacks();
  EXPECT_EQ(pickup->playCount(), 2) << "an inactive player plays nothing";
}

TEST_F(FeedbackPlayerTest, AShakeStaysWithinItsAmplitudeAndDoesNotFightWhatMovesTheObject) {
  GameObject& shaker = obj("Rig/Shaker");
  Follower* follower = shaker.addComponent<Follower>();
  follower->at = Vec3(0, 2, -5);
  // Lets the follower place the object once before the shake begins.
  frames(1);
  pickup->PlayFeedbacks(Vec3(0.0f), 0.5f);
  EXPECT_TRUE(pickup->isPlaying());
  float largest = 0;
  for (int i = 0; i < 20; ++i) {
    frames(1);
    // The follower writes an absolute position every frame, so what remains after subtracting it
    // is the shake alone, measured per axis.
    const Vec3 off = shaker.transform().localPosition() - follower->at;
    for (int a = 0; a < 3; ++a) largest = std::max(largest, std::abs(off[a]));
  }
  // The lower bound shows that the object is really shaken; without it, a shake that did nothing
  // would pass the limit below, 0.5 * 0.5 = 0.25.
  EXPECT_GT(largest, 0.01f);
  EXPECT_LE(largest, 0.25f + 1e-5f) << "amplitude 0.5 at intensity 0.5";
  // Together with the loop above this makes 40 frames, about 0.67 s, which also outlasts the 0.4 s
  // punch; isPlaying has to be false for the player as a whole.
  frames(20);
  EXPECT_FALSE(pickup->isPlaying());
  EXPECT_EQ(shaker.transform().localPosition(), follower->at) << "the shake ends where the follower put it";
}

TEST_F(FeedbackPlayerTest, APunchReturnsToRestEvenWhenReplayedOrStopped) {
  GameObject& model = obj("Model");
  pickup->PlayFeedbacks();
  frames(13);  // about half-way through 0.4 s
  // The resting scale is 2 and the amount 0.5, so the peak is 2 * 1.5 = 3. It falls at 0.2 s,
  // about 12 frames in.
  EXPECT_NEAR(model.transform().localScale().x, 3.0f, 0.05f) << "2 grown by half at the peak";
  pickup->PlayFeedbacks();  // again, mid-punch
  // Half a second, longer than the punch. Had the replay taken the grown scale of about 3 as its
  // rest, the model would settle there and not at 2.
  frames(30);
  EXPECT_EQ(model.transform().localScale(), Vec3(2)) << "the replay starts from rest, not from the grown scale";

  pickup->PlayFeedbacks();
  frames(5);
  // Stopping restores the scale and the shaken position within the call itself, as no frame runs
  // before the checks.
  pickup->StopFeedbacks();
  EXPECT_EQ(model.transform().localScale(), Vec3(2));
  EXPECT_EQ(obj("Rig/Shaker").transform().localPosition(), Vec3(0, 2, -5));
  EXPECT_FALSE(pickup->isPlaying());
}

TEST_F(FeedbackPlayerTest, HapticsFollowTheVibrationSettingAndSoundsAreRecorded) {
  // Empties the log first, so that the events read below belong to this play.
  EventLog::take();
  pickup->PlayFeedbacks();
  EXPECT_EQ(recorder->played(), (std::vector<Played>{{HapticKind::Success, std::nullopt}}));
  const auto events = EventLog::take();
  ASSERT_FALSE(events.empty());
  // The sound is the last entry in the list, so its event is the last one logged.
  EXPECT_EQ(events.back(), (Json{{"service", "sound"}, {"sound", "pickup"}, {"volume", 1.0}}));

  recorder->clear();
  // With the setting off neither player reaches the backend. The recorder was cleared just before,
  // so anything found in it would come from these plays.
  UserConfig::SetVibration(false);
  pickup->PlayFeedbacks();
  rt.find("Lose")->getComponent<FeedbackPlayer>()->PlayFeedbacks();
  EXPECT_TRUE(recorder->played().empty());
}

TEST_F(FeedbackPlayerTest, AMissingTargetIsReportedAndTheRestStillPlays) {
  // The model is the target of entry 2, counting from 0. The burst before it and the haptic after
  // it still play, so a missing target skips only its own entry.
  rt.destroyImmediate(&obj("Model"));
  pickup->PlayFeedbacks();
  EXPECT_TRUE(Log::contains(LogLevel::Error, "FeedbackPlayer 'Pickup': the target of feedback 2 (ScalePunch) is missing"));
  EXPECT_EQ(sparks->particleCount(), 10);
  EXPECT_EQ(recorder->played().size(), 1u);
}

// Each case puts one faulty entry into an otherwise valid scene and expects the load to fail with
// a message that names the object, the component, the field and the item. Members are checked per
// kind: an amplitude is known to a shake but refused for a burst.
TEST_F(FeedbackPlayerTest, BadEntriesAreRefusedAtLoad) {
  struct Case {
    const char* entry;
    const char* error;
  } cases[] = {
      {R"({"kind":"Confetti"})", "item 0: \"kind\": unknown member 'Confetti'"},
      {R"({"kind":7})", "item 0: \"kind\": unknown kind 7"},
      {R"({"target":"Sparks"})", "item 0: a feedback needs \"kind\""},
      {R"({"kind":"ParticleBurst","count":3})", "item 0: a ParticleBurst feedback needs \"target\""},
      {R"({"kind":"ParticleBurst","target":"Sparks","count":-1})",
       "item 0: a ParticleBurst feedback \"count\": must not be negative"},
      {R"({"kind":"ParticleBurst","target":"Sparks","amplitude":1})",
       "item 0: a ParticleBurst feedback has no member \"amplitude\""},
      {R"({"kind":"ParticleBurst","target":"Rig"})", "item 0: object 'Rig' has no matching component"},
      {R"({"kind":"CameraShake","target":"Rig","frequency":0})",
       "item 0: a CameraShake feedback \"frequency\": must be above 0"},
      {R"({"kind":"ScalePunch","target":"Rig","duration":"long"})",
       "item 0: a ScalePunch feedback \"duration\": expected a number"},
      {R"({"kind":"Haptic","haptic":"Rumble"})", "item 0: a Haptic feedback \"haptic\": unknown member 'Rumble'"},
      {R"({"kind":"Haptic"})", "item 0: a Haptic feedback needs \"haptic\""},
      {R"({"kind":"Sound","sound":3})", "item 0: a Sound feedback \"sound\": expected a string"},
      {R"("Sparks")", "item 0: expected a feedback like"},
  };
  for (const Case& c : cases) {
    // Sparks has a particle system and Rig has none, so a burst aimed at Rig finds its object but
    // not the component it needs.
    std::string text = std::string(R"({"objects":[{"name":"Sparks","components":[{"type":"ParticleSystem"}]},)") +
                       R"({"name":"Rig"},{"name":"Player","components":[{"type":"FeedbackPlayer","feedbacks":[)" +
                       c.entry + "]}]}]}";
    SceneLoadResult r = loadSceneFromText(rt, text, "bad.json");
    EXPECT_FALSE(r.ok) << c.entry;
    // Searched for as a part of the error, so other text may stand around it. The item is 0
    // throughout because the list holds a single entry.
    EXPECT_NE(r.error.find("object 'Player', component 'FeedbackPlayer', field 'feedbacks': " + std::string(c.error)),
              std::string::npos)
        << r.error;
  }
}

}  // namespace
}  // namespace lifespan
