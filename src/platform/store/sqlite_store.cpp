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

#include "platform/core/log.h"
#include "platform/core/memory_store.h"

namespace lifespan {
namespace {

namespace fs = std::filesystem;

constexpr int kBusyTimeoutMs = 100;
// Past this many WAL pages (about 2 MiB at a new store's 1 KiB pages) the store's own
// thread folds the WAL into the main file, after which the next write starts the WAL
// over from its beginning.
constexpr int kWalPagesBeforeCheckpoint = 2048;
constexpr int kMaxBackups = 100000;
// How soon a fold that could not take the whole WAL (sets kept coming) is followed by
// the next, and how often a fold held back by a stream of sets looks again.
constexpr std::chrono::milliseconds kCatchUpDelay{20};
// More new WAL frames than this between two looks is a stream of sets (over 25,000 a
// second, far beyond what a game's frames write). A fold then could not take the whole
// WAL, so it would not start over; the fold would only write the WAL out and sync it
// while the game thread appends to it, and the disk's work that brings (the file's new
// blocks, the device's completions) would land on the sets. So the fold waits for the
// stream to thin out, unless this many frames (about 128 MiB of a new store's WAL) came
// since the last fold: past that a read that misses the cache searches too long a WAL
// index.
constexpr int kStreamFramesPerLook = kWalPagesBeforeCheckpoint / 4;
constexpr int kMaxFramesUnfolded = 64 * kWalPagesBeforeCheckpoint;
// How far ahead of a stream of sets the WAL is read into the page cache (some looks'
// worth of the fastest stream, 4 MiB in one look), and its blocks allocated, in strides
// of the second: allocating holds the file's lock, which a set's write then waits for.
[[maybe_unused]] constexpr off_t kReadAheadBytes = off_t{16} << 20;
[[maybe_unused]] constexpr off_t kAllocateAheadBytes = off_t{64} << 20;
// The WAL file's header, and each frame's ahead of its page.
[[maybe_unused]] constexpr off_t kWalHeaderBytes = 32;
constexpr int kWalFrameHeaderBytes = 24;

#if !defined(__EMSCRIPTEN__)
// SQLite writes a WAL frame in two writes: its header, then its page right after it. A
// set is one frame, so joining the two halves the system calls a set makes. This VFS is
// its base VFS in all but that: a WAL frame header that goes where the last write ended
// is held back and sent with the page that SQLite always writes next, in one write. Any
// other call on the file sends a held header first, and a header not written right
// after the last write (SQLite rewriting one in place) is never held; so nothing is held
// once a commit returns, and a killed process loses nothing a set was told is done.
namespace joined {

struct WalFile {
  sqlite3_file file;  // first: the pointer SQLite holds is this struct's
  sqlite3_file* base;  // the base VFS's file, in the memory after this struct
  sqlite3_int64 writtenTo;  // where the last write ended, -1 when not known
  sqlite3_int64 heldAt;
  bool held;
  unsigned char header[kWalFrameHeaderBytes];
  unsigned char* joined;  // header and page together, for one write
  int joinedBytes;
};

constexpr int kWalFileBytes = static_cast<int>((sizeof(WalFile) + 15) / 16 * 16);
sqlite3_vfs* baseVfs = nullptr;
sqlite3_vfs vfs;

WalFile* walFile(sqlite3_file* f) { return reinterpret_cast<WalFile*>(f); }
const sqlite3_io_methods& base(WalFile* w) { return *w->base->pMethods; }

int writeThrough(WalFile* w, const void* data, int bytes, sqlite3_int64 at) {
  int rc = base(w).xWrite(w->base, data, bytes, at);
  w->writtenTo = rc == SQLITE_OK ? at + bytes : -1;
  return rc;
}

int sendHeld(WalFile* w) {
  if (!w->held) return SQLITE_OK;
  w->held = false;
  return writeThrough(w, w->header, kWalFrameHeaderBytes, w->heldAt);
}

int walWrite(sqlite3_file* f, const void* data, int bytes, sqlite3_int64 at) {
  WalFile* w = walFile(f);
  if (w->held && at == w->heldAt + kWalFrameHeaderBytes) {
    const int total = kWalFrameHeaderBytes + bytes;
    if (total > w->joinedBytes) {
      auto* grown = static_cast<unsigned char*>(sqlite3_realloc(w->joined, total));
      if (grown) {
        w->joined = grown;
        w->joinedBytes = total;
      }
    }
    if (total <= w->joinedBytes) {
      std::memcpy(w->joined, w->header, kWalFrameHeaderBytes);
      std::memcpy(w->joined + kWalFrameHeaderBytes, data, size_t(bytes));
      w->held = false;
      return writeThrough(w, w->joined, total, w->heldAt);
    }
  }
  if (int rc = sendHeld(w); rc != SQLITE_OK) return rc;
  if (bytes == kWalFrameHeaderBytes && at == w->writtenTo) {
    std::memcpy(w->header, data, kWalFrameHeaderBytes);
    w->heldAt = at;
    w->held = true;
    return SQLITE_OK;
  }
  return writeThrough(w, data, bytes, at);
}

int walClose(sqlite3_file* f) {
  WalFile* w = walFile(f);
  const int sent = sendHeld(w);
  const int rc = base(w).xClose(w->base);
  sqlite3_free(w->joined);
  w->joined = nullptr;
  return sent != SQLITE_OK ? sent : rc;
}

// Every other call sends a held header first, then is the base file's own.
template <auto Method, typename... Args>
int sendThen(sqlite3_file* f, Args... args) {
  WalFile* w = walFile(f);
  if (int rc = sendHeld(w); rc != SQLITE_OK) return rc;
  return (base(w).*Method)(w->base, args...);
}

// Version 1: SQLite maps and shares memory through the main file only, never a WAL.
using M = sqlite3_io_methods;
const sqlite3_io_methods walMethods = {
    1,
    walClose,
    sendThen<&M::xRead, void*, int, sqlite3_int64>,
    walWrite,
    sendThen<&M::xTruncate, sqlite3_int64>,
    sendThen<&M::xSync, int>,
    sendThen<&M::xFileSize, sqlite3_int64*>,
    sendThen<&M::xLock, int>,
    sendThen<&M::xUnlock, int>,
    sendThen<&M::xCheckReservedLock, int*>,
    sendThen<&M::xFileControl, int, void*>,
    sendThen<&M::xSectorSize>,
    sendThen<&M::xDeviceCharacteristics>,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int openFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  if (!(flags & SQLITE_OPEN_WAL)) return baseVfs->xOpen(baseVfs, name, f, flags, outFlags);
  WalFile* w = walFile(f);
  *w = WalFile{};
  w->base = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + kWalFileBytes);
  w->writtenTo = -1;
  const int rc = baseVfs->xOpen(baseVfs, name, w->base, flags, outFlags);
  // SQLite closes a file whose methods are set, even when opening failed.
  if (w->base->pMethods) w->file.pMethods = &walMethods;
  return rc;
}

// The base VFS's own calls read only what the copy of it keeps (its page size, its data).
const char* install(const char* baseName) {
  baseVfs = sqlite3_vfs_find(baseName);
  if (!baseVfs) return nullptr;
  vfs = *baseVfs;
  vfs.pNext = nullptr;
  vfs.szOsFile = kWalFileBytes + baseVfs->szOsFile;
  vfs.zName = "lifespan-joined";
  vfs.xOpen = openFile;
  return sqlite3_vfs_register(&vfs, 0) == SQLITE_OK ? vfs.zName : baseName;
}

}  // namespace joined
#endif

// The process takes one exclusive lock on the file when it first touches it and holds
// it until its last connection closes; between the game's connection and the
// checkpointer's, locking and the WAL index stay in memory. So a set makes no locking
// system call, and no other process can write the file under us (it finds it busy).
// Builds without that VFS use the default, with file locks and a shared index; either
// goes under the VFS that joins a frame's two writes. The browser's SQLite (null) locks
// its one connection exclusively already, and its writes are no system calls.
const char* storeVfs() {
#if defined(__EMSCRIPTEN__)
  return nullptr;
#else
  static const char* const name = joined::install(sqlite3_vfs_find("unix-excl") ? "unix-excl" : nullptr);
  return name;
#endif
}

// SQLite's memory statistics put every allocation of every connection behind one
// global mutex, so the game thread's set would queue behind the checkpointer's fold.
// The store reads no statistics. Once per process, before SQLite starts up; when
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

// The files SQLite keeps beside a database, which belong to whichever main file they
// sit next to and so must travel with it.
constexpr const char* kSidecars[] = {"-wal", "-shm", "-journal"};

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
      // A stale WAL left beside a fresh database would be replayed into it.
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

}  // namespace

