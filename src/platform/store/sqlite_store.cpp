#include "platform/store/sqlite_store.h"

#include <errno.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/memory_store.h"
#include "platform/store/set_journal.h"

namespace lifespan {
namespace {

namespace fs = std::filesystem;

constexpr int kBusyTimeoutMs = 100;
constexpr int kMaxBackups = 100000;
#if !defined(__EMSCRIPTEN__)
// Past this many WAL pages (about 2 MiB at a new store's 1 KiB pages) the store's thread
// folds the WAL into the main file, after which the WAL starts over.
constexpr int kWalPagesBeforeCheckpoint = 2048;
// How long the store's thread lets records gather after it applied some, so a stream of
// sets becomes a few transactions rather than one each; and how soon it tries again
// after applying failed.
constexpr std::chrono::milliseconds kApplyDelay{2};
constexpr std::chrono::milliseconds kRetryDelay{200};
// What the queue of records holds without growing: some milliseconds of a fast stream.
constexpr size_t kQueueBytes = 64 * 1024;
#endif

// The process takes one exclusive lock on the file when it first touches it and holds
// it until the connection closes, so locking and the WAL index stay in memory, and no
// other process can write the file under us (it finds it busy). Builds without that VFS
// use the default, with file locks and a shared index. The browser's SQLite (null)
// locks its one connection exclusively already.
const char* storeVfs() {
#if defined(__EMSCRIPTEN__)
  return nullptr;
#else
  static const char* const name = sqlite3_vfs_find("unix-excl") ? "unix-excl" : nullptr;
  return name;
#endif
}


// SQLite's memory statistics put every allocation behind one global mutex, which the
// store's thread would take for every row it applies. The store reads no statistics. Once per process, before SQLite starts up; when
// something else started it already the call is refused and nothing changes.
void configureSqliteOnce() {
  static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)configured;
}

// Resets a cached statement when the call that used it ends, whatever the path.
class StatementUse {
 public:
  explicit StatementUse(sqlite3_stmt* s) : s_(s) {}
  ~StatementUse() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;

 private:
  sqlite3_stmt* s_;
};

int bindKey(sqlite3_stmt* s, std::string_view key) {
  // A default string_view has a null data pointer, which SQLite would bind as NULL.
  const char* data = key.data() ? key.data() : "";
  return sqlite3_bind_text64(s, 1, data, key.size(), SQLITE_STATIC, SQLITE_UTF8);
}

std::string sqliteError(sqlite3* db, int rc) {
  std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  if (text.empty()) text = sqlite3_errstr(rc);
  return text;
}

SqliteStore::OpenFailure classify(int rc) {
  switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
      return SqliteStore::OpenFailure::Corrupt;
    default:
      return SqliteStore::OpenFailure::Unavailable;
  }
}

// Runs one statement that may return rows; the first column of the first row goes to
// firstRow. Used only while opening, before the cached statements exist.
int execOne(sqlite3* db, const char* sql, std::string* firstRow = nullptr) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  if (rc != SQLITE_OK) return rc;
  bool first = true;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    if (first && firstRow) {
      const unsigned char* text = sqlite3_column_text(s, 0);
      *firstRow = text ? reinterpret_cast<const char*>(text) : "";
    }
    first = false;
  }
  sqlite3_finalize(s);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Anything at the path counts, a dangling link included; so does one that cannot be
