/*
 * Checks the player's settings against the key-value store beneath them: what each getter gives on
 * an empty store, which stored integers count as true, which key a setter writes and whether it
 * saves at once. Tables of function pointers pair getters and setters with their keys, so a loop
 * can treat the settings alike. Getters and setters reach whatever store the runtime currently
 * holds, and some tests swap in a counting store or one opened on a temporary directory.
 * GamepadButtons differs from the rest by keeping a cached value, so direct writes to the store do
 * not reach it.
 */
#include "settings/user_config.h"

#include <unistd.h>

#include <climits>
#include <memory>

#include <gtest/gtest.h>

#include "platform/core/memory_store.h"
#include "platform/core/registry.h"
#include "platform/store/sqlite_store.h"
#include "store/store_test_support.h"
#include "support/fork_and_kill.h"
#include "support/runtime_test.h"

namespace lifespan {
namespace {

using Entries = std::vector<std::pair<std::string, int>>;

// Forwards to a memory store and counts explicit saves.
class SaveCountingStore final : public KeyValueStore {
 public:
  // Writes and deletes leave this alone; it rises only through save(), so a setter that merely
  // writes keeps it at zero.
  int saves = 0;
  int getInt(std::string_view key, int defaultValue) override { return inner_.getInt(key, defaultValue); }
  void setInt(std::string_view key, int value) override { inner_.setInt(key, value); }
  void deleteKey(std::string_view key) override { inner_.deleteKey(key); }
  bool hasKey(std::string_view key) override { return inner_.hasKey(key); }
  void save() override { ++saves; }
  Entries all() override { return inner_.all(); }
  bool persistent() const override { return false; }
  void checkpoint() override {}
  std::string description() const override { return "counting"; }

