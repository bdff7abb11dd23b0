// Thousands of seeded random sequences of what players and real stores do against the
// desktop store and the purchase controller: buys, cancels, refusals, deferred
// purchases (seconds later or at the next launch), duplicate and unknown deliveries,
// restores, scene reloads, relaunches, and a kill -9 between a delivery and its
// acknowledgement. After each sequence: "UserConfig_NoAds" is 1 exactly when a no-ads
// product was delivered and never went back, no purchase was applied twice (counted in
// the analytics file, which a killed process writes too), the killed delivery was
// applied and acknowledged at the next launch, and the loading lock is off.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "monetization/iap_manager.h"
#include "platform/core/event_log.h"
#include "platform/core/key_value_store.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/runtime.h"
#include "platform/input/input.h"
#include "platform/kits/desktop_purchase_kit.h"
#include "platform/kits/json_lines_analytics.h"
#include "platform/store/sqlite_store.h"
#include "platform/store/text_files.h"
#include "support/fork_and_kill.h"
#include "support/runtime_test.h"

namespace lifespan::testing {
namespace {

constexpr float kDt = 1.0f / 60;

struct Figures {
  int sequences = 0, buys = 0, cancels = 0, refusals = 0, deferred = 0, deferredToLaunch = 0, duplicates = 0,
      unknown = 0, restores = 0, reloads = 0, relaunches = 0, kills = 0, granted = 0;
};

// One launch of the game on the sequence's data directory.
class Launch {
 public:
  explicit Launch(const std::filesystem::path& dir) {
    attachDataDir(rt, dir);
    rt.setStore(openStore(dir));
    useFileAnalytics(rt);
    store = &useDesktopPurchaseKit(rt);
    rt.setSceneList({{"Purchases", fixture("monetization/purchases.json")}});
    load();
    step(3);  // the store starts and delivers what an earlier launch left
  }
  void load() {
    EXPECT_TRUE(rt.loadScene(0));
    rt.flushPendingLoad();
  }
  void step(int n) {
    for (int i = 0; i < n; ++i) rt.step(kDt);
    collect();
  }
  bool press(const char* path) {
    GameObject* o = rt.find(path);
    return o && rt.system<Input>().press(*o).pressed;
  }
  void buy(bool confirm) {
    if (IAPManager* m = IAPManager::Instance()) m->Buy_NoAds_Normal();
    press(confirm ? "PurchaseKit/Sheet/Sheet/Buy" : "PurchaseKit/Sheet/Sheet/Cancel");
  }
  bool noAds() { return rt.store().getInt("UserConfig_NoAds", 0) == 1; }
  bool locked() { return rt.find("Canvas/Lock")->activeSelf(); }
  // Restored no-ads deliveries seen so far.
  void collect() {
    for (auto& e : EventLog::take())
      if (e.value("call", "") == "deliver" && e.value("restored", false) &&
          e.value("product", "").find("noads") != std::string::npos)
        ++restoredNoAds;
  }

  Runtime rt;
  DesktopPurchaseKit* store = nullptr;
  int restoredNoAds = 0;
};

int countLines(const std::filesystem::path& file, const std::string& part) {
  std::ifstream in(file);
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line.find(part) != std::string::npos;
  return n;
}

class Sequence {
 public:
  Sequence(uint64_t seed, Figures& figures) : rng_(seed), fig_(figures) {}

  std::string run() {
    // In memory where the machine has it: the crash-safety comes from the write order,
    // which a memory file system keeps, and thousands of flushes to a disk are slow.
    std::string tmpl = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/lifespan-iapprop-XXXXXX"
                                                                 : "/tmp/lifespan-iapprop-XXXXXX";
    if (!mkdtemp(tmpl.data())) return "no temporary directory";
    dir_ = tmpl;
    std::string failure = play();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    return failure;
  }

 private:
  std::string play() {
    launch_ = std::make_unique<Launch>(dir_);
    const int ops = 8 + rng_.range(0, 16);
    bool killed = false;
    for (int i = 0; i < ops; ++i) {
      bool had = launch_->noAds();
      if (!killed && rng_.range(0, 60) == 0) {
        killed = true;
        if (std::string f = kill(); !f.empty()) return f;
      } else {
        act();
      }
      if (had && !launch_->noAds()) return "UserConfig_NoAds went back to 0";
    }
    // A last launch takes what was held until then; everything is delivered by now.
    relaunch();
    launch_->step(240);
    restoredNoAds_ += launch_->restoredNoAds;
    const bool noAds = launch_->noAds();
    const bool locked = launch_->locked();
    nlohmann::json ledger = launch_->store->state()["ledger"];
    launch_.reset();

    int noAdsTransactions = 0;
    for (auto& t : ledger) {
      if (t["state"] != "done") return "transaction " + t["transaction"].get<std::string>() + " was never acknowledged";
      noAdsTransactions += t["product"].get<std::string>().find("noads") != std::string::npos;
    }
    if (noAds != (noAdsTransactions > 0)) return noAds ? "no-ads set without a delivery" : "a no-ads delivery was not applied";
    const int grants = countLines(dir_ / kAnalyticsFileName, "IAP:NoAds:Purchased");
    if (grants != noAdsTransactions + restoredNoAds_)
      return "applied " + std::to_string(grants) + " times for " + std::to_string(noAdsTransactions) +
             " purchases and " + std::to_string(restoredNoAds_) + " restored deliveries";
    if (locked) return "the loading lock was left on";
    fig_.granted += grants;
    ++fig_.sequences;
    return {};
  }