// examined, to stay on the safe side.
bool entryExists(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

// Renames without ever replacing an existing target: false with errno EEXIST when the
// target name is taken.
bool renameNoReplace(const fs::path& from, const fs::path& to) {
#if defined(__linux__)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system lacks the flag: a hard link also refuses to replace.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
#endif
  if (entryExists(to)) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

fs::path withSuffix(const fs::path& p, std::string_view suffix) {
  fs::path out = p;
  out += std::string(suffix);
  return out;
}

// The files SQLite and the store keep beside a database, which belong to whichever main
// file they sit next to and so must travel with it.
constexpr const char* kJournalSuffixes[] = {"-sets1", "-sets2"};
constexpr const char* kSidecars[] = {"-wal", "-shm", "-journal", kJournalSuffixes[0], kJournalSuffixes[1]};

// Moves a broken database and its sidecar files to store.db.corrupt-N (sidecars as
// store.db.corrupt-N-wal, so the pair still opens together), with N the first number
// never used. Returns the new main path, or nullopt with error set.
std::optional<fs::path> moveAside(const fs::path& file, std::string& error) {
  for (int n = 1; n <= kMaxBackups; ++n) {
    fs::path backup = withSuffix(file, ".corrupt-" + std::to_string(n));
    bool taken = entryExists(backup);
    for (const char* sidecar : kSidecars) taken = taken || entryExists(withSuffix(backup, sidecar));
    if (taken) continue;
    if (!renameNoReplace(file, backup)) {
      if (errno == EEXIST) continue;
      error = "cannot move " + file.string() + " to " + backup.string() + ": " + std::strerror(errno);
      return std::nullopt;
    }
    for (const char* sidecar : kSidecars) {
      fs::path from = withSuffix(file, sidecar);
      if (!entryExists(from)) continue;
      // A stale WAL or journal left beside a fresh database would be replayed into it.
      fs::path to = withSuffix(backup, sidecar);
      if (!renameNoReplace(from, to)) {
        error = "moved " + file.string() + " to " + backup.string() + " but cannot move " + from.string() + ": " +
                std::strerror(errno);
        return std::nullopt;
      }
    }
    return backup;
  }
  error = "no free backup name beside " + file.string();
  return std::nullopt;
}

#if !defined(__EMSCRIPTEN__)
// In SQLite's words for the same failures, which front ends show the player.
std::string writeError(int error) {
  switch (error) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return "database or disk is full";
    default:
      return std::string("disk I/O error (") + std::strerror(error) + ")";
  }
}

bool readWhole(int fd, std::string& out) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  out.resize(size_t(st.st_size));
  size_t at = 0;
  while (at < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + at, out.size() - at, off_t(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;  // shorter than it was a moment ago
    at += size_t(n);
  }
  out.resize(at);
  return true;
}

// Commits are not synced (the journal is their durable copy, and a WAL that starts over
// would sync its header otherwise); a fold is: synchronous=NORMAL syncs the WAL before
// it and the main file after. "" on success.
std::string foldSynced(sqlite3* db, int mode, int* logFrames, int* folded) {
  int rc = execOne(db, "PRAGMA synchronous=NORMAL");
  if (rc == SQLITE_OK) rc = sqlite3_wal_checkpoint_v2(db, "main", mode, logFrames, folded);
  std::string error = rc == SQLITE_OK ? "" : sqliteError(db, rc);
  if (int off = execOne(db, "PRAGMA synchronous=OFF"); off != SQLITE_OK && error.empty()) error = sqliteError(db, off);
  return error;
}
#endif

}  // namespace

#if !defined(__EMSCRIPTEN__)
// Applies the journal's records to the database off the game thread and folds the WAL
// into the main file (synchronous=NORMAL syncs the WAL before and the main file after
// each fold). A journal the game thread has left is emptied once the fold that follows
// the commit of its last record has synced the database. The game thread only appends
// its records to a queue, and wakes this thread when it sleeps; a failure waits for it
// to be logged there.
class SqliteStore::Applier {
 public:
  // Every generation up to `held` is in the database and no journal holds anything.
  Applier(SqliteStore& store, std::uint64_t held) : store_(store), sealed_(held), applied_(held), emptied_(held) {
    queue_.reserve(kQueueBytes);
    taken_.reserve(kQueueBytes);
  }
  ~Applier() { stop(); }
  Applier(const Applier&) = delete;
  Applier& operator=(const Applier&) = delete;

