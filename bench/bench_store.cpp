// Cost of writing save data: the SQLite store against the usual preferences file that
// rewrites one whole file on every save (temporary, fsync, rename).
//
// Measured on the development machine (ext4, RelWithDebInfo, shared VM), wall time:
// store set 0.9-1.4 us (same key or rotating keys alike), set+save 190 us, checkpoint of
// 100 fresh writes 0.8-1 ms (it applies them to SQLite too), whole-file set+save of
// 100 keys 0.6-0.9 ms. A set updates memory and appends one record of some twenty bytes
// to the store's journal in one pwrite; SQLite works on the store's own thread, and a
// save() is an fdatasync of the journal.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "bench_support.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/store/sqlite_store.h"
#include "platform/store/text_files.h"

namespace lifespan {
namespace {

namespace fs = std::filesystem;

constexpr int kKeys = 100;  // about what a casual game keeps: progress, unlocks, settings

using bench::BenchDir;

// The preferences-file approach: every key in a map, and each save rewrites the whole
// file atomically.
class WholeFileStore {
 public:
  explicit WholeFileStore(fs::path dir) : files_(std::move(dir)) {}
  void setInt(const std::string& key, int value) { values_[key] = value; }
  bool save() {
    nlohmann::json doc(values_);
    return files_.writeAtomic("prefs.json", doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }

 private:
  DirectoryTextFiles files_;
  std::map<std::string, int> values_;
};

std::vector<std::string> keyNames() {
  std::vector<std::string> keys;
  for (int i = 0; i < kKeys; ++i) keys.push_back("progress/item-" + std::to_string(i));
  return keys;
}

std::unique_ptr<KeyValueStore> filledStore(const fs::path& dir, const std::vector<std::string>& keys) {
  Log::setEcho(false);
  auto store = openStore(dir);
  for (const auto& k : keys) store->setInt(k, 1);
  store->checkpoint();
  return store;
}

void BM_SqliteSetSameKey(benchmark::State& state) {
  BenchDir dir;
  const auto keys = keyNames();
  auto store = filledStore(dir.path(), keys);
  int i = 0;
  for (auto _ : state) store->setInt("coins", ++i);
  if (!store->persistent()) state.SkipWithError("store is not persistent");
}
BENCHMARK(BM_SqliteSetSameKey);

void BM_SqliteSetRotatingKeys(benchmark::State& state) {
  BenchDir dir;
  const auto keys = keyNames();
  auto store = filledStore(dir.path(), keys);
  size_t i = 0;
  for (auto _ : state) {
    store->setInt(keys[i % keys.size()], int(i));
    ++i;
  }
}
BENCHMARK(BM_SqliteSetRotatingKeys);

// One set then save(): the fsync that makes it survive power loss.
void BM_SqliteSetAndSave(benchmark::State& state) {
  BenchDir dir;
  const auto keys = keyNames();
  auto store = filledStore(dir.path(), keys);
  int i = 0;
  for (auto _ : state) {
    store->setInt("coins", ++i);
    store->save();
  }
}
BENCHMARK(BM_SqliteSetAndSave);

// What a scene load pays: folding a WAL of kKeys fresh writes into the main file.
void BM_SqliteCheckpoint(benchmark::State& state) {
  BenchDir dir;
  const auto keys = keyNames();
  auto store = filledStore(dir.path(), keys);
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& k : keys) store->setInt(k, ++i);
    state.ResumeTiming();
    store->checkpoint();
  }
}
BENCHMARK(BM_SqliteCheckpoint)->Unit(benchmark::kMicrosecond);

// The tail of the frame path: 100,000 sets timed one by one, as percentiles. No set
// waits for SQLite: the store's own thread applies the stream in transactions of many
// sets, and empties each journal the stream has left while it fills the other.
void BM_SqliteSetLatency100k(benchmark::State& state) {
  constexpr int kSets = 100000;
  std::vector<double> us(kSets);
  for (auto _ : state) {
    BenchDir dir;
    const auto keys = keyNames();
    auto store = filledStore(dir.path(), keys);
    for (int i = 0; i < kSets; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      store->setInt(keys[size_t(i) % keys.size()], i);
      us[size_t(i)] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    }
    std::sort(us.begin(), us.end());
  }
  auto at = [&](double q) { return us[std::min(size_t(q * kSets), size_t(kSets - 1))]; };
  state.counters["p50_us"] = at(0.5);
  state.counters["p99_us"] = at(0.99);
  state.counters["p99.9_us"] = at(0.999);
  state.counters["max_us"] = us.back();
}
BENCHMARK(BM_SqliteSetLatency100k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WholeFileSetAndSave(benchmark::State& state) {
  BenchDir dir;
  const auto keys = keyNames();
  WholeFileStore store(dir.path());
  for (const auto& k : keys) store.setInt(k, 1);
  int i = 0;
  for (auto _ : state) {
    store.setInt("coins", ++i);
    if (!store.save()) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_WholeFileSetAndSave)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lifespan

BENCHMARK_MAIN();
