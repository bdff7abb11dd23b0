#pragma once
// The persistent store: one SQLite database in WAL mode under the data directory.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/key_value_store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace lifespan {

// Opens dataDir/"store.db", creating the directory when needed. A file that is not a
// healthy database is moved aside (store.db.corrupt-N, never overwriting an earlier
// one) and a fresh store is started; when the directory cannot be created or written,
// the result is an in-memory store. Errors are logged; this never throws.
std::unique_ptr<KeyValueStore> openStore(const std::filesystem::path& dataDir);

// Every set is its own committed transaction written to the WAL with no fsync on the
// frame path, yet a killed process loses nothing since the write has reached the OS.
// save() adds the fsync that makes it survive power loss. The WAL is folded into the
// main file by a thread of the store's own, on a connection of its own (which syncs
// both files as it goes), once the WAL grows past a couple of megabytes and sets are not
// streaming in (a fold could not start the WAL over then, only slow the sets down); so
// no set ever waits for a checkpoint. checkpoint() folds it at once, on the caller's
// thread. The process holds the file exclusively while the store is open, so the two
// connections lock each other in memory: a set costs one write to the WAL (a frame's
// header and page together) and no other system call. A second process opening the same
// file gets Unavailable.
//
// A write that fails (a full disk) is kept in memory, read back as written, retried
// before every later write and at checkpoint(), and reported by lastWriteError().
class SqliteStore final : public KeyValueStore {
 public:
  enum class OpenFailure {
    None,
    Corrupt,      // the file is not a healthy store database
    Unavailable,  // it cannot be created, written or locked
  };
  struct OpenResult {
    std::unique_ptr<SqliteStore> store;  // set when failure is None
    OpenFailure failure = OpenFailure::None;
    std::string reason;
  };
  // Opens or creates the database file and checks it with a real query. Logs nothing:
  // the caller decides what a failure means.
  static OpenResult open(const std::filesystem::path& file);

  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  int getInt(std::string_view key, int defaultValue) override;
  void setInt(std::string_view key, int value) override;
  void deleteKey(std::string_view key) override;
  bool hasKey(std::string_view key) override;
  void save() override;
  std::vector<std::pair<std::string, int>> all() override;
  bool persistent() const override { return true; }
  void checkpoint() override;
  void batch(const std::function<void()>& writes) override;
  std::string lastWriteError() const override { return lastWriteError_; }
  std::string description() const override { return file_.string(); }

 private:
  class Checkpointer;
  using Pending = std::map<std::string, std::optional<int>, std::less<>>;  // nullopt: deleted

  SqliteStore(sqlite3* db, std::filesystem::path file);
  [[nodiscard]] bool prepareAll(std::string& error);
  // Runs a cached statement that returns no rows; true on success, failures logged.
  [[nodiscard]] bool run(sqlite3_stmt* statement, std::string_view what);
  void noteFailure(std::string_view what, int rc, bool isWrite);
  void noteSuccess();
  // One write (nullopt deletes): into the open batch, or committed on its own; kept in
  // memory when it fails.
  void write(std::string_view key, std::optional<int> value);
  [[nodiscard]] int step(std::string_view key, std::optional<int> value);
  // Retries writes that failed earlier, in one transaction; true when none is left.
  bool retryUnsaved();
  [[nodiscard]] bool exec(const char* sql);
  // The value a read must see before the database: an unsaved write, if any.
  const std::optional<int>* overlay(std::string_view key) const;
  static int onWalCommit(void* self, sqlite3* db, const char* name, int pages);

  sqlite3* db_ = nullptr;
  std::filesystem::path file_;
  sqlite3_stmt* get_ = nullptr;
  sqlite3_stmt* set_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* all_ = nullptr;
  sqlite3_stmt* syncFull_ = nullptr;
  sqlite3_stmt* syncNormal_ = nullptr;
  sqlite3_stmt* syncOff_ = nullptr;
  sqlite3_stmt* saveMark_ = nullptr;
  bool dirty_ = false;    // something was written since the last save()
  bool failing_ = false;  // the last operation failed; logged once until one succeeds
  std::string lastWriteError_;
  Pending unsaved_;       // failed writes, retried until they land
  Pending batchWrites_;   // the open batch's writes, kept until its commit
  int batchDepth_ = 0;
  int walPages_ = 0;    // frames in the WAL after the last commit
  int nextFoldAt_ = 0;  // WAL frames at which the checkpointer is asked next
  bool batchFailed_ = false;
  std::unique_ptr<Checkpointer> checkpointer_;
};

}  // namespace lifespan