  void start() { thread_ = std::thread([this] { run(); }); }
  void stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(queueMutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  // Records that reached the journal. sealed, unless 0, is the generation the game
  // thread just left, all of whose records are queued now.
  void hand(std::string_view records, std::uint64_t sealed) {
    bool wake;
    {
      std::lock_guard lock(queueMutex_);
      queue_.append(records);
      if (sealed) sealed_ = sealed;
      wake = idle_;
      idle_ = false;
    }
    if (wake) wake_.notify_one();
  }
  // Whether the journal the next generation goes to is empty. Taking it makes it
  // false until this thread has emptied the journal after it.
  bool otherEmpty() const { return otherEmpty_.load(std::memory_order_acquire); }
  void takeOther() { otherEmpty_.store(false, std::memory_order_relaxed); }
  // Every commit, under dbMutex_ as all of them are.
  void noteWalPages(int pages) { walPages_ = pages; }
  // Why applying failed, once per episode; "" when it did not.
  std::string takeFailure() {
    if (!failed_.load(std::memory_order_relaxed)) return {};
    std::lock_guard lock(queueMutex_);
    failed_ = false;
    return std::move(failure_);
  }

  struct Drained {
    bool committed = false;  // every write reached the database
    bool ended = false;      // the generation is held by the database: the next one starts
    std::string error;       // "" when both journals are empty and everything is synced
  };
  // On the caller's thread: applies everything queued and then `newer`, folds the whole
  // WAL, and empties both journals; when the one being written holds records, that ends
  // its generation.
  Drained drain(std::uint64_t generation, bool written, const Pending& newer) {
    std::lock_guard db(dbMutex_);
    Drained out;
    bool worked = false;
    out.error = applyQueued(&newer, worked);
    if (!out.error.empty()) return out;
    out.committed = true;
    if (out.error = foldSynced(store_.db_, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr); !out.error.empty())
      return out;
    walPages_ = 0;
    // Synced: the journal left last goes first, then the one being written once the
    // database says it holds that generation too.
    if (out.error = emptyHeld(); !out.error.empty() || !written) return out;
    if (out.error = store_.commit({}, generation); !out.error.empty()) return out;
    out.ended = true;
    applied_ = generation;
    {
      std::lock_guard lock(queueMutex_);
      sealed_ = generation;
    }
    out.error = emptyHeld();
    return out;
  }

 private:
  void run() {
    std::unique_lock lock(queueMutex_);
    std::chrono::milliseconds delay{0};  // 0: sleep until records come
    bool failing = false;
    for (;;) {
      if (delay.count() > 0) {
        wake_.wait_for(lock, delay, [&] { return stop_; });
      } else {
        idle_ = true;
        wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        idle_ = false;
      }
      if (stop_) return;
      lock.unlock();
      std::string error;
      bool worked = false;
      {
        std::lock_guard db(dbMutex_);
        error = applyQueued(nullptr, worked);
        if (error.empty()) error = fold(worked);
      }
      lock.lock();
      const bool failed = !error.empty();
      if (failed && !failing) {
        failure_ = std::move(error);
        failed_ = true;
      }
      failing = failed;
      delay = failing ? kRetryDelay : worked ? kApplyDelay : std::chrono::milliseconds{0};
    }
  }

  // Commits the queued records, coalesced by key, and `newer` on top of them; with
  // them, the generation sealed meanwhile. dbMutex_ held.
  std::string applyQueued(const Pending* newer, bool& worked) {
    std::uint64_t sealed;
    {
      std::lock_guard lock(queueMutex_);
      taken_.swap(queue_);
      sealed = sealed_;
    }
    journal::readRecords(taken_, [&](const journal::Write& w) {
      if (auto it = toApply_.find(w.first); it != toApply_.end()) it->second = w.second;
      else toApply_.emplace(std::string(w.first), w.second);
    });
    taken_.clear();
    if (newer)
      for (const auto& [key, value] : *newer) toApply_.insert_or_assign(key, value);
    if (toApply_.empty() && sealed <= applied_) return "";
    worked = true;
    // Kept on failure: the next round tries them again, with whatever came since.
    if (std::string error = store_.commit(toApply_, sealed > applied_ ? sealed : 0); !error.empty()) return error;
    toApply_.clear();
    applied_ = std::max(applied_, sealed);
    return "";
  }

  // Folds the WAL when it grew long or a journal waits for the database to be synced.
  // dbMutex_ held.
  std::string fold(bool& worked) {
    if (applied_ <= emptied_ && walPages_ < kWalPagesBeforeCheckpoint) return "";
    worked = true;
    int logFrames = 0;
    int folded = 0;
    // Passive: with no other connection it takes the whole WAL.
    if (std::string error = foldSynced(store_.db_, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &folded); !error.empty())
      return error;
    if (folded < logFrames) return "";  // the next round folds the rest
    walPages_ = 0;
    return emptyHeld();
  }

  // Empties the journal of the newest generation the database holds, when that was not
  // done yet; the database must be synced.
  std::string emptyHeld() {
    if (applied_ <= emptied_) return "";
    const int index = int(applied_ % 2);
    if (::ftruncate(store_.journalFd_[index], 0) != 0)
      return "cannot empty " + journalPath(store_.file_, index).string() + ": " + std::strerror(errno);
    emptied_ = applied_;
    otherEmpty_.store(true, std::memory_order_release);
    return "";
  }

  SqliteStore& store_;
  std::mutex queueMutex_;
  std::condition_variable wake_;
  std::string queue_;           // records handed over, not yet taken
  std::uint64_t sealed_;        // the newest generation whose records are all queued
  bool idle_ = false;           // asleep until records come
  bool stop_ = false;
  std::string failure_;
  std::atomic<bool> failed_{false};
  std::atomic<bool> otherEmpty_{true};
  // The connection and what follows: this thread's, or a drain's on the game thread.
  std::mutex dbMutex_;
  std::string taken_;  // the queue taken, being applied
  Pending toApply_;    // writes not yet committed, the last one of each key
  std::uint64_t applied_;  // the newest generation the database holds completely
  std::uint64_t emptied_;  // the newest generation whose journal was emptied
  int walPages_ = 0;
  std::thread thread_;  // last, so it starts once everything above exists
};
#endif

SqliteStore::OpenResult SqliteStore::open(const fs::path& file) {
  configureSqliteOnce();
  OpenResult result;
  auto fail = [&](OpenFailure failure, std::string reason) {
    result.failure = failure;
    result.reason = std::move(reason);
    return std::move(result);
  };

  sqlite3* db = nullptr;
  // One thread at a time uses the connection: the game's, or the store's under its lock.
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           storeVfs());
  if (rc != SQLITE_OK) {
    std::string reason = sqliteError(db, rc);
    sqlite3_close_v2(db);
    return fail(classify(rc), reason);
  }
  // From here the store owns the connection and closes it on every failure path.
  std::unique_ptr<SqliteStore> store(new SqliteStore(db, file));
  sqlite3_extended_result_codes(db, 1);
  // Until the file is known to be ours and healthy nothing may be written to it, not
  // even by the checkpoint that closing runs: a rejected file is kept byte for byte.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (sqlite3_db_readonly(db, "main") == 1) return fail(OpenFailure::Unavailable, "the file is read-only");
  sqlite3_busy_timeout(db, kBusyTimeoutMs);

