/*
 * Keeps integers by key in a sorted map that lives as long as the object, so reads, writes and
 * deletes touch no disk, and a missing key reads as the caller's default.
 */
#include "platform/core/memory_store.h"

#include "platform/core/log.h"

namespace lifespan {

MemoryStore::MemoryStore(std::string_view reason) {
  std::string text = "store: using an in-memory store; progress will not persist after the game closes";
  if (!reason.empty()) {
    text += " (";
    text += reason;
    text += ")";
  }
  Log::warning(text);
}

int MemoryStore::getInt(std::string_view key, int defaultValue) {
  auto it = values_.find(key);
  return it == values_.end() ? defaultValue : it->second;
}

void MemoryStore::setInt(std::string_view key, int value) {
  auto it = values_.find(key);
  // The lookup takes the view as it is; a key string is built only for the first insertion.
  if (it == values_.end())
    values_.emplace(std::string(key), value);
  else
    it->second = value;
}

void MemoryStore::deleteKey(std::string_view key) {
  auto it = values_.find(key);
  if (it != values_.end()) values_.erase(it);
}

bool MemoryStore::hasKey(std::string_view key) { return values_.find(key) != values_.end(); }

std::vector<std::pair<std::string, int>> MemoryStore::all() { return {values_.begin(), values_.end()}; }

}  // namespace lifespan
