// The sound card's callback: 512 frames (about 11 ms at 48 kHz) with every effect
// voice busy and the music cross-fading between two theme loops, the game's own
// clips. The callback must allocate nothing (the "allocations" counter, which also
// counts the frame loop's commands sent between callbacks) and take a small part of
// the 11 ms it fills. Also: reading every clip, as the desktop does at start-up.
#include <benchmark/benchmark.h>

#include <array>

#include "app/counting_new.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/core/runtime.h"

namespace lifespan {
namespace {

// A card that the benchmark itself pulls.
class PulledDevice final : public AudioDevice {
 public:
  bool start(Mixer& mixer, std::string&) override {
    mixer.setOutputRate(48000);
    return true;
  }
  std::string name() const override { return "bench"; }
};

void BM_AudioCallback(benchmark::State& state) {
  Log::setEcho(false);
  Runtime rt;
  Audio& audio = rt.system<Audio>();
  if (audio.loadClips() < 10) state.SkipWithError("the game's sounds are missing");
  (void)audio.emplaceDevice<PulledDevice>();
  const char* effects[] = {"step", "pickup", "coin", "key", "wall_hit", "button_tap"};
  for (int i = 0; i < Mixer::kEffectVoices; ++i) audio.play(effects[i % 6]);
  audio.playMusic("music_day");
  std::array<float, 512 * 2> out{};
  Mixer& mixer = audio.mixer();
  mixer.mix(out.data(), 512);
  size_t n = 0;
  const uint64_t before = heap::allocations();
  for (auto _ : state) {
    // Between two callbacks the frame loop starts a sound and, now and then, flips
    // the theme's loop.
    audio.play(effects[n % 6]);
    if (++n % 64 == 0) audio.playMusic(n % 128 ? "music_winter" : "music_day");
    mixer.mix(out.data(), 512);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["allocations"] = double(heap::allocations() - before);
  state.counters["voices"] = mixer.playingEffects();
}

// What the desktop spends at start-up reading every clip of assets/sounds.
void BM_AudioLoadClips(benchmark::State& state) {
  Log::setEcho(false);
  for (auto _ : state) {
    Runtime rt;
    benchmark::DoNotOptimize(rt.system<Audio>().loadClips());
  }
}

BENCHMARK(BM_AudioCallback);
BENCHMARK(BM_AudioLoadClips)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lifespan

BENCHMARK_MAIN();