  // sqlite3_open succeeds on any file; the first real read is what finds garbage.
  std::string check;
  rc = execOne(db, "PRAGMA quick_check(1)", &check);
  if (rc != SQLITE_OK) return fail(classify(rc), sqliteError(db, rc));
  if (check != "ok") return fail(OpenFailure::Corrupt, "integrity check failed: " + check);

  // A file without tables becomes a store. One with tables must be a store already:
  // a database that another program laid out is never written into.
  std::string tableCount;
  rc = execOne(db, "SELECT count(*) FROM sqlite_master WHERE type='table'", &tableCount);
  if (rc != SQLITE_OK) return fail(classify(rc), sqliteError(db, rc));
  const bool fresh = tableCount == "0";
  std::string error;
  if (!fresh && !store->prepareAll(error)) return fail(OpenFailure::Corrupt, "not a store database: " + error);

  // Rows are a short key and an int: a small page keeps each commit's WAL frames small.
  // Only a new file takes it; an existing one keeps the page size it was made with.
  // A file with nothing in it has nothing to lose to a crash while it becomes a store,
  // so the switch to WAL below is not synced (a first launch waited for four syncs).
  if (fresh) {
    for (const char* pragma : {"PRAGMA synchronous=OFF", "PRAGMA page_size=1024"}) {
      rc = execOne(db, pragma);
      if (rc != SQLITE_OK) return fail(classify(rc), sqliteError(db, rc));
    }
  }
  std::string mode;
  rc = execOne(db, "PRAGMA journal_mode=WAL", &mode);
  if (rc != SQLITE_OK) return fail(classify(rc), sqliteError(db, rc));
  if (mode != "wal") return fail(OpenFailure::Unavailable, "cannot switch to WAL mode (journal mode is " + mode + ")");
  // Commits reach the OS, which is all a killed process needs; the syncs that power loss
  // needs are the folds' (and save()'s, of the journal).
  rc = execOne(db, "PRAGMA synchronous=OFF");
  if (rc != SQLITE_OK) return fail(classify(rc), sqliteError(db, rc));
#if !defined(__EMSCRIPTEN__)
  // The store's thread folds the WAL; the hook only counts for it.
  rc = execOne(db, "PRAGMA wal_autocheckpoint=0");
  if (rc != SQLITE_OK) return fail(classify(rc), sqliteError(db, rc));
  sqlite3_wal_hook(db, &SqliteStore::onWalCommit, store.get());
#endif

