/*
 * Checks the way of a haptic play from the call to the backend and the event log, and the
 * conversion of an amplitude into motor strength. Each play is logged as an event whatever the
 * backend does with it, so a silent backend still leaves a trace. The tests swap the backend for a
 * recording one, for none and for the controller one, then compare what was played or logged.
 */
#include "platform/haptics/haptics.h"

#include <climits>

#include <gtest/gtest.h>

#include "platform/core/event_log.h"
#include "platform/core/registry.h"
#include "platform/haptics/controller_haptics.h"
#include "settings/vibration_manager.h"
#include "store/store_test_support.h"
#include "support/runtime_test.h"

namespace lifespan {
namespace {

using Played = RecordingHaptics::Played;

class HapticsTest : public testing::RuntimeTest {
 protected:
  // Bound while the fixture is constructed, which works because the base class, and rt with it, is
  // built first.
  Haptics& haptics = rt.system<Haptics>();
};

TEST_F(HapticsTest, PlaysReachTheBackendAndTheEventLogWithImpactAmplitudes) {
  RecordingHaptics& recorder = haptics.emplaceBackend<RecordingHaptics>();
  // The values lie partly outside the motor range on purpose: they must reach the backend and the
  // log unchanged, since the clamping belongs to rumbleFor.
  haptics.setLightAmplitude(-3);
  haptics.setMediumAmplitude(0);
  haptics.setHeavyAmplitude(INT_MAX);
  struct Case {
    HapticKind kind;
    // Empty for the kinds that carry no amplitude; their event then has no "amplitude" member at
    // all.
    std::optional<int> amplitude;
    Json event;
  };
  const Case cases[] = {
      {HapticKind::LightImpact, -3, {{"service", "haptics"}, {"kind", "LightImpact"}, {"amplitude", -3}}},
      {HapticKind::MediumImpact, 0, {{"service", "haptics"}, {"kind", "MediumImpact"}, {"amplitude", 0}}},
      {HapticKind::HeavyImpact, INT_MAX, {{"service", "haptics"}, {"kind", "HeavyImpact"}, {"amplitude", INT_MAX}}},
      {HapticKind::Success, std::nullopt, {{"service", "haptics"}, {"kind", "Success"}}},
      {HapticKind::Warning, std::nullopt, {{"service", "haptics"}, {"kind", "Warning"}}},
      {HapticKind::Failure, std::nullopt, {{"service", "haptics"}, {"kind", "Failure"}}},
      {HapticKind::Selection, std::nullopt, {{"service", "haptics"}, {"kind", "Selection"}}},
  };
  for (const Case& c : cases) {
    // Cleared for each case so that exactly one play is compared. Taking the events empties their
    // log in the same way.
    recorder.clear();
    haptics.play(c.kind);
    EXPECT_EQ(recorder.played(), (std::vector<Played>{{c.kind, c.amplitude}})) << enumName(c.kind);
    EXPECT_EQ(EventLog::take(), std::vector<Json>{c.event}) << enumName(c.kind);
  }
}

TEST_F(HapticsTest, ANullBackendFallsBackToSilence) {
  haptics.setBackend(nullptr);
  // There is still a backend object to call after null was set, so play needs no special case.
  EXPECT_EQ(haptics.backend().name(), "none");
  haptics.play(HapticKind::Failure);
  EXPECT_EQ(EventLog::take().size(), 1u) << "still visible to the driver";
}

TEST(HapticsRumble, ImpactStrengthFollowsTheAmplitudeClampedToTheMotorRange) {
  struct Case {
    int amplitude;
    uint16_t strength;
  };
  // One amplitude step is worth 257: 128 gives 128 * 257 = 32896, and 255 gives 65535, which is
  // 0xFFFF. Negative amplitudes end at 0 and those above 255 at 0xFFFF.
  const Case cases[] = {
      {0, 0}, {-1, 0}, {INT_MIN, 0}, {1, 257}, {128, 32896}, {kAmplitudeMax, 0xFFFF}, {256, 0xFFFF}, {INT_MAX, 0xFFFF},
  };
  for (const Case& c : cases) {
    // A heavy impact drives both motors equally; for a light one only the high motor is checked.
    EXPECT_EQ(rumbleFor(HapticKind::HeavyImpact, c.amplitude).low, c.strength) << c.amplitude;
    EXPECT_EQ(rumbleFor(HapticKind::HeavyImpact, c.amplitude).high, c.strength) << c.amplitude;
    EXPECT_EQ(rumbleFor(HapticKind::LightImpact, c.amplitude).high, c.strength) << c.amplitude;
  }
  for (HapticKind kind : {HapticKind::LightImpact, HapticKind::MediumImpact, HapticKind::HeavyImpact,
                          HapticKind::Success, HapticKind::Warning, HapticKind::Failure, HapticKind::Selection}) {
    Rumble r = rumbleFor(kind, kDefaultMediumAmplitude);
    EXPECT_GT(r.durationMs, 0u) << enumName(kind);
    EXPECT_GT(r.high, 0) << enumName(kind) << " must be felt";
  }
}

// The test machines have no game controller, so this is the path every desktop
// without one takes.
TEST_F(HapticsTest, ControllerBackendWithoutAControllerPlaysNothingAndSaysSoOnce) {
  useDesktopHaptics(rt);
  ASSERT_EQ(haptics.backend().name(), "controller");
  auto& controller = static_cast<ControllerHaptics&>(haptics.backend());
  EXPECT_FALSE(controller.connected());
  // Three rounds of three calls make the nine events counted below, while the message about
  // missing feedback may appear only once.
  for (int round = 0; round < 3; ++round) {
    VibrationManager::VibrateLight();
    VibrationManager::VibrateMedium();
    VibrationManager::VibrateFailure();
  }
  EXPECT_EQ(test::logCount(LogLevel::Info, {"haptic feedback is off"}), 1);
  // Counts cannot be negative, so a sum of 0 means neither warnings nor errors.
  EXPECT_EQ(test::logCount(LogLevel::Warning, {"haptics"}) + test::errorCount(), 0);
  EXPECT_EQ(EventLog::take().size(), 9u);

  // Replacing the backend releases SDL; a second one starts over cleanly.
  useDesktopHaptics(rt);
  // Nothing is played after the second installation, so its message comes from setting up the
  // backend, not from a play.
  EXPECT_EQ(test::logCount(LogLevel::Info, {"haptic feedback is off"}), 2);
}

}  // namespace
}  // namespace lifespan