  void relaunch() {
    if (launch_) restoredNoAds_ += launch_->restoredNoAds;
    launch_.reset();
    launch_ = std::make_unique<Launch>(dir_);
  }

  void plan(const char* json) {
    std::string err;
    auto p = parsePurchaseFaultPlan(nlohmann::json::parse(json), err);
    launch_->store->setFaultPlan(*p);
  }

  void act() {
    Launch& l = *launch_;
    switch (rng_.range(0, 14)) {
      case 0: case 1: case 2: ++fig_.buys; l.buy(true); break;
      case 3: ++fig_.cancels; l.buy(false); break;
      case 4: ++fig_.refusals; plan(R"({"refuse":1})"); l.buy(true); break;
      case 5: ++fig_.deferred; plan(R"({"defer":1,"deferSeconds":0.5})"); l.buy(true); break;
      case 6: ++fig_.deferredToLaunch; plan(R"({"defer":1,"deferToNextLaunch":true})"); l.buy(true); break;
      case 7: ++fig_.duplicates; plan(R"({"duplicate":1})"); l.buy(true); break;
      case 8: ++fig_.unknown; plan(R"({"unknownProduct":1})"); l.buy(true); break;
      case 9: ++fig_.restores; l.press("Canvas/Screen/Restore"); break;
      case 10: ++fig_.reloads; l.load(); break;
      case 11: ++fig_.relaunches; relaunch(); break;
      default: l.step(1 + rng_.range(0, 40)); break;
    }
  }

  // Buys in a child process that is killed between the delivery and its
  // acknowledgement; the next launch must apply and acknowledge it.
  std::string kill() {
    ++fig_.kills;
    restoredNoAds_ += launch_->restoredNoAds;
    launch_.reset();
    const std::filesystem::path dir = dir_;
    KilledChild child = forkAndKill(1, [dir](ChildReports& reports) {
      Launch l(dir);
      l.store->beforeAcknowledge = [&reports](const std::string&) {
        reports.report(1);
        for (;;) ::pause();
      };
      l.step(60);  // what was left earlier is acknowledged (or the kill comes here)
      l.buy(true);
      l.step(10);
      reports.report(0);  // nothing was delivered: not expected
    });
    if (!child.killed) return "the buying child was not killed";
    if (child.last != 1) return "the child was not killed between a delivery and its acknowledgement";
    launch_ = std::make_unique<Launch>(dir_);
    launch_->step(10);
    if (!launch_->noAds()) return "the delivery interrupted by the kill was not applied at the next launch";
    const nlohmann::json state = launch_->store->state();
    for (auto& t : state["ledger"])
      if (t["state"] == "pending") return "the killed delivery was not acknowledged at the next launch";
    return {};
  }

  Random rng_;
  Figures& fig_;
  std::filesystem::path dir_;
  std::unique_ptr<Launch> launch_;
  int restoredNoAds_ = 0;
};

// 10,000 sequences in forty blocks of 250 seeds, so the blocks run side by side and
// each stays well inside a test's time limit under the sanitizers.
constexpr int kBlocks = 40;
constexpr uint64_t kSeedsPerBlock = 250;
Figures gTotals;

class PurchasePropertyTest : public ::testing::TestWithParam<int> {};

TEST_P(PurchasePropertyTest, SeededStoreSequencesApplyEveryPurchaseOnceAndKeepIt) {
  Log::setEcho(false);
  Figures figures;
  const uint64_t first = uint64_t(GetParam()) * kSeedsPerBlock + 1;
  for (uint64_t seed = first; seed < first + kSeedsPerBlock; ++seed) {
    Log::clear();
    Sequence s(seed, figures);
    std::string failure = s.run();
    ASSERT_EQ(failure, "") << "seed " << seed;
  }
  EXPECT_EQ(figures.sequences, int(kSeedsPerBlock));
  EXPECT_GT(figures.kills, 0);
  Figures& t = gTotals;
  for (auto [sum, add] : {std::pair{&t.sequences, figures.sequences}, {&t.buys, figures.buys}, {&t.cancels, figures.cancels},
                          {&t.refusals, figures.refusals}, {&t.deferred, figures.deferred},
                          {&t.deferredToLaunch, figures.deferredToLaunch}, {&t.duplicates, figures.duplicates},
                          {&t.unknown, figures.unknown}, {&t.restores, figures.restores}, {&t.reloads, figures.reloads},
                          {&t.relaunches, figures.relaunches}, {&t.kills, figures.kills}, {&t.granted, figures.granted}})
    *sum += add;
  std::printf(
      "[ figures  ] %d sequences: %d buys, %d cancels, %d refusals, %d deferred (%d to the next launch), %d "
      "duplicate and %d unknown deliveries, %d restores, %d reloads, %d relaunches, %d kills between delivery and "
      "acknowledgement; %d no-ads grants\n",
      t.sequences, t.buys, t.cancels, t.refusals, t.deferred, t.deferredToLaunch, t.duplicates, t.unknown, t.restores,
      t.reloads, t.relaunches, t.kills, t.granted);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PurchasePropertyTest, ::testing::Range(0, kBlocks));

}  // namespace
}  // namespace lifespan::testing