// Folds the WAL into the main file off the game thread, on a connection of its own
// whose synchronous=NORMAL syncs the WAL before and the main file after each fold. The
// game thread only raises a flag; a failure waits for it to be logged there.
class SqliteStore::Checkpointer {
 public:
  static std::unique_ptr<Checkpointer> start(const fs::path& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, storeVfs()) != SQLITE_OK ||
        execOne(db, "PRAGMA synchronous=NORMAL") != SQLITE_OK) {
      sqlite3_close_v2(db);
      return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    std::string pageSize;
    if (execOne(db, "PRAGMA page_size", &pageSize) != SQLITE_OK) pageSize.clear();
    return std::unique_ptr<Checkpointer>(new Checkpointer(db, withSuffix(file, "-wal"), std::atoi(pageSize.c_str())));
  }
  ~Checkpointer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
    sqlite3_close_v2(db_);
    if (walFd_ >= 0) ::close(walFd_);
  }
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  // Every commit: the WAL's length in frames, which tells a stream of sets.
  void noteFrames(int frames) { frames_.store(frames, std::memory_order_relaxed); }
  // Cheap enough for every commit: a flag, and a wake-up only when it was not set.
  void request() {
    if (requested_.exchange(true)) return;
    std::lock_guard lock(mutex_);
    wake_.notify_one();
  }
  // Held by a checkpoint of the game thread, which would otherwise find the fold busy.
  // It also waits for a read ahead of the WAL to end.
  std::unique_lock<std::mutex> holdOff() { return std::unique_lock(folding_); }
  // Why the last fold failed, once; "" when none did.
  std::string takeFailure() {
    if (!failed_.load(std::memory_order_relaxed)) return {};
    std::lock_guard lock(mutex_);
    failed_ = false;
    return std::move(failure_);
  }

 private:
  Checkpointer(sqlite3* db, fs::path wal, int pageSize)
      : db_(db), wal_(std::move(wal)), frameBytes_(pageSize > 0 ? off_t{pageSize} + kWalFrameHeaderBytes : 0),
        thread_([this] { run(); }) {}

  void run() {
    std::unique_lock lock(mutex_);
    bool due = false;  // a fold is wanted: the WAL is looked at again a while from now
    int lastLogFrames = -1;
    int lookedAt = 0;  // WAL frames at the last look
    int foldedAt = 0;  // WAL frames when the last fold began
    for (;;) {
      const bool looking = due;  // a while has passed since the last look
      if (due) wake_.wait_for(lock, kCatchUpDelay, [&] { return stop_; });
      else wake_.wait(lock, [&] { return stop_ || requested_.load(); });
      if (stop_) return;
      requested_ = false;
      due = true;
      // Just asked, the sets until the next look tell whether they stream in. A WAL that
      // started over since the last look is shorter than it was: no stream.
      const int frames = frames_.load(std::memory_order_relaxed);
      const bool stream = looking && frames - lookedAt > kStreamFramesPerLook && frames - foldedAt < kMaxFramesUnfolded;
      lookedAt = frames;
      if (!looking) continue;
      if (stream) {
        lock.unlock();
        {
          // Not while a checkpoint of the game thread empties the WAL, which would leave
          // blocks allocated past an end the WAL no longer has.
          std::lock_guard folding(folding_);
          readAhead(frames);
        }
        lock.lock();
        continue;
      }
      lock.unlock();
      int rc;
      int logFrames = 0;
      int folded = 0;
      {
        std::lock_guard folding(folding_);
        // Passive: it copies what no reader still needs and never waits for the writer.
        rc = sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, &logFrames, &folded);
      }
      lock.lock();
      const bool ran = rc == SQLITE_OK || (rc & 0xff) == SQLITE_BUSY;
      if (ran) foldedAt = logFrames;
      lookedAt = frames_.load(std::memory_order_relaxed);
      // Sets that land during a fold stay in the WAL, which only starts over once a fold
      // has taken all of it. A fold only sees the WAL as it was when it began, so folds
      // follow each other, unasked, until one finds nothing new.
      due = ran && (folded < logFrames || logFrames != lastLogFrames);
      lastLogFrames = due ? logFrames : -1;
      if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY) {
        failure_ = sqliteError(db_, rc);
        failed_ = true;
      }
    }
  }

  // A stream of sets grows the WAL by a page of the file every few sets, and the
  // kernel's work for a new page (allocating, charging and listing it, and the file's
  // block under it: at times a fraction of a millisecond) would land on those sets. So
  // while a stream lasts, the blocks ahead of it are allocated and their pages read into
  // the page cache here, one at a time (readahead's larger pages would make each small
  // write into them dearer). Nothing is written: fallocate makes the file longer without
  // touching what it holds or ever shortening it, whatever was appended meanwhile, and
  // SQLite reads no frame past the last valid one.
  void readAhead(int frames) {
#if defined(__linux__)
    if (frameBytes_ == 0) return;
    if (walFd_ < 0) {
      walFd_ = ::open(wal_.c_str(), O_RDWR | O_CLOEXEC);
      if (walFd_ < 0) return;
      (void)::posix_fadvise(walFd_, 0, 0, POSIX_FADV_RANDOM);
    }
    struct stat st {};
    if (::fstat(walFd_, &st) != 0) return;
    if (st.st_size < readTo_) readTo_ = 0;  // emptied by a checkpoint since
    const off_t end = kWalHeaderBytes + off_t{frames} * frameBytes_;
    if (readTo_ >= end + kReadAheadBytes / 2) return;
    const off_t to = end + kReadAheadBytes;
    if (st.st_size < to && ::fallocate(walFd_, 0, st.st_size, end + kAllocateAheadBytes - st.st_size) != 0) return;
    const off_t pageBytes = static_cast<off_t>(sizeof(page_));
    for (off_t at = std::max(readTo_, end) / pageBytes * pageBytes; at < to; at += pageBytes)
      if (::pread(walFd_, page_, sizeof(page_), at) <= 0) break;
    readTo_ = to;
#else
    (void)frames;
#endif
  }

  sqlite3* db_;
  const fs::path wal_;
  // The read ahead's, which only Linux builds do.
  [[maybe_unused]] const off_t frameBytes_;  // 0 when the page size is unknown
  int walFd_ = -1;
  [[maybe_unused]] off_t readTo_ = 0;  // the WAL is in the page cache up to here
  [[maybe_unused]] char page_[4096];
  std::mutex mutex_;
  std::mutex folding_;  // held while a fold or a read ahead runs
  std::condition_variable wake_;
  std::atomic<bool> requested_{false};
  std::atomic<int> frames_{0};
  std::atomic<bool> failed_{false};
  std::string failure_;
  bool stop_ = false;
  std::thread thread_;  // last, so it starts once everything above exists
};

