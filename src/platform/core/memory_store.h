#pragma once
// A store kept only in memory: the fallback when no writable data directory exists,
// so the game still runs (and says so) instead of failing.
#include <map>
#include <string>

#include "platform/core/key_value_store.h"

namespace lifespan {

class MemoryStore final : public KeyValueStore {
 public:
  // Logs one warning that nothing will persist; reason (when given) says why.
  explicit MemoryStore(std::string_view reason = {});
  // A silent scratch store, for runtimes that never attach a real one (tests, tools).
  struct Scratch {};
  explicit MemoryStore(Scratch) {}

  int getInt(std::string_view key, int defaultValue) override;
  void setInt(std::string_view key, int value) override;
  void deleteKey(std::string_view key) override;
  bool hasKey(std::string_view key) override;
  void save() override {}
  std::vector<std::pair<std::string, int>> all() override;
  bool persistent() const override { return false; }
  void checkpoint() override {}
  std::string description() const override { return "in-memory (will not persist)"; }

 private:
  std::map<std::string, int, std::less<>> values_;
};

}  // namespace lifespan
