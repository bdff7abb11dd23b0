// The advertising controller's frame update with twenty registered rewarded-ad
// buttons: the steady frame, and the frame that refreshes every button. Both must
// allocate nothing and cost under 1 us.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/counting_new.h"
#include "monetization/monetization_manager.h"
#include "monetization/rewarded_button.h"
#include "platform/core/log.h"
#include "platform/core/runtime.h"
#include "platform/kits/ad_kit.h"
#include "platform/kits/recording_ad_kit.h"

namespace lifespan {
namespace {

// The frame update is the engine's to call; the benchmark calls it directly.
class BenchedMonetizationManager : public MonetizationManager {
 public:
  using MonetizationManager::update;
};

struct AdsScene {
  Runtime rt;
  BenchedMonetizationManager* ads = nullptr;
  std::shared_ptr<RecordingAdKit> kit = std::make_shared<RecordingAdKit>();

  explicit AdsScene(bool adReady) {
    Log::setEcho(false);
    setenv("LIFESPAN_BENCH_REWARDED", "bench-rewarded-unit", 1);
    rt.system<AdService>().setKit(kit);
    kit->rewardedReady = adReady;
    rt.beginBatch();
    GameObject& o = rt.createObject("Ads");
    ads = o.addComponent<BenchedMonetizationManager>();
    ads->EnableMonetisation = true;
    ads->MAX_Android_rewardedAdUnitId = "BENCH_REWARDED";
    rt.endBatch();
    for (int i = 0; i < 20; ++i) rt.createObject("Button" + std::to_string(i)).addComponent<RewardedButton>();
    rt.step(1.0f / 60);
    rt.step(1.0f / 60);
    Log::clear();
  }
};

void run(benchmark::State& state, bool refreshEveryFrame, bool adReady) {
  AdsScene scene(adReady);
  if (MonetizationManager::rewardedButtons().size() != 20) state.SkipWithError("the buttons did not register");
  Time& time = scene.rt.time();
  uint64_t before = heap::allocations();
  for (auto _ : state) {
    if (refreshEveryFrame) time.time += MonetizationManager::kButtonRefreshSeconds;
    scene.ads->update();
  }
  state.counters["allocations"] = double(heap::allocations() - before);
}

void BM_AdsFrameUpdate(benchmark::State& state) { run(state, false, true); }
void BM_AdsFrameUpdateRefreshingButtons_AdReady(benchmark::State& state) { run(state, true, true); }
void BM_AdsFrameUpdateRefreshingButtons_NoAd(benchmark::State& state) { run(state, true, false); }

BENCHMARK(BM_AdsFrameUpdate);
BENCHMARK(BM_AdsFrameUpdateRefreshingButtons_AdReady);
BENCHMARK(BM_AdsFrameUpdateRefreshingButtons_NoAd);

}  // namespace
}  // namespace lifespan

BENCHMARK_MAIN();
