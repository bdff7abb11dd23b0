// Every front end says when progress is not being saved: the window's banner, the
// driver's answers, the bot's report; and a crash's temporaries are swept at start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "app/driver.h"
#include "app/save_notice.h"
#include "app/stale_temp_files.h"
#include "platform/core/key_value_store.h"
#include "platform/ui/text.h"
#include "support/runtime_test.h"

namespace lifespan {
namespace {

// Keeps every value readable, and reports `error` as its last write error while set.
class FailingStore final : public KeyValueStore {
 public:
  // Empty means writes succeed. Tests change it between calls to start or end a failure, while
  // setInt and deleteKey go on changing the map either way.
  std::string error;
  int getInt(std::string_view key, int def) override {
    auto it = values.find(std::string(key));
    return it == values.end() ? def : it->second;
  }
  void setInt(std::string_view key, int value) override { values[std::string(key)] = value; }
  void deleteKey(std::string_view key) override { values.erase(std::string(key)); }
  bool hasKey(std::string_view key) override { return values.count(std::string(key)) > 0; }
  void save() override {}
  std::vector<std::pair<std::string, int>> all() override { return {values.begin(), values.end()}; }
  bool persistent() const override { return true; }
  void checkpoint() override {}
  std::string description() const override { return "test store"; }
  std::string lastWriteError() const override { return error; }
  std::map<std::string, int> values;
};

// Installs the failing store in the fixture's runtime and keeps a plain pointer to it, so tests
// can switch the error on and off.
class SaveNoticeTest : public testing::RuntimeTest {
 protected:
  SaveNoticeTest() {
    auto s = std::make_unique<FailingStore>();
    // Must be taken before the move below, which leaves s null. The runtime owns the store from
    // then on, so this pointer is valid only while that store stays installed.
    store = s.get();
    rt.setStore(std::move(s));
  }
  FailingStore* store;
};

// poll() returns true when the state changes, not while it lasts: the start and the end of a
// failure each give one true, and the end also empties the message.
TEST_F(SaveNoticeTest, EachEpisodeIsToldOnce) {
  SaveNotice notice;
  EXPECT_FALSE(notice.poll(*store));
  store->error = "the disk is full";
  EXPECT_TRUE(notice.poll(*store));
  EXPECT_EQ(notice.current(), "progress cannot be saved: the disk is full");
  EXPECT_FALSE(notice.poll(*store)) << "the same episode is not told again";
  store->error.clear();
  EXPECT_TRUE(notice.poll(*store));
  EXPECT_EQ(notice.current(), "");
}

TEST_F(SaveNoticeTest, TheWindowShowsABannerWhileWritesFail) {
  // The result is not used; from here on the banner does its work through the frames alone.
  rt.system<SaveBanner>();
  frames(1);
  EXPECT_EQ(rt.find("SaveNotice"), nullptr) << "nothing is built while all is well";
  store->error = "the disk is full";
  frames(1);
  GameObject* strip = rt.find("SaveNotice/Strip");
  // Stops the test before the pointer is dereferenced if the strip was not built.
  ASSERT_NE(strip, nullptr);
  EXPECT_TRUE(strip->activeSelf());
  EXPECT_EQ(rt.find("SaveNotice/Strip/Label")->getComponent<Text>()->text,
            "progress cannot be saved: the disk is full");
  EXPECT_TRUE(Log::contains(LogLevel::Warning, "progress cannot be saved: the disk is full"));
  store->error.clear();
  frames(1);
  // Uses the pointer found earlier, so recovery must hide the strip and not destroy it.
  EXPECT_FALSE(strip->activeSelf());
}

// The answer follows the error in force at that write: 5 is refused but kept in memory, and once
// the error is cleared, 6 is accepted by the same driver.
TEST_F(SaveNoticeTest, TheDriverAnswersAFailedWriteWithItsError) {
  Driver driver(rt, 1.0f / 60);
  store->error = "the disk is full";
  EXPECT_EQ(driver.answer(R"({"do":"store_set","key":"TotalCoinKey","value":5})"),
            R"({"ok":false,"error":"store_set: the value was not saved: the disk is full"})");
  EXPECT_EQ(driver.answer(R"({"do":"store","key":"TotalCoinKey"})"), R"({"ok":true,"value":5})")
      << "the value stays readable while the game runs";
  store->error.clear();
  EXPECT_EQ(driver.answer(R"({"do":"store_set","key":"TotalCoinKey","value":6})"), R"({"ok":true})");
}

TEST_F(SaveNoticeTest, StaleTemporariesAreSweptAndLiveOnesKept) {
  // Carries this test's own process id, which is certainly alive, so the sweep must leave the file
  // in place.
  const std::string mine = ".tmp-" + std::to_string(::getpid()) + "-3";
  // A process id above the kernel's limit is never alive.
  for (const std::string& name : {std::string(".tmp-99999999-1"), std::string(".tmp-99999999-2"), mine,
                                 std::string(".tmp-x-1"), std::string("HAT")})
    std::ofstream(dataDir / name) << "x";
  // Counts the two files with the impossible id. A name whose id part is not a number, and an
  // ordinary save file, are not candidates.
  EXPECT_EQ(removeStaleTempFiles(dataDir), 2);
  EXPECT_TRUE(std::filesystem::exists(dataDir / mine)) << "a live writer's file stays";
  EXPECT_TRUE(std::filesystem::exists(dataDir / ".tmp-x-1"));
  EXPECT_TRUE(std::filesystem::exists(dataDir / "HAT"));
  // A directory that doesn't exist yields 0 and no exception, so a first start needs no special
  // case.
  EXPECT_EQ(removeStaleTempFiles(dataDir / "missing"), 0);
}

}  // namespace
}  // namespace lifespan
