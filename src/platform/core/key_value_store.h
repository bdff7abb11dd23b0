#pragma once
// Integers under string keys: the game's save data (progress, unlocks, counters).
// Implementations are used from the game thread only and are not thread-safe. Keys are
// arbitrary bytes; none of these calls throws.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lifespan {

class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;

  // The value under key, or defaultValue when there is none (or it cannot be read).
  virtual int getInt(std::string_view key, int defaultValue) = 0;
  // Stores value under key. Once it returns, the value survives the process being killed,
  // unless lastWriteError() says writing fails; the value then still reads back while the
  // program runs and is written when writing works again.
  virtual void setInt(std::string_view key, int value) = 0;
  // Removes key; a missing key is not an error.
  virtual void deleteKey(std::string_view key) = 0;
  // True when a value is stored under key.
  virtual bool hasKey(std::string_view key) = 0;
  // Once it returns, everything set so far survives a power loss, not only a killed
  // process. Costs a disk flush: call it at milestones, not every frame.
  virtual void save() = 0;
  // Every key and value, sorted by key (byte order).
  virtual std::vector<std::pair<std::string, int>> all() = 0;
  // False when nothing written here outlives the process.
  virtual bool persistent() const = 0;
  // Housekeeping that may take milliseconds (folding the write-ahead log into the main
  // file). For scene loads and quit, never per frame.
  virtual void checkpoint() = 0;
  // Runs `writes` (sets and deletes of this store) as one fact: after a killed process
  // either all of them are there or none. Nested batches join the outermost one.
  virtual void batch(const std::function<void()>& writes) { writes(); }
  // Why the last write could not be saved ("database or disk is full"), or "" while
  // writes work. Front ends show it so the player knows progress is not kept.
  virtual std::string lastWriteError() const { return ""; }
  // Where the data lives, for logs and diagnostics: a file path, or a note that it
  // will not persist.
  virtual std::string description() const = 0;
};

}  // namespace lifespan