 private:
  MemoryStore inner_{MemoryStore::Scratch{}};
};

// A getter, the key it reads, and the result expected while that key is absent.
struct FlagGetter {
  const char* key;
  bool (*get)();
  bool freshValue;
};

// Every uncached boolean setting; GamepadButtons has its own test.
const FlagGetter kFlags[] = {
    {"UserConfig_NoAds", &UserConfig::NoAds, false},
    {"UserConfig_EasyMode", &UserConfig::EasyMode, false},
    {"UserConfig_LeftHanded", &UserConfig::LeftHanded, false},
    {"UsercConfig_BatterySaver", &UserConfig::BatterySaver, false},
    {"UserConfig_ShowControls", &UserConfig::ShowControls, true},
    {"UserConfig_SoundFX", &UserConfig::SoundFX, true},
    {"UserConfig_AmbiantSound", &UserConfig::AmbiantSound, true},
    {"UserConfig_AutoConnectFacebook", &UserConfig::AutoConnectFacebook, false},
    {"UserConfig_Vibration", &UserConfig::Vibration, true},
    {"UserConfig_Notifications", &UserConfig::Notifications, false},
};

// A setter with the getter that must reflect it and the one key it may write. Two rows may share a
// key, as setShowControls and SetShowControls do.
struct FlagSetter {
  const char* name;
  void (*set)(bool);
  bool (*get)();
  const char* key;
  // True when the setter itself calls save() on each call, rather than leaving the write for a
  // later save.
  bool savesAtOnce;
};

// GamepadButtons can sit in this table despite its cache, because each read here follows a call of
// its own setter.
const FlagSetter kSetters[] = {
    {"NoAds", &UserConfig::setNoAds, &UserConfig::NoAds, "UserConfig_NoAds", true},
    {"EasyMode", &UserConfig::setEasyMode, &UserConfig::EasyMode, "UserConfig_EasyMode", false},
    {"LeftHanded", &UserConfig::setLeftHanded, &UserConfig::LeftHanded, "UserConfig_LeftHanded", false},
    // The odd spelling is what existing saves hold.
    {"BatterySaver", &UserConfig::setBatterySaver, &UserConfig::BatterySaver, "UsercConfig_BatterySaver", false},
    {"ShowControls", &UserConfig::setShowControls, &UserConfig::ShowControls, "UserConfig_ShowControls", false},
    {"SetShowControls", &UserConfig::SetShowControls, &UserConfig::ShowControls, "UserConfig_ShowControls", false},
    {"SetSoundFX", &UserConfig::SetSoundFX, &UserConfig::SoundFX, "UserConfig_SoundFX", false},
    {"SetAmbiantSound", &UserConfig::SetAmbiantSound, &UserConfig::AmbiantSound, "UserConfig_AmbiantSound", false},
    {"SetFacebookAutoLogin", &UserConfig::SetFacebookAutoLogin, &UserConfig::AutoConnectFacebook,
     "UserConfig_AutoConnectFacebook", false},
    {"SetVibration", &UserConfig::SetVibration, &UserConfig::Vibration, "UserConfig_Vibration", false},
    {"SetNotification", &UserConfig::SetNotification, &UserConfig::Notifications, "UserConfig_Notifications",
     false},
    {"SetGamepadButtons", &UserConfig::SetGamepadButtons, &UserConfig::GamepadButtons, "UserConfig_GamepadButtons",
     false},
};

class UserConfigTest : public testing::RuntimeTest {
 protected:
  KeyValueStore& store() { return rt.store(); }
  // all() returns its entries by value, so the loop walks a copy and deleting keys cannot disturb
  // it.
  void clearStore() {
    for (const auto& [key, value] : store().all()) store().deleteKey(key);
  }
};

TEST_F(UserConfigTest, FreshInstallReadsTheDefaultsWithoutCreatingKeys) {
  for (const FlagGetter& f : kFlags) EXPECT_EQ(f.get(), f.freshValue) << f.key;
  EXPECT_FALSE(UserConfig::GamepadButtons());
  EXPECT_EQ(UserConfig::QualityLevel(), 3);
  // Checked after the getters have run, so one that wrote its default back to the store would show
  // up as an extra entry.
  EXPECT_EQ(store().all(), Entries{});
}

TEST_F(UserConfigTest, OnlyAStoredOneReadsTrue) {
  // A plain nonzero test would also accept 2, -1 and INT_MAX; only equality with 1 gives false for
  // the first four values and true for the last.
  for (int stored : {2, -1, 0, INT_MAX, 1}) {
    for (const FlagGetter& f : kFlags) {
      store().setInt(f.key, stored);
      EXPECT_EQ(f.get(), stored == 1) << f.key << " holding " << stored;
    }
  }
}

TEST_F(UserConfigTest, EachSetterWritesExactlyItsOwnKeyAndOnlyNoAdsSaves) {
  auto owned = std::make_unique<SaveCountingStore>();
  // The reference is taken before ownership moves to the runtime, and stays usable only while the
  // runtime keeps this store.
  SaveCountingStore& counting = *owned;
  rt.setStore(std::move(owned));
  for (const FlagSetter& s : kSetters) {
    // Each row starts from an empty store, so the comparisons below see the whole effect of one
    // setter, and a row sharing a key with an earlier one cannot pass on its leftovers.
    clearStore();
    counting.saves = 0;
    s.set(true);
    // Comparing all entries, not just this key, also catches a setter that writes a second key.
    EXPECT_EQ(store().all(), (Entries{{s.key, 1}})) << s.name;
    EXPECT_TRUE(s.get()) << s.name;
    s.set(false);
    EXPECT_EQ(store().all(), (Entries{{s.key, 0}})) << s.name;
    EXPECT_FALSE(s.get()) << s.name;
    // The setter ran twice, once with true and once with false, so one that saves at once must
    // have saved twice.
    EXPECT_EQ(counting.saves, s.savesAtOnce ? 2 : 0) << s.name;
  }
}

TEST_F(UserConfigTest, QualityLevelIsStoredUnchecked) {
  for (int level : {-5, 0, 3, 1000, INT_MIN}) {
    UserConfig::setQualityLevel(level);
    EXPECT_EQ(UserConfig::QualityLevel(), level);
    // The default 12345 is none of the tested levels, so a missing key cannot pass for a stored
    // one.
    EXPECT_EQ(store().getInt("UserConfig_QualityLevel", 12345), level);
  }
}

TEST_F(UserConfigTest, GamepadButtonsIsReadAtFirstUseAndAfterItsSetterOnly) {
  // The flag is up before the first read. That read takes the value from the store and lowers the
  // flag, after which the getter answers from its cache.
  EXPECT_TRUE(UserConfig::modifiedGamepadSetting());
  store().setInt("UserConfig_GamepadButtons", 2);
  EXPECT_FALSE(UserConfig::GamepadButtons()) << "2 is not 1";
  EXPECT_FALSE(UserConfig::modifiedGamepadSetting());
  store().setInt("UserConfig_GamepadButtons", 1);
  EXPECT_FALSE(UserConfig::GamepadButtons()) << "a write by another route is not seen";

  // The setter makes the getter follow again. The direct write of 0 below then leaves the store
  // and the getter disagreeing until the setter is next called.
  UserConfig::SetGamepadButtons(true);
  EXPECT_TRUE(UserConfig::GamepadButtons());
  store().setInt("UserConfig_GamepadButtons", 0);
  EXPECT_TRUE(UserConfig::GamepadButtons());
  UserConfig::SetGamepadButtons(false);
  EXPECT_FALSE(UserConfig::GamepadButtons());
}

TEST_F(UserConfigTest, DriverReadsPropertiesAndFlipsSettingsThroughOperations) {
  scene(R"({"objects":[{"name":"Settings","components":[{"type":"UserConfig"}]}]})");
  Component& c = *rt.find("Settings")->componentByClass("UserConfig");
  const ClassInfo& info = *c.classInfo();
  // An operation called by name with a JSON argument, and the property that must show its effect.
  struct Case {
    const char* op;
    Json arg;
    const char* property;
    Json expected;
  };
  const Case cases[] = {
      {"SetVibration", false, "Vibration", false},
      {"setNoAds", true, "NoAds", true},
      {"setBatterySaver", true, "BatterySaver", true},
      {"setQualityLevel", -5, "QualityLevel", -5},
      {"SetGamepadButtons", true, "GamepadButtons", true},
  };
  for (const Case& k : cases) {
    const OperationInfo* op = info.operation(k.op);
    const FieldInfo* field = info.field(k.property);
    // Both lookups give pointers that are dereferenced below, so a missing name has to end the
    // test here.
    ASSERT_TRUE(op && field) << k.op << " / " << k.property;
    Json result;
    EXPECT_EQ(op->call(c, k.arg, result), "") << k.op;
    EXPECT_EQ(field->get(c), k.expected) << k.property;
  }
  // A scene file cannot overwrite the player's saved settings.
  auto r = loadSceneFromText(rt, R"({"objects":[{"name":"S","components":[{"type":"UserConfig","NoAds":false}]}]})",
                             "inline");
  EXPECT_FALSE(r.ok);
  // The table above left NoAds true, so a refused load that had still applied the scene's false
  // would be noticed.
  EXPECT_TRUE(UserConfig::NoAds());
}

// The child sets NoAds on a real store and reports once the setter has returned; the
// parent kills it with SIGKILL, so nothing after the setter gets to run.
TEST_F(UserConfigTest, NoAdsSurvivesAKillRightAfterItIsSet) {
  test::TempDir dir;
  const testing::KilledChild child = testing::forkAndKill(1, [&](testing::ChildReports& reports) {
    // The store is opened inside the child because an SQLite connection must not be carried across
    // a fork.
    rt.setStore(openStore(dir.path()));
    // Without a persistent store the test would prove nothing. Leaving before the report makes the
    // parent's first assertion fail, with the exit status in its message.
    if (!rt.store().persistent()) ::_exit(2);
    UserConfig::setNoAds(true);
    reports.report(1);
  });
  ASSERT_EQ(child.reports, 1) << "child status " << child.status;
  ASSERT_TRUE(child.killed) << "child status " << child.status;

  auto reopened = openStore(dir.path());
  ASSERT_TRUE(reopened->persistent());
  // The default of -1 tells a lost key apart from a stored 0. This reads the store directly,
  // before the move below leaves the pointer empty.
  EXPECT_EQ(reopened->getInt("UserConfig_NoAds", -1), 1);
  rt.setStore(std::move(reopened));
  EXPECT_TRUE(UserConfig::NoAds());
  // The directory goes before the runtime does.
  rt.setStore(std::make_unique<MemoryStore>(MemoryStore::Scratch{}));
  EXPECT_EQ(test::errorCount(), 0);
}

}  // namespace
}  // namespace lifespan