  if (fresh) {
    rc = sqlite3_exec(db,
                      "BEGIN;"
                      "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID;"
                      "CREATE TABLE store_meta(name TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID;"
                      "COMMIT;",
                      nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(classify(rc), sqliteError(db, rc));
    if (!store->prepareAll(error)) return fail(OpenFailure::Unavailable, error);
  }
  std::uint64_t held = 0;
  rc = store->load(held);
  if (rc != SQLITE_OK) return fail(classify(rc), sqliteError(db, rc));
#if !defined(__EMSCRIPTEN__)
  if (error = store->openJournals(); !error.empty()) return fail(OpenFailure::Unavailable, error);
  if (error = store->replayJournals(held); !error.empty())
    return fail(OpenFailure::Unavailable, "cannot apply the journal: " + error);
  store->applier_ = std::make_unique<Applier>(*store, store->generation_ - 1);
  store->applier_->start();
#endif
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  result.store = std::move(store);
  return result;
}

fs::path SqliteStore::journalPath(const fs::path& file, int index) {
  return withSuffix(file, kJournalSuffixes[index & 1]);
}

SqliteStore::SqliteStore(sqlite3* db, fs::path file) : db_(db), file_(std::move(file)) {}

SqliteStore::~SqliteStore() {
#if !defined(__EMSCRIPTEN__)
  if (applier_) {
    applier_->stop();
    (void)retryUnsaved();
    bool committed = false;
    const std::string error = drain(committed);
    if (!committed && !unsaved_.empty())
      Log::error("store: " + std::to_string(unsaved_.size()) + " unsaved value(s) lost at close of " +
                 file_.string() + ": " + error);
    else if (!error.empty())
      Log::warning("store: closing " + file_.string() + " left writes in its journal for the next start: " + error);
    applier_.reset();
  }
  for (int fd : journalFd_)
    if (fd >= 0) ::close(fd);
#else
  if (!unsaved_.empty() && !retryUnsaved())
    Log::error("store: " + std::to_string(unsaved_.size()) + " unsaved value(s) lost at close of " + file_.string() +
               ": " + lastWriteError_);
#endif
  for (sqlite3_stmt* s : {set_, delete_, mark_}) sqlite3_finalize(s);
  // Closing the connection folds what is left of the WAL and removes it; synced, so a
  // save made before stays durable.
  (void)execOne(db_, "PRAGMA synchronous=NORMAL");
  sqlite3_close_v2(db_);
}

bool SqliteStore::prepareAll(std::string& error) {
  struct Entry {
    sqlite3_stmt** slot;
    const char* sql;
  };
  const Entry entries[] = {
      {&set_, "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value"},
      {&delete_, "DELETE FROM kv WHERE key=?1"},
      {&mark_,
       "INSERT INTO store_meta(name, value) VALUES('sets', ?1) ON CONFLICT(name) DO UPDATE SET value=excluded.value"},
  };
  for (const Entry& e : entries) {
    int rc = sqlite3_prepare_v3(db_, e.sql, -1, SQLITE_PREPARE_PERSISTENT, e.slot, nullptr);
    if (rc != SQLITE_OK) {
      error = sqliteError(db_, rc);
      return false;
    }
  }
  return true;
}

int SqliteStore::load(std::uint64_t& held) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db_, "SELECT key, value FROM kv", -1, &s, nullptr);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    // Only this code writes the file, but a hand-edited one may hold anything.
    if (sqlite3_column_type(s, 1) != SQLITE_INTEGER) continue;
    const sqlite3_int64 value = sqlite3_column_int64(s, 1);
    if (value < INT_MIN || value > INT_MAX) continue;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    const int bytes = sqlite3_column_bytes(s, 0);
    values_.emplace(std::string(text ? text : "", text ? size_t(bytes) : 0), static_cast<int>(value));
  }
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) return rc;
  std::string mark;
  rc = execOne(db_, "SELECT value FROM store_meta WHERE name='sets'", &mark);
  held = std::strtoull(mark.c_str(), nullptr, 10);
  return rc;
}