SqliteStore::OpenResult SqliteStore::open(const fs::path& file) {
  configureSqliteOnce();
  OpenResult result;
  auto fail = [&](OpenFailure failure, std::string reason) {
    result.failure = failure;
    result.reason = std::move(reason);
    return std::move(result);
  };

  sqlite3* db = nullptr;
  // Each connection is used by one thread only: the game's, or the checkpointer's.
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

  // Rows are a short key and an int: a small page keeps each set's WAL frame small.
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
  // Commits reach the OS before a set returns, which is all a killed process needs;
  // the fsyncs that power loss needs are save()'s and the checkpointer's.
  for (const char* pragma : {"PRAGMA synchronous=OFF", "PRAGMA wal_autocheckpoint=0"}) {
    rc = execOne(db, pragma);
    if (rc != SQLITE_OK) return fail(classify(rc), sqliteError(db, rc));
  }
  // Replaces the automatic checkpoint hook that the pragma just removed; it only counts.
  store->nextFoldAt_ = kWalPagesBeforeCheckpoint;
  sqlite3_wal_hook(db, &SqliteStore::onWalCommit, store.get());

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
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  // Without it the WAL only folds at checkpoint() and close: still correct, just larger.
  store->checkpointer_ = Checkpointer::start(file);
  result.store = std::move(store);
  return result;
}

