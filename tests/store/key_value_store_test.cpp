#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/core/memory_store.h"
#include "platform/store/sqlite_store.h"
#include "store_test_support.h"
#include "support/fork_and_kill.h"

namespace lifespan {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using Entries = std::vector<std::pair<std::string, int>>;

// Keys that would trip naive SQL building, C-string handling or locale-aware sorting.
const Entries kAwkwardEntries = {
    {"", 7},
    {std::string("nul\0inside", 10), 8},
    {"'; DROP TABLE kv; --", 9},
    {"Z-upper", INT_MIN},
    {"a-lower", INT_MAX},
    {"\xc3\xa9t\xc3\xa9", -1},
    {"\xff\xfe not utf-8", 0},
};

Entries sortedByBytes(Entries e) {
  std::sort(e.begin(), e.end());
  return e;
}

struct StoreKind {
  const char* name;
  std::function<std::unique_ptr<KeyValueStore>(const fs::path&)> open;
};
// Test names and listings show the case, not the bytes of its function object.
void PrintTo(const StoreKind& k, std::ostream* os) { *os << k.name; }

class KeyValueStoreContract : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    Log::setEcho(false);
    Log::clear();
    store_ = GetParam().open(dir_.path() / "data");
    ASSERT_NE(store_, nullptr);
  }
  TempDir dir_;
  std::unique_ptr<KeyValueStore> store_;
};

TEST_P(KeyValueStoreContract, SetGetHasDeleteAndListing) {
  KeyValueStore& s = *store_;
  EXPECT_EQ(s.getInt("missing", 42), 42);
  EXPECT_FALSE(s.hasKey("missing"));
  s.deleteKey("missing");  // not an error

  for (const auto& [key, value] : kAwkwardEntries) s.setInt(key, value);
  for (const auto& [key, value] : kAwkwardEntries) {
    EXPECT_TRUE(s.hasKey(key)) << key;
    EXPECT_EQ(s.getInt(key, 12345), value) << key;
  }
  EXPECT_FALSE(s.hasKey("nul")) << "a key must not be cut at an embedded NUL";
  EXPECT_EQ(s.all(), sortedByBytes(kAwkwardEntries));

  s.setInt("a-lower", 5);
  EXPECT_EQ(s.getInt("a-lower", 0), 5);
  s.deleteKey("a-lower");
  EXPECT_FALSE(s.hasKey("a-lower"));
  EXPECT_EQ(s.getInt("a-lower", -3), -3);
  EXPECT_EQ(s.all().size(), kAwkwardEntries.size() - 1);

  s.save();
  s.checkpoint();
  EXPECT_EQ(s.getInt("Z-upper", 0), INT_MIN);
  EXPECT_EQ(test::errorCount(), 0);
}

TEST_P(KeyValueStoreContract, BatchesRunTheirWritesAndNestInOne) {
  KeyValueStore& s = *store_;
  s.setInt("Gender", 1);
  s.batch([&] {
    s.setInt("Age", 3);
    s.batch([&] { s.setInt("Familie", 2); });
    s.deleteKey("Gender");
    EXPECT_EQ(s.getInt("Familie", 0), 2) << "a batch reads its own writes";
  });
  EXPECT_EQ(s.all(), (Entries{{"Age", 3}, {"Familie", 2}}));
  EXPECT_EQ(s.lastWriteError(), "");
  EXPECT_EQ(test::errorCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, KeyValueStoreContract,
                         ::testing::Values(StoreKind{"Sqlite", [](const fs::path& d) { return openStore(d); }},
                                           StoreKind{"Memory",
                                                     [](const fs::path&) -> std::unique_ptr<KeyValueStore> {
                                                       return std::make_unique<MemoryStore>();
                                                     }}),
                         [](const auto& test) { return std::string(test.param.name); });

class SqliteStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::setEcho(false);
    Log::clear();
  }
  fs::path dataDir() const { return dir_.path() / "nested" / "data"; }
  TempDir dir_;
};

TEST_F(SqliteStoreTest, CreatesTheDirectoryAndKeepsValuesAcrossReopen) {
  {
    auto store = openStore(dataDir());
    ASSERT_TRUE(store->persistent());
    EXPECT_EQ(store->description(), (dataDir() / "store.db").string());
    for (const auto& [key, value] : kAwkwardEntries) store->setInt(key, value);
    store->deleteKey("");
  }
  EXPECT_TRUE(fs::is_regular_file(dataDir() / "store.db"));
  auto reopened = openStore(dataDir());
  Entries expected = sortedByBytes(kAwkwardEntries);
  expected.erase(expected.begin());  // the empty key sorts first
  EXPECT_EQ(reopened->all(), expected);
  EXPECT_EQ(test::errorCount(), 0);
}

