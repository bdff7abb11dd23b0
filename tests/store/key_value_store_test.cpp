#include <unistd.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>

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

TEST_F(SqliteStoreTest, WalGrowsUntilCheckpointThenIsTruncated) {
  auto store = openStore(dataDir());
  const fs::path wal = dataDir() / "store.db-wal";
  // SQLite's default would fold the WAL back at 1000 pages on some unlucky frame.
  for (int i = 0; i < 1500; ++i) store->setInt("score", i);
  ASSERT_TRUE(fs::exists(wal));
  EXPECT_GT(fs::file_size(wal), 1200u * 4096u);

  store->checkpoint();
  EXPECT_EQ(fs::file_size(wal), 0u);
  EXPECT_EQ(store->getInt("score", -1), 1499);
  store.reset();
  EXPECT_EQ(openStore(dataDir())->getInt("score", -1), 1499);
}

// A child process sets keys and reports each set the moment it returns; the parent
// kills it with SIGKILL mid-stream. Every reported value must be there afterwards.
TEST_F(SqliteStoreTest, KilledProcessLosesNoSetThatReturned) {
  const testing::KilledChild child = testing::forkAndKill(301, [&](testing::ChildReports& reports) {
    auto store = openStore(dataDir());
    if (!store->persistent()) ::_exit(2);
    for (std::int32_t i = 0;; ++i) {
      store->setInt("key" + std::to_string(i), i * 3 + 1);
      store->setInt("latest", i);
      reports.report(i);
    }
  });
  ASSERT_TRUE(child.killed) << "child ended early, status " << child.status;
  const std::int32_t acked = child.last;
  ASSERT_GE(acked, 300);

  auto store = openStore(dataDir());
  ASSERT_TRUE(store->persistent());
  int lost = 0;
  for (std::int32_t i = 0; i <= acked; ++i) lost += store->getInt("key" + std::to_string(i), -1) != i * 3 + 1;
  EXPECT_EQ(lost, 0) << "of " << acked + 1 << " reported sets";
  EXPECT_GE(store->getInt("latest", -1), acked);
  EXPECT_EQ(test::errorCount(), 0);
}

}  // namespace
}  // namespace lifespan
