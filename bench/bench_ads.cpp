// The advertising controller's frame update with twenty registered rewarded-ad
// buttons: the steady frame, and the frame that refreshes every button. Both must
// allocate nothing and cost under 1 us.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "monetization/monetization_manager.h"
#include "monetization/rewarded_button.h"
#include "platform/core/log.h"
#include "platform/core/runtime.h"
#include "platform/kits/ad_kit.h"
#include "platform/kits/recording_ad_kit.h"

// Every plain form is replaced, so new and delete pair up.
namespace {
std::atomic<uint64_t> gAllocations{0};
void* counted(std::size_t size) noexcept {
  ++gAllocations;
  return std::malloc(size ? size : 1);
}
void* countedOrThrow(std::size_t size) {
  if (void* p = counted(size)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return countedOrThrow(size); }
void* operator new[](std::size_t size) { return countedOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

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
  uint64_t before = gAllocations;
  for (auto _ : state) {
    if (refreshEveryFrame) time.time += MonetizationManager::kButtonRefreshSeconds;
    scene.ads->update();
  }
  state.counters["allocations"] = double(gAllocations - before);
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