SqliteStore::SqliteStore(sqlite3* db, fs::path file) : db_(db), file_(std::move(file)) {}

SqliteStore::~SqliteStore() {
  checkpointer_.reset();
  if (!unsaved_.empty() && !retryUnsaved())
    Log::error("store: " + std::to_string(unsaved_.size()) + " unsaved value(s) lost at close of " + file_.string() +
               ": " + lastWriteError_);
  for (sqlite3_stmt* s : {get_, set_, delete_, all_, syncFull_, syncNormal_, syncOff_, saveMark_}) sqlite3_finalize(s);
  // Closing the last connection checkpoints and removes the WAL; synced, so a save
  // made before stays durable.
  (void)execOne(db_, "PRAGMA synchronous=NORMAL");
  sqlite3_close_v2(db_);
}

bool SqliteStore::prepareAll(std::string& error) {
  struct Entry {
    sqlite3_stmt** slot;
    const char* sql;
  };
  const Entry entries[] = {
      {&get_, "SELECT value FROM kv WHERE key=?1"},
      {&set_, "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value=excluded.value"},
      {&delete_, "DELETE FROM kv WHERE key=?1"},
      {&all_, "SELECT key, value FROM kv ORDER BY key"},
      {&syncFull_, "PRAGMA synchronous=FULL"},
      {&syncNormal_, "PRAGMA synchronous=NORMAL"},
      {&syncOff_, "PRAGMA synchronous=OFF"},
      {&saveMark_,
       "INSERT INTO store_meta(name, value) VALUES('saves', 1) ON CONFLICT(name) DO UPDATE SET value=value+1"},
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

int SqliteStore::onWalCommit(void* self, sqlite3*, const char*, int pages) {
  auto* store = static_cast<SqliteStore*>(self);
  // A shorter WAL than last time means it started over. Asking again only after another
  // stretch of growth keeps the wake-up (a system call) off nearly every set.
  if (pages < store->walPages_) store->nextFoldAt_ = kWalPagesBeforeCheckpoint;
  store->walPages_ = pages;
  if (store->checkpointer_) store->checkpointer_->noteFrames(pages);
  if (pages >= store->nextFoldAt_ && store->checkpointer_) {
    store->nextFoldAt_ = pages + kWalPagesBeforeCheckpoint;
    store->checkpointer_->request();
  }
  return SQLITE_OK;
}

void SqliteStore::noteFailure(std::string_view what, int rc, bool isWrite) {
  std::string error = sqliteError(db_, rc);
  if (isWrite) lastWriteError_ = error;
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

bool SqliteStore::run(sqlite3_stmt* statement, std::string_view what) {
  StatementUse use(statement);
  int rc = sqlite3_step(statement);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    noteFailure(what, rc, true);
    return false;
  }
  noteSuccess();
  return true;
}

bool SqliteStore::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

const std::optional<int>* SqliteStore::overlay(std::string_view key) const {
  if (!batchWrites_.empty())
    if (auto it = batchWrites_.find(key); it != batchWrites_.end()) return &it->second;
  if (!unsaved_.empty())
    if (auto it = unsaved_.find(key); it != unsaved_.end()) return &it->second;
  return nullptr;
}

int SqliteStore::step(std::string_view key, std::optional<int> value) {
  sqlite3_stmt* s = value ? set_ : delete_;
  StatementUse use(s);
  int rc = bindKey(s, key);
  if (rc == SQLITE_OK && value) rc = sqlite3_bind_int64(s, 2, *value);
  if (rc == SQLITE_OK) rc = sqlite3_step(s);
  return rc;
}

bool SqliteStore::retryUnsaved() {
  if (unsaved_.empty()) return true;
  // All at once, so what was one batch lands as one.
  int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  for (auto it = unsaved_.begin(); rc == SQLITE_OK && it != unsaved_.end(); ++it) {
    rc = step(it->first, it->second);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    noteFailure("writing unsaved values", rc, true);
    if (!sqlite3_get_autocommit(db_)) (void)exec("ROLLBACK");
    return false;
  }
  unsaved_.clear();
  dirty_ = true;
  noteSuccess();
  return true;
}

void SqliteStore::write(std::string_view key, std::optional<int> value) {
  const char* what = value ? "writing a key" : "deleting a key";
  if (batchDepth_ > 0) {
    batchWrites_.insert_or_assign(std::string(key), value);
    if (batchFailed_) return;
    int rc = step(key, value);
    if (rc != SQLITE_DONE) {
      // The transaction may be gone already; nothing more of the batch may commit alone.
      batchFailed_ = true;
      noteFailure(what, rc, true);
    }
    return;
  }
  if (!retryUnsaved()) {
    unsaved_.insert_or_assign(std::string(key), value);
    return;
  }
  int rc = step(key, value);
  if (rc != SQLITE_DONE) {
    noteFailure(what, rc, true);
    unsaved_.insert_or_assign(std::string(key), value);
    return;
  }
  noteSuccess();
  dirty_ = true;
  if (checkpointer_)
    if (std::string failure = checkpointer_->takeFailure(); !failure.empty())
      Log::warning("store: folding the WAL of " + file_.string() + " failed: " + failure);
}

void SqliteStore::batch(const std::function<void()>& writes) {
  if (batchDepth_++ == 0) {
    batchFailed_ = !retryUnsaved();
    if (!batchFailed_) {
      int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) {
        batchFailed_ = true;
        noteFailure("starting a batch", rc, true);
      }
    }
  }
  writes();
  if (--batchDepth_ > 0) return;
  if (!batchFailed_) {
    int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      batchFailed_ = true;
      noteFailure("committing a batch", rc, true);
    }
  }
  if (batchFailed_) {
    if (!sqlite3_get_autocommit(db_)) (void)exec("ROLLBACK");
    // Kept whole, and retried whole.
    for (auto& [key, value] : batchWrites_) unsaved_.insert_or_assign(key, value);
  } else if (!batchWrites_.empty()) {
    dirty_ = true;
    noteSuccess();
  }
  batchWrites_.clear();
  batchFailed_ = false;
}

