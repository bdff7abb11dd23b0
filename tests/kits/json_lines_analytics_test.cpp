/*
 * Checks the backend that appends analytics and attribution events to a file, one JSON object per
 * line. Events go in through the game's static calls, and the tests then read the file back from a
 * temporary data directory. The normal path covers line format, order and appending across
 * launches. The others cover a torn last line, a directory that cannot be made and a device that
 * refuses writes; in these the game carries on and the error is logged once. The event log is
 * checked beside the file, because it must receive events even when the file cannot.
 */
#include "platform/kits/json_lines_analytics.h"

#include <sstream>

#include <gtest/gtest.h>

#include "platform/core/event_log.h"
#include "platform/core/json_guard.h"
#include "platform/core/registry.h"
#include "store/store_test_support.h"
#include "support/runtime_test.h"

namespace lifespan {
namespace {

namespace fs = std::filesystem;

// getline drops the line ends and gives no extra entry for a final newline, so this cannot tell
// whether the last line was finished. Tests that care look at the last character themselves.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class JsonLinesAnalyticsTest : public testing::RuntimeTest {
 protected:
  // The members are ready before this body runs, so the temporary path exists. It must be set
  // before a test calls useFileAnalytics.
  JsonLinesAnalyticsTest() { rt.setDataDir(dir.path()); }

  // One launch's worth of events, through the calls game code makes.
  static void playALevel() {
    GameplayEvents::Initialize();
    GameplayEvents::NewProgressionEvent(ProgressionStatus::Start, "05");
    GameplayEvents::NewDesignEvent("Rewarded:Displayed:skip");
    Attribution::SendEvent("af_Ads_Rewarded_Displayed", {{"af_rewardType", "skip"}, {"af_rewardedCount", "3"}});
  }
  // What playALevel should leave in the file, in the same order. The two have to change together,
  // as the number of lines is also used as the number of events.
  static constexpr const char* kLevelLines[] = {
      R"({"service":"analytics","type":"initialize"})",
      R"({"progression":"05","service":"analytics","status":"start","type":"progression"})",
      R"({"id":"Rewarded:Displayed:skip","service":"analytics","type":"design"})",
      R"({"name":"af_Ads_Rewarded_Displayed","params":[["af_rewardType","skip"],["af_rewardedCount","3"]],"service":"attribution"})",
  };

  int cannotWrite(const char* action) const {
    return test::logCount(LogLevel::Error, {"analytics: cannot ", action, kAnalyticsFileName});
  }

  // Declared before file, whose initialiser reads this path.
  test::TempDir dir;
  fs::path file = dir.path() / kAnalyticsFileName;
};

TEST_F(JsonLinesAnalyticsTest, EachEventOfBothServicesIsOneJsonLineAppendedAcrossLaunches) {
  useFileAnalytics(rt);
  playALevel();
  // The next launch appends to the same file.
  JsonLinesAnalytics(file).progressionEvent(ProgressionStatus::Fail, "005");

  const std::string text = test::readFile(file);
  ASSERT_FALSE(text.empty());
  // The final newline lets the next launch start on a fresh line.
  EXPECT_EQ(text.back(), '\n');
  std::vector<std::string> expected(std::begin(kLevelLines), std::end(kLevelLines));
  expected.push_back(R"({"progression":"005","service":"analytics","status":"fail","type":"progression"})");
  EXPECT_EQ(lines(text), expected);
  // Each line has to parse on its own, so a reader can take the file line by line and tell the two
  // services apart by the service member.
  for (const std::string& line : lines(text)) {
    std::string error;
    auto parsed = parseJsonSafely(line, error);
    ASSERT_TRUE(parsed && parsed->is_object()) << line << ": " << error;
    EXPECT_TRUE(parsed->contains("service")) << line;
  }
  EXPECT_TRUE(Log::lines().empty());
}

TEST_F(JsonLinesAnalyticsTest, AFileLeftMidLineByACrashGetsItsNextLineOnItsOwn) {
  // One whole line and then a fragment without a line end, as if the process had stopped in the
  // middle of a write.
  test::writeFile(file, R"({"service":"analytics","type":"initialize"})" "\n" R"({"service":"anal)");
  useFileAnalytics(rt);
  GameplayEvents::Initialize();
  GameplayEvents::NewDesignEvent("IAP:RestoreIOS");
  // The fragment is kept as it was and closed with a newline before the first new record. Joined
  // to it, that record would be unreadable too.
  EXPECT_EQ(lines(test::readFile(file)),
            (std::vector<std::string>{R"({"service":"analytics","type":"initialize"})", R"({"service":"anal)",
                                      R"({"service":"analytics","type":"initialize"})",
                                      R"({"id":"IAP:RestoreIOS","service":"analytics","type":"design"})"}));
}

TEST_F(JsonLinesAnalyticsTest, AnUnwritableDataDirLogsOnceAndTheGameGoesOn) {
  // A plain file where the data directory should be: nothing can be created in it,
  // whoever runs the test.
  const fs::path blocked = dir.path() / "blocked";
  test::writeFile(blocked, "");
  // Replaces the directory chosen by the fixture, before the file backend is installed.
  rt.setDataDir(blocked);
  useFileAnalytics(rt);
  playALevel();
  // All four events meet the same failure, but it is reported only once.
  EXPECT_EQ(cannotWrite("open"), 1);
  EXPECT_EQ(EventLog::take().size(), std::size(kLevelLines)) << "the event log still sees every event";

  // Once the directory can be made, events are written again.
  fs::remove(blocked);
  // This send tries the open again and creates the directory, with no call needed to set the
  // backend up anew.
  Attribution::SendEvent("af_IAP_RestorePurchases");
  // The file holds only the new event: those sent while it was blocked are dropped and not
  // replayed.
  EXPECT_EQ(lines(test::readFile(blocked / kAnalyticsFileName)),
            std::vector<std::string>{R"({"name":"af_IAP_RestorePurchases","params":[],"service":"attribution"})"});
  EXPECT_EQ(cannotWrite("open"), 1);
}

TEST_F(JsonLinesAnalyticsTest, AFailingWriteLogsOnceAndDropsTheEvent) {
  // Every write to /dev/full fails as a full disk does.
  if (!fs::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  // Installed directly because the path is a device and not the usual file name in the data
  // directory.
  rt.system<Analytics>().emplaceGameplayEvents<JsonLinesAnalytics>("/dev/full");
  // Opening succeeds here and writing fails, so this takes a different path from the blocked
  // directory. Three failures still give one error line.
  for (int i = 0; i < 3; ++i) GameplayEvents::NewDesignEvent("Interstitial:Displayed");
  EXPECT_EQ(test::logCount(LogLevel::Error, {"analytics: cannot write /dev/full"}), 1);
  EXPECT_EQ(EventLog::take().size(), 3u);
}

}  // namespace
}  // namespace lifespan