std::uintmax_t journalBytes(const fs::path& dataDir) {
  std::uintmax_t bytes = 0;
  for (int i = 0; i < 2; ++i) bytes += fs::file_size(SqliteStore::journalPath(dataDir / "store.db", i));
  return bytes;
}

TEST_F(SqliteStoreTest, JournalGrowsUntilCheckpointThenIsEmptied) {
  auto store = openStore(dataDir());
  EXPECT_EQ(journalBytes(dataDir()), 0u);
  for (int i = 0; i < 1500; ++i) store->setInt("score", i);
  // A record of one set is some twenty bytes.
  EXPECT_GT(journalBytes(dataDir()), 1500u * 16u);

  store->checkpoint();
  EXPECT_EQ(journalBytes(dataDir()), 0u);
  EXPECT_EQ(store->getInt("score", -1), 1499);
  store->setInt("after", 1);
  store.reset();
  EXPECT_EQ(journalBytes(dataDir()), 0u) << "a clean close leaves nothing to replay";
  EXPECT_EQ(openStore(dataDir())->all(), (Entries{{"after", 1}, {"score", 1499}}));
  EXPECT_EQ(test::errorCount(), 0);
}

// A long stream of sets with no checkpoint: the store's own thread applies the records
// and empties the journal left behind, so the two take turns and neither grows with the
// stream; the WAL is folded as it grows.
TEST_F(SqliteStoreTest, JournalsTakeTurnsAndStayBoundedOverALongStream) {
  auto store = openStore(dataDir());
  const fs::path db = dataDir() / "store.db";
  constexpr std::uintmax_t kSwitch = SqliteStore::kJournalSwitchBytes;
  std::uintmax_t largest = 0;
  bool used[2] = {false, false};
  std::map<std::string, int> last;
  // Eight journals' worth: some 400,000 sets.
  for (std::uintmax_t written = 0, i = 0; written < 8 * kSwitch; ++i) {
    const std::string key = "progress/item-" + std::to_string(i % 500);
    store->setInt(key, int(i));
    last[key] = int(i);
    written += key.size() + 17;
    if (i % 1000 != 0) continue;
    // Leaves the store's thread room on a loaded machine: the test is about the bound.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (int j = 0; j < 2; ++j) used[j] = used[j] || fs::file_size(SqliteStore::journalPath(db, j)) > 0;
    largest = std::max(largest, journalBytes(dataDir()));
  }
  EXPECT_TRUE(used[0] && used[1]) << "the journals did not take turns";
  EXPECT_LT(largest, 3 * kSwitch) << "the journals grew with the stream";
  EXPECT_LT(fs::file_size(dataDir() / "store.db-wal"), 8u << 20);
  const Entries expected(last.begin(), last.end());
  EXPECT_EQ(store->all(), expected);
  store.reset();
  EXPECT_EQ(openStore(dataDir())->all(), expected);
  EXPECT_EQ(test::errorCount(), 0);
}

// A child process sets keys and reports each set the moment it returns; the parent
// kills it with SIGKILL mid-stream. Every reported value must be there afterwards: early
// on, and deep into a stream that has filled one journal and gone on in the other.
TEST_F(SqliteStoreTest, KilledProcessLosesNoSetThatReturned) {
  for (const int killAfter : {301, 30001}) {
    SCOPED_TRACE("killed after " + std::to_string(killAfter) + " reports");
    const fs::path dir = dataDir() / std::to_string(killAfter);
    const testing::KilledChild child = testing::forkAndKill(killAfter, [&](testing::ChildReports& reports) {
      auto store = openStore(dir);
      if (!store->persistent()) ::_exit(2);
      for (std::int32_t i = 0;; ++i) {
        store->setInt("key" + std::to_string(i), i * 3 + 1);
        store->setInt("latest", i);
        reports.report(i);
      }
    });
    ASSERT_TRUE(child.killed) << "child ended early, status " << child.status;
    const std::int32_t acked = child.last;
    ASSERT_GE(acked, killAfter - 1);

    auto store = openStore(dir);
    ASSERT_TRUE(store->persistent());
    int lost = 0;
    for (std::int32_t i = 0; i <= acked; ++i) lost += store->getInt("key" + std::to_string(i), -1) != i * 3 + 1;
    EXPECT_EQ(lost, 0) << "of " << acked + 1 << " reported sets";
    EXPECT_GE(store->getInt("latest", -1), acked);
    EXPECT_EQ(test::errorCount(), 0);
  }
}

