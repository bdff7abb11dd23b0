/*
 * Checks how vibration calls reach the haptics system: the kind and amplitude played, the growth
 * of the medium amplitude, the user's setting as a gate, and the reset to start values. A
 * recording backend takes the place of real hardware, so tests compare lists of played events. The
 * vibrate functions are static and work with no manager in the scene, but the start values are
 * taken in a manager's first frame. The current amplitudes live in the haptics system, so one
 * medium call changes what the next one plays.
 */
#include "settings/vibration_manager.h"

#include <climits>

#include <gtest/gtest.h>

#include "platform/core/key_value_store.h"
#include "platform/core/registry.h"
#include "platform/haptics/haptics.h"
#include "settings/user_config.h"
#include "support/runtime_test.h"

namespace lifespan {
namespace {

using Played = RecordingHaptics::Played;

constexpr const char* kManagerScene = R"({"objects":[{"name":"Haptics","components":[{"type":"VibrationManager"}]}]})";

// Names sit beside the functions so the same list serves direct calls and lookups through the
// class information.
const std::pair<const char*, void (*)()> kVibrateOps[] = {
    {"VibrateLight", &VibrationManager::VibrateLight},       {"VibrateMedium", &VibrationManager::VibrateMedium},
    {"VibrateHeavy", &VibrationManager::VibrateHeavy},       {"VibrateSuccess", &VibrationManager::VibrateSuccess},
    {"VibrateWarning", &VibrationManager::VibrateWarning},   {"VibrateFailure", &VibrationManager::VibrateFailure},
    {"VibrateSelection", &VibrationManager::VibrateSelection},
};

class VibrationManagerTest : public testing::RuntimeTest {
 protected:
  VibrationManagerTest() : haptics(rt.system<Haptics>()), recorder(haptics.emplaceBackend<RecordingHaptics>()) {
    // Distinct values, so a swapped amplitude shows.
    haptics.setLightAmplitude(11);
    haptics.setMediumAmplitude(100);
    haptics.setHeavyAmplitude(222);
  }
  // Loads the manager and runs its first frame, where it takes the snapshot.
  void startManager() {
    // The constructor has already set the amplitudes, so the snapshot holds 11, 100 and 222.
    scene(kManagerScene);
    frames(1);
  }