#if !defined(__EMSCRIPTEN__)
int SqliteStore::onWalCommit(void* self, sqlite3*, const char*, int pages) {
  auto* store = static_cast<SqliteStore*>(self);
  if (store->applier_) store->applier_->noteWalPages(pages);
  return SQLITE_OK;
}

std::string SqliteStore::openJournals() {
  for (int i = 0; i < 2; ++i) {
    const fs::path path = journalPath(file_, i);
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      syncDirectory_ = syncDirectory_ || fd >= 0;
    }
    if (fd < 0) return "cannot open " + path.string() + ": " + std::strerror(errno);
    journalFd_[i] = fd;
  }
  return "";
}

std::string SqliteStore::replayJournals(std::uint64_t held) {
  struct Journal {
    std::uint64_t generation = 0;  // 0: no header of ours
    std::string bytes;
    int index = 0;
  };
  Journal found[2];
  std::uint64_t newest = held;
  bool anyBytes = false;
  for (int i = 0; i < 2; ++i) {
    found[i].index = i;
    if (!readWhole(journalFd_[i], found[i].bytes))
      return "cannot read " + journalPath(file_, i).string() + ": " + std::strerror(errno);
    anyBytes = anyBytes || !found[i].bytes.empty();
    found[i].generation = journal::readHeader(found[i].bytes);
    newest = std::max(newest, found[i].generation);
  }
  generation_ = newest + 1;
  // A clean close left both empty: nothing to sync.
  if (!anyBytes) return "";
  // Older first, so a key's last write wins. A journal whose generation the database
  // holds already was emptied after the database had it synced, and its stale bytes
  // are older than the database: they must not be replayed over it.
  if (found[1].generation < found[0].generation) std::swap(found[0], found[1]);
  Pending replayed;
  for (const Journal& j : found) {
    if (j.generation <= held) continue;
    journal::readRecords(std::string_view(j.bytes).substr(journal::kHeaderBytes), [&](const journal::Write& w) {
      remember(w.first, w.second);
      replayed.insert_or_assign(std::string(w.first), w.second);
    });
  }
  if (newest > held) {
    // Synced before the journals go.
    if (int rc = execOne(db_, "PRAGMA synchronous=FULL"); rc != SQLITE_OK) return sqliteError(db_, rc);
    std::string error = commit(replayed, newest);
    (void)execOne(db_, "PRAGMA synchronous=OFF");
    if (!error.empty()) return error;
  }
  for (const Journal& j : found)
    if (!j.bytes.empty() && ::ftruncate(journalFd_[j.index], 0) != 0)
      return "cannot empty " + journalPath(file_, j.index).string() + ": " + std::strerror(errno);
  return "";
}

size_t SqliteStore::startRecord() {
  record_.clear();
  // A journal's first record brings its header along, in the same write.
  if (journalEnd_ == 0) journal::appendHeader(record_, generation_);
  return record_.size();
}

std::string SqliteStore::append(size_t headerBytes) {
  const int index = int(generation_ % 2);
  size_t done = 0;
  while (done < record_.size()) {
    const ssize_t n = ::pwrite(journalFd_[index], record_.data() + done, record_.size() - done,
                               off_t(journalEnd_ + std::int64_t(done)));
    if (n > 0) {
      done += size_t(n);
    } else if (n == 0 || errno != EINTR) {
      // What did land stays past the journal's end, where replay stops at it; the next
      // record overwrites it.
      return writeError(n < 0 ? errno : ENOSPC);
    }
  }
  journalEnd_ += std::int64_t(record_.size());
  unsynced_ |= 1u << index;
  std::uint64_t sealed = 0;
  if (journalEnd_ >= std::int64_t(kJournalSwitchBytes) && applier_->otherEmpty()) {
    applier_->takeOther();
    sealed = generation_++;
    journalEnd_ = 0;
  }
  applier_->hand(std::string_view(record_).substr(headerBytes), sealed);
  return "";
}

