// Thousands of seeded random sequences of what players and real ad kits do: presses,
// loads that succeed or fail, displays that fail, rewards, duplicate rewards, early
// closes, hidden notifications, scene reloads between a notification and the next
// frame, late and off-thread notifications. After each sequence: no display was
// rewarded twice, no watched ad was lost while its button lived, no reward ran inside
// a notification or off the frame loop, and the loading lock is off.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "monetization/monetization_manager.h"
#include "monetization/rewarded_button.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/runtime.h"
#include "platform/input/input.h"
#include "platform/kits/recording_ad_kit.h"
#include "platform/store/text_files.h"
#include "platform/ui/button.h"
#include "support/runtime_test.h"

namespace lifespan {

// Counts its rewards per scene generation, and checks where they run.
struct RewardTally {
  int generation = 0;
  std::map<std::pair<int, int>, int> granted;  // (generation, button) -> rewards
  int insideNotification = 0;
  int offLoop = 0;
  const AdKit* kit = nullptr;
};
RewardTally* gTally = nullptr;

class CountingRewardButton : public RewardedButton {
 public:
  int index = 0;
  int generation = 0;
  void CollectReward() override {
    RewardedButton::CollectReward();
    if (!gTally) return;
    ++gTally->granted[{generation, index}];
    gTally->insideNotification += gTally->kit->raising();
    gTally->offLoop += !gTally->kit->onLoopThread();
  }
  static void bind(ClassBuilder<CountingRewardButton>& b) { b.field("index", &CountingRewardButton::index); }

 protected:
  void awake() override { generation = gTally ? gTally->generation : 0; }
};
LIFESPAN_COMPONENT_BASED(CountingRewardButton, RewardedButton)

namespace testing {
namespace {

constexpr float kDt = 1.0f / 60;

enum class Delivery { Now, Late, OffThread, AfterReload };

struct Display {
  uint64_t id;
  int button, generation;
  bool watched = false, over = false;
};

struct Figures {
  int sequences = 0, displays = 0, watched = 0, granted = 0, dropped = 0, reloads = 0, duplicates = 0, late = 0, offThread = 0,
      afterReload = 0, earlyCloses = 0, displayFailures = 0, loadFailures = 0;
};

class Sequence {
 public:
  Sequence(uint64_t seed, Figures& figures) : rng_(seed), fig_(figures) {}

  // Runs one sequence; an empty string when every property held.
  std::string run(const std::filesystem::path& dataDir) {
    Runtime rt;
    Log::clear();
    attachDataDir(rt, dataDir);
    kit_ = std::make_shared<RecordingAdKit>();
    rt.system<AdService>().setKit(kit_);
    RewardTally tally;
    tally.kit = kit_.get();
    gTally = &tally;
    rt.setSceneList({{"AdsProperty", fixture("monetization/ads_property.json")}});
    rt_ = &rt;
    load();
    rt.step(kDt);
    kit_->onSdkInitialized.raise(AdKitConfiguration{ConsentDialogState::DoesNotApply});

    const int ops = 20 + rng_.range(0, 30);
    for (int i = 0; i < ops; ++i) act(tally);
    settle();
    gTally = nullptr;

    std::map<std::pair<int, int>, int> expected;
    for (const Display& d : displays_)
      if (d.watched) ++expected[{d.generation, d.button}];
    for (auto& [key, n] : tally.granted) {
      fig_.granted += n;
      if (n > expected[key]) return "a display was rewarded twice (button " + std::to_string(key.second) + ")";
    }
    for (auto& [key, n] : expected)
      if (key.first == tally.generation && tally.granted[key] != n)
        return "a watched ad of a living button was not rewarded (button " + std::to_string(key.second) + ")";
    // Every watched ad ends in a reward, or in a warning that its button was gone.
    int granted = 0, dropped = 0, watched = 0;
    for (auto& [key, n] : tally.granted) granted += n;
    for (const LogLine& l : Log::lines())
      dropped += l.text == "The button of a watched rewarded ad is gone (the scene was reloaded); its reward is dropped";
    for (const Display& d : displays_) watched += d.watched;
    if (granted + dropped != watched) return "a watched ad was neither rewarded nor reported";
    fig_.dropped += dropped;
    if (tally.insideNotification) return "a reward ran inside a notification";
    if (tally.offLoop) return "a reward ran off the frame loop";
    if (rt.find("Canvas/Lock")->activeSelf()) return "the loading lock was left on";
    for (const Display& d : displays_) fig_.watched += d.watched;
    fig_.displays += int(displays_.size());
    ++fig_.sequences;
    return {};
  }