// Deletes count as much as sets; and bytes a crash left past the journals' last records
// (here garbage appended to both) are ignored at open, after which the store works on.
TEST_F(SqliteStoreTest, KilledProcessKeepsDeletesAndATornTailIsIgnored) {
  const testing::KilledChild child = testing::forkAndKill(2001, [&](testing::ChildReports& reports) {
    auto store = openStore(dataDir());
    if (!store->persistent()) ::_exit(2);
    for (std::int32_t i = 0;; ++i) {
      store->setInt("key" + std::to_string(i), i);
      if (i % 2 == 1) store->deleteKey("key" + std::to_string(i - 1));
      reports.report(i);
    }
  });
  ASSERT_TRUE(child.killed) << "child ended early, status " << child.status;
  const std::int32_t acked = child.last;
  const fs::path db = dataDir() / "store.db";
  for (int j = 0; j < 2; ++j) {
    std::ofstream out(SqliteStore::journalPath(db, j), std::ios::binary | std::ios::app);
    out << "\x17\x00\x00\x00 torn record of a crash";
  }
  // Whether the child's next round deleted key<acked> is unknown, so that one is not checked.
  auto expectedAt = [&](std::int32_t i) { return i % 2 == 0 && i + 1 <= acked ? -1 : i; };
  {
    auto store = openStore(dataDir());
    ASSERT_TRUE(store->persistent());
    int wrong = 0;
    for (std::int32_t i = 0; i < acked; ++i) wrong += store->getInt("key" + std::to_string(i), -1) != expectedAt(i);
    EXPECT_EQ(wrong, 0) << "of " << acked << " reported rounds";
    store->setInt("after", 1);
  }
  auto store = openStore(dataDir());
  EXPECT_EQ(store->getInt("after", 0), 1);
  EXPECT_EQ(store->getInt("key" + std::to_string(acked - 1), -1), expectedAt(acked - 1));
  EXPECT_EQ(test::errorCount(), 0);
}

// The store keeps its locks and WAL index in memory, which is only safe while no other
// process writes the file: a second one must be turned away, not let in.
TEST_F(SqliteStoreTest, ASecondProcessIsKeptOutWhileTheStoreIsOpen) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t owner = ::fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    ::close(ready[0]);
    auto store = openStore(dataDir());
    store->setInt("owner", 1);
    const char byte = store->persistent() ? 'y' : 'n';
    (void)!::write(ready[1], &byte, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  {
    auto intruder = openStore(dataDir());
    EXPECT_FALSE(intruder->persistent());
    EXPECT_EQ(test::logCount(LogLevel::Error, {"cannot open"}), 1);
  }
  ::kill(owner, SIGKILL);
  int status = 0;
  ::waitpid(owner, &status, 0);
  ASSERT_EQ(byte, 'y');

  auto store = openStore(dataDir());
  ASSERT_TRUE(store->persistent());
  EXPECT_EQ(store->all(), (Entries{{"owner", 1}}));
}

// A file-size limit stands in for a full disk: past it every write of a file fails.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { lift(); }
  void lift() {
    if (lifted_) return;
    lifted_ = true;
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  sighandler_t previous_ = nullptr;
  bool lifted_ = false;
};

TEST_F(SqliteStoreTest, FailedWritesStayReadableAreReportedOnceAndLandLater) {
  auto store = openStore(dataDir());
  store->setInt("LM_CurrentLevel", 4);
  store->setInt("Gender", 1);
  store->checkpoint();  // empty journals: the next write must grow one
  {
    FileSizeLimit full(16);  // less than a journal's header and first record
    for (int i = 0; i < 5; ++i) store->setInt("TotalCoinKey", 100 + i);
    store->deleteKey("Gender");
    store->batch([&] {
      store->setInt("Age", 2);
      store->setInt("Familie", 1);
    });
    store->save();
    EXPECT_NE(store->lastWriteError(), "");
    EXPECT_EQ(store->getInt("TotalCoinKey", -1), 104) << "the running game keeps the value";
    EXPECT_FALSE(store->hasKey("Gender"));
    EXPECT_EQ(store->all(), (Entries{{"Age", 2}, {"Familie", 1}, {"LM_CurrentLevel", 4}, {"TotalCoinKey", 104}}));
    EXPECT_EQ(test::errorCount(), 1) << "one report for the whole episode";
    full.lift();
    store->setInt("LM_CurrentLevel", 5);
  }
  EXPECT_EQ(store->lastWriteError(), "");
  EXPECT_EQ(test::logCount(LogLevel::Info, {"work again"}), 1);
  store.reset();
  EXPECT_EQ(openStore(dataDir())->all(),
            (Entries{{"Age", 2}, {"Familie", 1}, {"LM_CurrentLevel", 5}, {"TotalCoinKey", 104}}));
}