int SqliteStore::getInt(std::string_view key, int defaultValue) {
  if (const std::optional<int>* v = overlay(key)) return v->value_or(defaultValue);
  StatementUse use(get_);
  int rc = bindKey(get_, key);
  if (rc == SQLITE_OK) rc = sqlite3_step(get_);
  if (rc == SQLITE_DONE) return defaultValue;
  if (rc != SQLITE_ROW) {
    noteFailure("reading a key", rc, false);
    return defaultValue;
  }
  // Only this code writes the file, but a hand-edited one may hold anything.
  if (sqlite3_column_type(get_, 0) != SQLITE_INTEGER) return defaultValue;
  sqlite3_int64 value = sqlite3_column_int64(get_, 0);
  if (value < INT_MIN || value > INT_MAX) return defaultValue;
  return static_cast<int>(value);
}

void SqliteStore::setInt(std::string_view key, int value) { write(key, value); }

void SqliteStore::deleteKey(std::string_view key) { write(key, std::nullopt); }

bool SqliteStore::hasKey(std::string_view key) {
  if (const std::optional<int>* v = overlay(key)) return v->has_value();
  StatementUse use(get_);
  int rc = bindKey(get_, key);
  if (rc == SQLITE_OK) rc = sqlite3_step(get_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) noteFailure("reading a key", rc, false);
  return false;
}