 private:
  void load() {
    ASSERT_TRUE(rt_->loadScene(0));
    rt_->flushPendingLoad();
  }

  Delivery pickDelivery() {
    int r = rng_.range(0, 10);
    return r < 5 ? Delivery::Now : r < 7 ? Delivery::Late : r < 9 ? Delivery::OffThread : Delivery::AfterReload;
  }

  void deliver(std::function<void()> raise) {
    switch (pickDelivery()) {
      case Delivery::Now: raise(); break;
      case Delivery::Late: ++fig_.late; late_.push_back(std::move(raise)); break;
      case Delivery::AfterReload: ++fig_.afterReload; held_.push_back(std::move(raise)); break;
      case Delivery::OffThread: {
        // Joined at once so the sequence stays the same for its seed; the kit still
        // raises it on the frame loop, at the start of the next frame.
        ++fig_.offThread;
        std::thread t([this, raise = std::move(raise)] { kit_->raiseOnLoop(raise); });
        t.join();
        break;
      }
    }
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      rt_->step(kDt);
      std::vector<std::function<void()>> due;
      due.swap(late_);
      for (auto& f : due) f();
    }
  }

  Display* open() {
    for (auto& d : displays_)
      if (!d.over) return &d;
    return nullptr;
  }
  Display* anyDisplay() { return displays_.empty() ? nullptr : &displays_[size_t(rng_.range(0, int(displays_.size())))]; }

  void reward(const Display& d) {
    AdInfo info{"unit-r", d.id};
    deliver([k = kit_, info] { k->onRewardedReceivedReward.raise(info, AdReward{"coins", 1}); });
  }
  void hidden(const Display& d) {
    AdInfo info{"unit-r", d.id};
    deliver([k = kit_, info] { k->onRewardedHidden.raise(info); });
  }

  void act(RewardTally& tally) {
    // Weighted: presses, loads and watched ads are common, reloads rare.
    static constexpr int kOps[] = {0, 0, 0, 1, 2, 2, 3, 4, 5, 5, 6, 6, 6, 7, 8, 9, 10, 10, 10, 11};
    switch (kOps[rng_.range(0, int(std::size(kOps)))]) {
      case 0:
      case 1: {  // a press on one of the buttons
        GameObject* b = rt_->find("Canvas/Screen/B" + std::to_string(rng_.range(0, 3)));
        if (b && !b->activeSelf() && rng_.range(0, 2) == 0) b->setActive(true);  // its screen shows it
        uint64_t before = kit_->lastDisplay();
        if (b && rt_->system<Input>().press(*b).pressed && kit_->lastDisplay() != before)
          displays_.push_back({kit_->lastDisplay(), b->getComponent<CountingRewardButton>()->index, tally.generation});
        break;
      }
      case 2:  // a load completes
        kit_->rewardedReady = true;
        deliver([k = kit_] { k->onRewardedLoaded.raise(AdInfo{"unit-r", 0}); });
        break;
      case 3:
        ++fig_.loadFailures;
        deliver([k = kit_] { k->onRewardedLoadFailed.raise(AdInfo{"unit-r", 0}, AdError{kAdErrorNoFill, ""}); });
        break;
      case 4:
        if (Display* d = open()) {
          ++fig_.displayFailures;
          d->over = true;
          AdInfo info{"unit-r", d->id};
          deliver([k = kit_, info] { k->onRewardedDisplayFailed.raise(info, AdError{kAdErrorDisplay, ""}); });
        }
        break;
      case 5:
        if (Display* d = open()) {
          AdInfo info{"unit-r", d->id};
          deliver([k = kit_, info] { k->onRewardedDisplayed.raise(info); });
        }
        break;
      case 6:  // watched to the end; the hidden notification may come before or after
        if (Display* d = open()) {
          d->watched = true;
          d->over = true;
          if (rng_.range(0, 2)) {
            reward(*d);
            hidden(*d);
          } else {
            hidden(*d);
            reward(*d);
          }
        }
        break;
      case 7:
        if (Display* d = anyDisplay(); d && d->watched) {
          ++fig_.duplicates;
          reward(*d);
        }
        break;
      case 8:
        if (Display* d = open()) {
          ++fig_.earlyCloses;
          d->over = true;
          hidden(*d);
        }
        break;
      case 9: {  // a scene reload, with what was held delivered before the next frame
        ++fig_.reloads;
        ++tally.generation;
        load();
        std::vector<std::function<void()>> held;
        held.swap(held_);
        for (auto& f : held) f();
        break;
      }
      case 10: frames(1 + rng_.range(0, 3)); break;
      case 11: frames(70); break;  // past the wait for a late reward
    }
  }

