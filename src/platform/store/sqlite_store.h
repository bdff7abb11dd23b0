#pragma once
// The persistent store: one SQLite database in WAL mode under the data directory.
#include <cstddef>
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

// Every key is kept in memory, so reads never touch the file. A set (or delete) updates
// memory and appends one small record to a journal of the store's own beside the
// database (store.db-sets1 or -sets2) in one write() before it returns: once the record
// has reached the OS, a killed process loses nothing. A batch is one record, so it lands
// whole or not at all. Records carry a length and a CRC-32, so a torn tail is ignored
// when the journal is replayed at open. save() syncs the journal to add power-loss
// durability.
//
// A thread of the store's own, on the store's one SQLite connection, applies the queued
// records to the database (WAL mode) in transactions of many sets and folds the WAL into
// the main file; a set never waits for SQLite, only for a short hand-over under a mutex.
// The two journals take turns: once the one being written passes kJournalSwitchBytes and
// the store's thread has emptied the other (every record of it in the database and the
// database synced), the next set goes to the other. Each journal's header names its
// generation, and the database keeps the last generation it holds completely; opening
// replays the newer journals, older first, into memory and the database, syncs, and
// empties them. checkpoint() applies and folds everything on the caller's thread and
// empties both journals, as closing does. The process holds the file exclusively while
// the store is open: a second process opening it gets Unavailable.
//
// A write that fails (a full disk) is kept in memory, read back as written, retried
// before every later write and at checkpoint(), and reported by lastWriteError(). When
// applying to the database fails, the journal still holds every record; the store's
// thread retries and the failure is logged. The browser build has no threads: there a
// set commits to the database directly.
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

  // Past this size the journal being written gives way to the other one.
  static constexpr std::size_t kJournalSwitchBytes = std::size_t{1} << 20;
  // The journals beside a database file (index 0 or 1).
  static std::filesystem::path journalPath(const std::filesystem::path& file, int index);

 private:
  class Applier;
  using Pending = std::map<std::string, std::optional<int>, std::less<>>;  // nullopt: deleted

  SqliteStore(sqlite3* db, std::filesystem::path file);
  [[nodiscard]] bool prepareAll(std::string& error);
  // Reads every row into memory, and the journal generation the database holds.
  [[nodiscard]] int load(std::uint64_t& generation);
  // Commits these writes (and the generation they complete, unless 0) in one
  // transaction; "" on success, else why not.
  [[nodiscard]] std::string commit(const Pending& writes, std::uint64_t generation);
  [[nodiscard]] int step(std::string_view key, std::optional<int> value);
  void remember(std::string_view key, std::optional<int> value);
  void noteFailure(std::string_view what, const std::string& error);
  void noteSuccess();
  // One write (nullopt deletes): into the open batch, or persisted on its own; kept
  // in memory when it fails.
  void write(std::string_view key, std::optional<int> value);
  // Makes these writes one record that survives a killed process; "" on success.
  [[nodiscard]] std::string persist(const Pending& writes);
  [[nodiscard]] std::string persist(std::string_view key, std::optional<int> value);
  // Retries writes that failed earlier, as one record; true when none is left.
  bool retryUnsaved();

  sqlite3* db_ = nullptr;
  std::filesystem::path file_;
  sqlite3_stmt* set_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* mark_ = nullptr;
  std::map<std::string, int, std::less<>> values_;  // every key: reads look only here
  bool failing_ = false;  // the last operation failed; logged once until one succeeds
  std::string lastWriteError_;
  Pending unsaved_;       // failed writes, retried until they land
  Pending batchWrites_;   // the open batch's writes, persisted at its end
  int batchDepth_ = 0;
#if !defined(__EMSCRIPTEN__)
  [[nodiscard]] std::string openJournals();
  [[nodiscard]] std::string replayJournals(std::uint64_t generation);
  // Starts record_ (with the journal's header when it is empty); returns where the
  // record begins.
  std::size_t startRecord();
  // Writes record_ to the journal in one write and hands the record to the store's
  // thread; "" on success, else why not.
  [[nodiscard]] std::string append(std::size_t headerBytes);
  // Applies everything on this thread, folds the WAL and empties both journals; "" when
  // all of it happened. committed tells whether the writes at least reached the database.
  std::string drain(bool& committed);
  static int onWalCommit(void* self, sqlite3* db, const char* name, int pages);

  int journalFd_[2] = {-1, -1};
  std::uint64_t generation_ = 1;  // of the journal being written: journalFd_[generation_ % 2]
  std::int64_t journalEnd_ = 0;   // where its next record goes; 0: it is empty
  unsigned unsynced_ = 0;         // bit i: journal i written since its last sync
  bool syncDirectory_ = false;    // a journal was created and its name is not yet synced
  std::string record_;            // the record being written, kept for its capacity
  std::unique_ptr<Applier> applier_;
#endif
};

}  // namespace lifespan