std::vector<std::pair<std::string, int>> SqliteStore::all() {
  std::vector<std::pair<std::string, int>> out;
  StatementUse use(all_);
  int rc;
  while ((rc = sqlite3_step(all_)) == SQLITE_ROW) {
    if (sqlite3_column_type(all_, 1) != SQLITE_INTEGER) continue;
    sqlite3_int64 value = sqlite3_column_int64(all_, 1);
    if (value < INT_MIN || value > INT_MAX) continue;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(all_, 0));
    int bytes = sqlite3_column_bytes(all_, 0);
    out.emplace_back(std::string(text ? text : "", text ? size_t(bytes) : 0), static_cast<int>(value));
  }
  if (rc != SQLITE_DONE) noteFailure("listing keys", rc, false);
  if (unsaved_.empty() && batchWrites_.empty()) return out;
  std::map<std::string, int> merged(std::make_move_iterator(out.begin()), std::make_move_iterator(out.end()));
  for (const Pending* layer : {&unsaved_, &batchWrites_})
    for (const auto& [key, value] : *layer) {
      if (value) merged.insert_or_assign(key, *value);
      else merged.erase(key);
    }
  return {merged.begin(), merged.end()};
}

// In WAL mode synchronous=FULL fsyncs the WAL at every commit, and since the WAL is
// appended in order, one such commit makes every earlier one durable too. So save()
// commits one small marker row under FULL and switches back: one fsync, and no
// checkpoint (which would also write and fsync the main file) on the caller's frame.
void SqliteStore::save() {
  // Inside a batch the marker would commit with it; the batch's own commit comes later.
  if (batchDepth_ > 0 || !retryUnsaved() || !dirty_) return;
  if (!run(syncFull_, "switching to synchronous=FULL")) return;
  bool saved = run(saveMark_, "saving");
  (void)run(syncOff_, "switching back to synchronous=OFF");  // logged; the save stands
  if (saved) dirty_ = false;
}

void SqliteStore::checkpoint() {
  if (batchDepth_ > 0) return;
  (void)retryUnsaved();
  // Synced, as the checkpointer's are: the WAL is emptied after the main file has it.
  if (!run(syncNormal_, "switching to synchronous=NORMAL")) return;
  std::unique_lock<std::mutex> holdOff;
  if (checkpointer_) holdOff = checkpointer_->holdOff();
  int logPages = 0;
  int copied = 0;
  int rc = sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, &logPages, &copied);
  (void)run(syncOff_, "switching back to synchronous=OFF");
  if (rc != SQLITE_OK) {
    // Busy means another connection is reading; the next checkpoint catches up.
    Log::warning("store: checkpoint of " + file_.string() + " did not complete: " + sqliteError(db_, rc));
    return;
  }
  // A checkpoint syncs both files, so everything is durable now.
  if (unsaved_.empty()) dirty_ = false;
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