std::string SqliteStore::drain(bool& committed) {
  Applier::Drained d = applier_->drain(generation_, journalEnd_ > 0, unsaved_);
  committed = d.committed;
  if (d.ended) {
    ++generation_;
    journalEnd_ = 0;
  }
  // What the journals held is in the database, synced.
  if (d.ended || d.error.empty()) unsynced_ = 0;
  if (d.committed && !unsaved_.empty()) {
    unsaved_.clear();
    noteSuccess();
  }
  return d.error;
}
#endif

std::string SqliteStore::commit(const Pending& writes, std::uint64_t generation) {
  int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  for (auto it = writes.begin(); rc == SQLITE_OK && it != writes.end(); ++it) {
    rc = step(it->first, it->second);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (rc == SQLITE_OK && generation > 0) {
    StatementUse use(mark_);
    rc = sqlite3_bind_int64(mark_, 1, static_cast<sqlite3_int64>(generation));
    if (rc == SQLITE_OK) rc = sqlite3_step(mark_);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return "";
  std::string error = sqliteError(db_, rc);
  if (!sqlite3_get_autocommit(db_)) (void)sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return error;
}

int SqliteStore::step(std::string_view key, std::optional<int> value) {
  sqlite3_stmt* s = value ? set_ : delete_;
  StatementUse use(s);
  int rc = bindKey(s, key);
  if (rc == SQLITE_OK && value) rc = sqlite3_bind_int64(s, 2, *value);
  if (rc == SQLITE_OK) rc = sqlite3_step(s);
  return rc;
}

void SqliteStore::remember(std::string_view key, std::optional<int> value) {
  auto it = values_.find(key);
  if (!value) {
    if (it != values_.end()) values_.erase(it);
  } else if (it != values_.end()) {
    it->second = *value;
  } else {
    values_.emplace(std::string(key), *value);
  }
}

void SqliteStore::noteFailure(std::string_view what, const std::string& error) {
  lastWriteError_ = error;
  // A full disk would otherwise log on every frame's write.
  if (failing_) return;
  failing_ = true;
  Log::error("store: " + std::string(what) + " failed in " + file_.string() + ": " + error);
}

void SqliteStore::noteSuccess() {
  if (!unsaved_.empty()) return;
  lastWriteError_.clear();
  if (!failing_) return;
  failing_ = false;
  Log::info("store: writes to " + file_.string() + " work again");
}

std::string SqliteStore::persist(const Pending& writes) {
#if defined(__EMSCRIPTEN__)
  return commit(writes, 0);
#else
  std::vector<journal::Write> list;
  list.reserve(writes.size());
  for (const auto& [key, value] : writes) list.emplace_back(key, value);
  const size_t headerBytes = startRecord();
  journal::appendRecord(record_, list.data(), list.size());
  return append(headerBytes);
#endif
}

std::string SqliteStore::persist(std::string_view key, std::optional<int> value) {
#if defined(__EMSCRIPTEN__)
  return persist(Pending{{std::string(key), value}});
#else
  const size_t headerBytes = startRecord();
  journal::appendRecord(record_, journal::Write{key, value});
  return append(headerBytes);
#endif
}

bool SqliteStore::retryUnsaved() {
  if (unsaved_.empty()) return true;
  // All at once, so what was one batch lands as one.
  if (std::string error = persist(unsaved_); !error.empty()) {
    noteFailure("writing unsaved values", error);
    return false;
  }
  unsaved_.clear();
  noteSuccess();
  return true;
}

void SqliteStore::write(std::string_view key, std::optional<int> value) {
  remember(key, value);
  if (batchDepth_ > 0) {
    batchWrites_.insert_or_assign(std::string(key), value);
    return;
  }
  if (!retryUnsaved()) {
    unsaved_.insert_or_assign(std::string(key), value);
    return;
  }
  if (std::string error = persist(key, value); !error.empty()) {
    noteFailure(value ? "writing a key" : "deleting a key", error);
    unsaved_.insert_or_assign(std::string(key), value);
    return;
  }
  noteSuccess();
#if !defined(__EMSCRIPTEN__)
  if (std::string failure = applier_->takeFailure(); !failure.empty())
    Log::warning("store: applying the journal of " + file_.string() + " failed (it keeps the writes): " + failure);
#endif
}

void SqliteStore::batch(const std::function<void()>& writes) {
  ++batchDepth_;
  writes();
  if (--batchDepth_ > 0 || batchWrites_.empty()) return;
  Pending done;
  done.swap(batchWrites_);
  // Kept whole, and retried whole.
  if (!retryUnsaved()) {
    for (auto& [key, value] : done) unsaved_.insert_or_assign(key, value);
    return;
  }
  if (std::string error = persist(done); !error.empty()) {
    noteFailure("writing a batch", error);
    unsaved_ = std::move(done);
    return;
  }
  noteSuccess();
}

int SqliteStore::getInt(std::string_view key, int defaultValue) {
  auto it = values_.find(key);
  return it == values_.end() ? defaultValue : it->second;
}

void SqliteStore::setInt(std::string_view key, int value) { write(key, value); }

void SqliteStore::deleteKey(std::string_view key) { write(key, std::nullopt); }

bool SqliteStore::hasKey(std::string_view key) { return values_.find(key) != values_.end(); }

std::vector<std::pair<std::string, int>> SqliteStore::all() { return {values_.begin(), values_.end()}; }

// The journal is the durable copy of everything the database may not have synced yet,
// so syncing the journals written since the last save is enough: no checkpoint (which
// would also write and fsync the database) on the caller's frame.
void SqliteStore::save() {
  // Inside a batch its writes are not persisted yet; the batch's end comes later.
  if (batchDepth_ > 0) return;
  (void)retryUnsaved();
#if !defined(__EMSCRIPTEN__)
  for (int i = 0; i < 2; ++i) {
    if (!(unsynced_ & (1u << i))) continue;
    if (::fdatasync(journalFd_[i]) != 0) {
      noteFailure("saving", writeError(errno));
      return;
    }
    unsynced_ &= ~(1u << i);
  }
  if (syncDirectory_) {
    // A journal made by this process is found after a power loss once its name is synced.
    fs::path dir = file_.parent_path();
    if (dir.empty()) dir = ".";
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      syncDirectory_ = ::fsync(fd) != 0;
      ::close(fd);
    }
  }
#endif
}

void SqliteStore::checkpoint() {
  if (batchDepth_ > 0) return;
  (void)retryUnsaved();
#if defined(__EMSCRIPTEN__)
  const int rc = sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  const std::string error = rc == SQLITE_OK ? "" : sqliteError(db_, rc);
#else
  bool committed = false;
  const std::string error = drain(committed);
#endif
  if (!error.empty()) Log::warning("store: checkpoint of " + file_.string() + " did not complete: " + error);
}

std::unique_ptr<KeyValueStore> openStore(const fs::path& dataDir) {
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (!ec && !fs::is_directory(dataDir, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) {
    Log::error("store: cannot create data directory " + dataDir.string() + ": " + ec.message());
    return std::make_unique<MemoryStore>();
  }

  const fs::path file = dataDir / "store.db";
  SqliteStore::OpenResult opened = SqliteStore::open(file);
  if (opened.failure == SqliteStore::OpenFailure::Corrupt) {
    std::string error;
    std::optional<fs::path> backup = moveAside(file, error);
    if (!backup) {
      Log::error("store: " + file.string() + " is corrupt (" + opened.reason + ") and " + error);
      return std::make_unique<MemoryStore>();
    }
    Log::error("store: " + file.string() + " is corrupt (" + opened.reason + "); moved it to " + backup->string() +
               " and started a fresh store");
    opened = SqliteStore::open(file);
  }
  if (opened.failure != SqliteStore::OpenFailure::None) {
    Log::error("store: cannot open " + file.string() + ": " + opened.reason);
    return std::make_unique<MemoryStore>();
  }
  Log::info("store: opened " + file.string());
  return std::move(opened.store);
}

}  // namespace lifespan