  void settle() {
    for (auto& d : displays_)
      if (!d.over) {
        d.over = true;
        kit_->onRewardedHidden.raise(AdInfo{"unit-r", d.id});
      }
    for (int round = 0; round < 3; ++round) {
      std::vector<std::function<void()>> held;
      held.swap(held_);
      for (auto& f : held) f();
      frames(80);
    }
  }

  Random rng_;
  Figures& fig_;
  Runtime* rt_ = nullptr;
  std::shared_ptr<RecordingAdKit> kit_;
  std::vector<Display> displays_;
  std::vector<std::function<void()>> late_, held_;
};

// 10,000 sequences in ten blocks of 1,000 seeds, so the blocks run side by side and
// each stays well inside a test's time limit under the sanitizers.
constexpr int kBlocks = 10;
constexpr uint64_t kSeedsPerBlock = 1000;
Figures gTotals;  // over the blocks run by this process

class RewardedPropertyTest : public ::testing::TestWithParam<int> {};

TEST_P(RewardedPropertyTest, SeededFaultSequencesKeepEveryRewardExactlyOnce) {
  Log::setEcho(false);
  char tmpl[] = "/tmp/lifespan-adprop-XXXXXX";
  ASSERT_TRUE(mkdtemp(tmpl));
  const std::filesystem::path dir = tmpl;
  ASSERT_TRUE(DirectoryTextFiles(dir).writeAtomic("ads.json", R"({"TEST_SDK_KEY":")" + std::string(86, 'k') +
                                             R"(","TEST_INTERSTITIAL":"unit-i","TEST_REWARDED":"unit-r","TEST_BANNER":"unit-b"})"));
  Figures figures;
  const uint64_t first = uint64_t(GetParam()) * kSeedsPerBlock + 1;
  for (uint64_t seed = first; seed < first + kSeedsPerBlock; ++seed) {
    Sequence s(seed, figures);
    std::string failure = s.run(dir);
    ASSERT_EQ(failure, "") << "seed " << seed;
  }
  std::filesystem::remove_all(dir);
  EXPECT_EQ(figures.sequences, int(kSeedsPerBlock));
  EXPECT_GT(figures.watched, figures.sequences / 2) << "the sequences must exercise rewards";
  Figures& t = gTotals;
  for (auto [sum, add] : {std::pair{&t.sequences, figures.sequences}, {&t.displays, figures.displays},
                          {&t.watched, figures.watched}, {&t.granted, figures.granted}, {&t.dropped, figures.dropped}, {&t.reloads, figures.reloads},
                          {&t.duplicates, figures.duplicates}, {&t.earlyCloses, figures.earlyCloses},
                          {&t.displayFailures, figures.displayFailures}, {&t.loadFailures, figures.loadFailures},
                          {&t.late, figures.late}, {&t.offThread, figures.offThread}, {&t.afterReload, figures.afterReload}})
    *sum += add;
  std::printf(
      "[ figures  ] %d sequences: %d displays, %d watched to the end, %d rewards granted, %d dropped with their "
      "button gone; %d reloads, %d duplicate "
      "rewards, %d early closes, %d display failures, %d load failures; notifications %d late, %d off-thread, %d "
      "after a reload\n",
      t.sequences, t.displays, t.watched, t.granted, t.dropped, t.reloads, t.duplicates, t.earlyCloses, t.displayFailures,
      t.loadFailures, t.late, t.offThread, t.afterReload);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RewardedPropertyTest, ::testing::Range(0, kBlocks));

}  // namespace
}  // namespace testing
}  // namespace lifespan
