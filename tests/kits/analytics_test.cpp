/*
 * Sends events through the static calls that game code makes and checks where each one lands: in a
 * recording backend, in the event log as JSON and, when sent too early, as a warning in the log.
 * The fixture installs recorders for gameplay events and for attribution, so a test can see that
 * an event reached one and not the other. Reading the event log with take also empties it, so what
 * a test sees depends on when it last took. Gameplay events expect Initialize first, while
 * attribution does not. The last test covers the zero-padded level text on its own.
 */
#include "platform/kits/analytics.h"

#include <climits>
#include <functional>

#include <gtest/gtest.h>

#include "app/driver.h"
#include "platform/core/event_log.h"
#include "platform/core/json_guard.h"
#include "platform/core/registry.h"
#include "support/runtime_test.h"

namespace lifespan {
namespace {

using Recorded = RecordingAnalytics::Event;
using Sent = RecordingAttribution::Sent;

constexpr const char* kEarlyWarning =
    "Game analytics: event sent before Initialize; it is delivered, and this warning is not repeated";

// Member order matters: analytics is bound first because the initialisers of both recorders call
// it.
class AnalyticsTest : public testing::RuntimeTest {
 protected:
  Analytics& analytics = rt.system<Analytics>();
  RecordingAnalytics& recorder = analytics.emplaceGameplayEvents<RecordingAnalytics>();
  RecordingAttribution& attribution = analytics.emplaceAttribution<RecordingAttribution>();
};

TEST_F(AnalyticsTest, EachEventReachesItsBackendAndTheEventLogAsExactJson) {
  GameplayEvents::Initialize();
  // Initialize writes a record of its own. Taking it here leaves the log empty, so each case below
  // finds just its own record.
  EventLog::take();
  // Both backends are listed for each case. The empty list is a check too: a progression event
  // must not show up in attribution, nor the reverse.
  struct Case {
    const char* what;
    std::function<void()> send;
    std::vector<Recorded> analytics;
    std::vector<Sent> attribution;
    const char* logged;  // the event-log record as the driver prints it
  };
  const Case cases[] = {
      {"progression start", [] { GameplayEvents::NewProgressionEvent(ProgressionStatus::Start, "01"); },
       {Recorded::progression(ProgressionStatus::Start, "01")}, {},
       R"({"progression":"01","service":"analytics","status":"start","type":"progression"})"},
      {"progression complete", [] { GameplayEvents::NewProgressionEvent(ProgressionStatus::Complete, "007"); },
       {Recorded::progression(ProgressionStatus::Complete, "007")}, {},
       R"({"progression":"007","service":"analytics","status":"complete","type":"progression"})"},
      {"progression fail", [] { GameplayEvents::NewProgressionEvent(ProgressionStatus::Fail, "005"); },
       {Recorded::progression(ProgressionStatus::Fail, "005")}, {},
       R"({"progression":"005","service":"analytics","status":"fail","type":"progression"})"},
      {"design", [] { GameplayEvents::NewDesignEvent("Interstitial:Displayed"); },
       {Recorded::design("Interstitial:Displayed")}, {},
       R"({"id":"Interstitial:Displayed","service":"analytics","type":"design"})"},
      {"attribution with a parameter", [] { Attribution::SendEvent("af_Progress_LevelSuccess", {{"af_levelIndex", "1"}}); },
       {}, {{"af_Progress_LevelSuccess", {{"af_levelIndex", "1"}}}},
       R"({"name":"af_Progress_LevelSuccess","params":[["af_levelIndex","1"]],"service":"attribution"})"},
      // Keys out of alphabetical order: the order sent is the order kept.
      {"attribution keeps parameter order",
       [] { Attribution::SendEvent("af_IAP_Failed", {{"af_productId", "noads_ios"}, {"af_failureReason", "UserCancelled"}}); },
       {}, {{"af_IAP_Failed", {{"af_productId", "noads_ios"}, {"af_failureReason", "UserCancelled"}}}},
       R"({"name":"af_IAP_Failed","params":[["af_productId","noads_ios"],["af_failureReason","UserCancelled"]],"service":"attribution"})"},
      {"attribution without parameters", [] { Attribution::SendEvent("af_Ads_Rewarded_Watched"); },
       {}, {{"af_Ads_Rewarded_Watched", {}}},
       R"({"name":"af_Ads_Rewarded_Watched","params":[],"service":"attribution"})"},
  };
  for (const Case& c : cases) {
    // Both recorders are emptied for each case, since they would otherwise keep the events of the
    // earlier ones.
    recorder.clear();
    attribution.clear();
    c.send();
    EXPECT_EQ(recorder.events(), c.analytics) << c.what;
    EXPECT_EQ(attribution.sent(), c.attribution) << c.what;
    auto logged = EventLog::take();
    ASSERT_EQ(logged.size(), 1u) << c.what;
    // The text is compared whole. Object keys come out in alphabetical order, which is why
    // parameters are logged as an array of pairs: an object would lose the order they were sent
    // in.
    EXPECT_EQ(dumpJson(logged[0]), c.logged) << c.what;
  }
  // Initialize ran before the first event, so not even the early warning may appear.
  EXPECT_TRUE(Log::lines().empty());
}

TEST_F(AnalyticsTest, InitializeRunsOnceAndReachesABackendInstalledLater) {
  EXPECT_FALSE(GameplayEvents::IsInitialized());
  GameplayEvents::Initialize();
  GameplayEvents::Initialize();  // the advertising controller and the social start-up both call it
  EXPECT_TRUE(GameplayEvents::IsInitialized());
  EXPECT_EQ(recorder.initialiseCalls(), 1);
  EXPECT_EQ(EventLog::take(), std::vector<Json>{Json::parse(R"({"service":"analytics","type":"initialize"})")});

  // A backend installed after Initialize is initialised as it is installed, because the game will
  // not call again. That catch-up call adds no second record to the event log.
  auto& later = analytics.emplaceGameplayEvents<RecordingAnalytics>();
  EXPECT_EQ(later.initialiseCalls(), 1);
  EXPECT_TRUE(EventLog::take().empty()) << "the game initialised once";
}

TEST_F(AnalyticsTest, EventsBeforeInitializeAreDeliveredWithOneWarning) {
  GameplayEvents::NewProgressionEvent(ProgressionStatus::Start, "01");
  GameplayEvents::NewDesignEvent("IAP:NoAds:Clicked");
  EXPECT_EQ(recorder.events(), (std::vector<Recorded>{Recorded::progression(ProgressionStatus::Start, "01"),
                                                      Recorded::design("IAP:NoAds:Clicked")}));
  // Two records, one for each event: sending early does not add an initialize record by itself.
  EXPECT_EQ(EventLog::take().size(), 2u);
  // Two early events but a single log line, so the warning is given once and not per event.
  ASSERT_EQ(Log::lines().size(), 1u);
  EXPECT_TRUE(Log::contains(LogLevel::Warning, kEarlyWarning));
}

TEST_F(AnalyticsTest, AttributionNeedsNoInitializeAndWarnsOfNothing) {
  Attribution::SendEvent("af_IAP_RestorePurchases");
  EXPECT_EQ(attribution.sent().size(), 1u);
  EXPECT_TRUE(Log::lines().empty());
}

TEST_F(AnalyticsTest, TheDriverEventsCommandShowsTheEventsInOrderSent) {
  GameplayEvents::Initialize();
  GameplayEvents::NewProgressionEvent(ProgressionStatus::Complete, "005");
  Attribution::SendEvent("af_Progress_LevelSuccess", {{"af_levelIndex", "5"}});
  // The driver is made after the events were sent and still reports them, since they wait in the
  // event log and not in the driver.
  Driver d(rt, 1.0f / 60);
  // Initialize appears as the first record, and events of both services share one list in the
  // order of the calls. The reply is compared as text, so the order of its members counts as well.
  EXPECT_EQ(d.answer(R"({"do":"events"})"),
            R"({"ok":true,"events":[{"service":"analytics","type":"initialize"},)"
            R"({"progression":"005","service":"analytics","status":"complete","type":"progression"},)"
            R"({"name":"af_Progress_LevelSuccess","params":[["af_levelIndex","5"]],"service":"attribution"}]})");
}

// The minimum counts digits and not the sign: -7 with 2 gives -07, three characters. Numbers that
// are already long enough are left whole, as 123 with 2 shows.
TEST(LevelString, PadsTheMagnitudeToTheMinimumDigits) {
  struct Case {
    int level;
    int minDigits;
    const char* text;
  };
  // The edge rows: a minimum of zero or less adds no padding, and a huge one such as 1000 is
  // capped instead of giving a thousand digits. INT_MIN is here because its magnitude, 2147483648,
  // does not fit in an int, so plain negation would overflow.
  const Case cases[] = {
      {7, 2, "07"},      {123, 2, "123"},          {7, 3, "007"},   {1, 3, "001"},
      {10, 2, "10"},     {0, 2, "00"},             {0, 3, "000"},   {-7, 2, "-07"},
      {-123, 2, "-123"}, {INT_MIN, 3, "-2147483648"}, {INT_MAX, 2, "2147483647"},
      {7, 0, "7"},       {7, -5, "7"},             {7, 1000, "00000000000000000000000000000007"},
  };
  for (const Case& c : cases) EXPECT_EQ(levelString(c.level, c.minDigits), c.text) << c.level << " " << c.minDigits;
}

}  // namespace
}  // namespace lifespan