  // Must stay declared before recorder: members are initialised in declaration order, and recorder
  // is obtained through this reference.
  Haptics& haptics;
  RecordingHaptics& recorder;
};

TEST_F(VibrationManagerTest, EachOperationPlaysItsKindWithItsAmplitude) {
  struct Case {
    void (*op)();
    Played expected;
  };
  // Medium expects 115, not 100, because the call adds 15 before it plays. The last four kinds
  // carry no amplitude at all.
  const Case cases[] = {
      {&VibrationManager::VibrateLight, {HapticKind::LightImpact, 11}},
      {&VibrationManager::VibrateMedium, {HapticKind::MediumImpact, 115}},
      {&VibrationManager::VibrateHeavy, {HapticKind::HeavyImpact, 222}},
      {&VibrationManager::VibrateSuccess, {HapticKind::Success, std::nullopt}},
      {&VibrationManager::VibrateWarning, {HapticKind::Warning, std::nullopt}},
      {&VibrationManager::VibrateFailure, {HapticKind::Failure, std::nullopt}},
      {&VibrationManager::VibrateSelection, {HapticKind::Selection, std::nullopt}},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the comparison also fails if one operation plays twice.
    recorder.clear();
    c.op();
    EXPECT_EQ(recorder.played(), std::vector<Played>{c.expected}) << enumName(c.expected.kind);
  }
  EXPECT_TRUE(VibrationManager::HapticsSupported());
}

TEST_F(VibrationManagerTest, WithVibrationOffNothingPlaysAndMediumStays) {
  UserConfig::SetVibration(false);
  // Each round includes a medium call. If the amplitude grew before the setting was checked, it
  // would end at 145 instead of 100.
  for (int round = 0; round < 3; ++round)
    for (const auto& [name, op] : kVibrateOps) op();
  EXPECT_TRUE(recorder.played().empty());
  EXPECT_EQ(haptics.mediumAmplitude(), 100);
}

TEST_F(VibrationManagerTest, MediumGrowsBy15PerCallAndResetRestoresTheStartValues) {
  startManager();
  EXPECT_EQ(VibrationManager::mediumAmplitudeAtStart(), 100);
  EXPECT_EQ(VibrationManager::lightAmplitudeAtStart(), 11);
  EXPECT_EQ(VibrationManager::heavyAmplitudeAtStart(), 222);

  // Starting from 100, the calls play 115, 130 and 145, and the last value remains as the current
  // amplitude.
  for (int i = 0; i < 3; ++i) VibrationManager::VibrateMedium();
  EXPECT_EQ(haptics.mediumAmplitude(), 145);
  EXPECT_EQ(recorder.played(), (std::vector<Played>{{HapticKind::MediumImpact, 115},
                                                    {HapticKind::MediumImpact, 130},
                                                    {HapticKind::MediumImpact, 145}}));

  // Light and heavy do not grow by themselves, so they are moved by hand to show that the reset
  // restores all three.
  haptics.setLightAmplitude(1);
  haptics.setHeavyAmplitude(2);
  VibrationManager::ResetVibrations();
  EXPECT_EQ(haptics.mediumAmplitude(), 100);
  EXPECT_EQ(haptics.lightAmplitude(), 11);
  EXPECT_EQ(haptics.heavyAmplitude(), 222);
}

TEST_F(VibrationManagerTest, TheSettingIsReadAfreshOnEveryCall) {
  VibrationManager::VibrateLight();
  UserConfig::SetVibration(false);
  VibrationManager::VibrateLight();
  UserConfig::SetVibration(true);
  VibrationManager::VibrateLight();
  rt.store().setInt("UserConfig_Vibration", 0);  // any route to the store counts
  VibrationManager::VibrateLight();
  // Of the four calls, the first and third ran with the setting on, which leaves two equal
  // entries.
  EXPECT_EQ(recorder.played(), (std::vector<Played>(2, {HapticKind::LightImpact, 11})));
}

TEST_F(VibrationManagerTest, AmplitudesAcceptLargeValuesAndMediumStopsAtIntMax) {
  haptics.setHeavyAmplitude(1'000'000);
  // The first medium call reaches INT_MAX - 5. Adding another 15 would overflow a signed int,
  // which is undefined behaviour, so the second has to stop at INT_MAX.
  haptics.setMediumAmplitude(INT_MAX - 20);
  VibrationManager::VibrateHeavy();
  VibrationManager::VibrateMedium();
  VibrationManager::VibrateMedium();
  EXPECT_EQ(haptics.mediumAmplitude(), INT_MAX);
  EXPECT_EQ(recorder.played(), (std::vector<Played>{{HapticKind::HeavyImpact, 1'000'000},
                                                    {HapticKind::MediumImpact, INT_MAX - 5},
                                                    {HapticKind::MediumImpact, INT_MAX}}));
}

TEST_F(VibrationManagerTest, DriverReachesEveryOperation) {
  startManager();
  Component& c = *rt.find("Haptics")->componentByClass("VibrationManager");
  for (const auto& [name, op] : kVibrateOps) {
    const OperationInfo* info = c.classInfo()->operation(name);
    ASSERT_NE(info, nullptr) << name;
    Json result;
    EXPECT_EQ(info->call(c, nullptr, result), "") << name;
  }
  // One event per operation: a name bound to an operation that plays nothing would leave the count
  // short.
  EXPECT_EQ(recorder.played().size(), std::size(kVibrateOps));
  Json enabled;
  EXPECT_EQ(c.classInfo()->operation("VibrationEnabled")->call(c, nullptr, enabled), "");
  EXPECT_EQ(enabled, true);
  // The loop's medium call raised the current amplitude to 115, while the start value still reads
  // 100.
  EXPECT_EQ(c.classInfo()->field("mediumAmplitudeAtStart")->get(c), 100);
}

}  // namespace
}  // namespace lifespan