// The database refuses writes (its file is past the limit) while the journal still takes
// them: nothing acknowledged may be lost, even when the process is then killed.
TEST_F(SqliteStoreTest, WritesTheDatabaseRefusesStayInTheJournal) {
  auto key = [](int i) { return std::string(60, 'k') + std::to_string(i); };
  {
    auto store = openStore(dataDir());
    for (int i = 0; i < 3000; ++i) store->setInt(key(i), -1);
  }
  ASSERT_GT(fs::file_size(dataDir() / "store.db"), 128u * 1024u);
  // Every tenth key: about one per page of the database, whose WAL soon passes the
  // limit, while the journal of them (some 23 KiB) stays below it.
  constexpr int kEvery = 10;
  const testing::KilledChild child = testing::forkAndKill(1, [&](testing::ChildReports& reports) {
    auto store = openStore(dataDir());
    if (!store->persistent()) ::_exit(2);
    FileSizeLimit full(48 * 1024);
    for (int i = 0; i < 3000; i += kEvery) store->setInt(key(i), i);
    bool refused = false;
    for (int tries = 0; tries < 1000 && !refused; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      store->setInt("poll", tries);  // a write is what reports the store's thread's failures
      refused = test::logCount(LogLevel::Warning, {"applying"}) > 0;
    }
    reports.report(refused && store->lastWriteError().empty() ? 1 : 0);
  });
  ASSERT_TRUE(child.killed) << "child ended early, status " << child.status;
  ASSERT_EQ(child.last, 1) << "the database never refused, or the journal did";
  auto store = openStore(dataDir());
  int wrong = 0;
  for (int i = 0; i < 3000; ++i) wrong += store->getInt(key(i), 0) != (i % kEvery == 0 ? i : -1);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(test::errorCount(), 0);
}

// Three keys make one record: a kill between them must leave all three or none.
TEST_F(SqliteStoreTest, KilledProcessLeavesABatchWholeOrNotAtAll) {
  const testing::KilledChild child = testing::forkAndKill(301, [&](testing::ChildReports& reports) {
    auto store = openStore(dataDir());
    if (!store->persistent()) ::_exit(2);
    for (std::int32_t i = 1;; ++i) {
      store->batch([&] {
        store->setInt("Age", i);
        store->setInt("Gender", i);
        store->setInt("Familie", i);
      });
      reports.report(i);
    }
  });
  ASSERT_TRUE(child.killed) << "child ended early, status " << child.status;
  auto store = openStore(dataDir());
  const int age = store->getInt("Age", -1);
  EXPECT_GE(age, child.last);
  EXPECT_EQ(store->getInt("Gender", -1), age);
  EXPECT_EQ(store->getInt("Familie", -1), age);
}

// A batch larger than SQLite's page cache spills pages to the WAL before its commit and
// writes some of them again, so the commit rewrites frame headers in place. Once the
// batch has returned, a kill must find every one of those writes in the file.
TEST_F(SqliteStoreTest, KilledProcessKeepsABatchThatSpilledBeforeItsCommit) {
  constexpr int kKeys = 5000;
  auto key = [](int i) { return std::string(200, 'k') + std::to_string(i); };
  const testing::KilledChild child = testing::forkAndKill(1, [&](testing::ChildReports& reports) {
    auto store = openStore(dataDir());
    if (!store->persistent()) ::_exit(2);
    store->batch([&] {
      for (int i = 0; i < kKeys; ++i) store->setInt(key(i), i);
    });
    reports.report(kKeys);
  });
  ASSERT_TRUE(child.killed) << "child ended early, status " << child.status;
  ASSERT_EQ(child.last, kKeys);
  auto store = openStore(dataDir());
  int lost = 0;
  for (int i = 0; i < kKeys; ++i) lost += store->getInt(key(i), -1) != i;
  EXPECT_EQ(lost, 0) << "of " << kKeys;
  EXPECT_EQ(test::errorCount(), 0);
}

}  // namespace
}  // namespace lifespan
