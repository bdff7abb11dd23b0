/*
 * Lays broken, foreign or unusable files in a temporary directory, opens a store over them and
 * checks what is left on disk, in the store and in the log. A database file that cannot serve as a
 * store is moved to a numbered backup and an empty, persistent store takes its place. A path where
 * no database file can be opened yields an in-memory store instead, with one warning. The cases
 * are named functions fed to parameterized tests; the corruption test records the bytes before
 * opening, because opening moves the files.
 */
#include <sqlite3.h>

#include <functional>

#include <gtest/gtest.h>

#include "platform/store/sqlite_store.h"
#include "store_test_support.h"

namespace lifespan {
namespace {

namespace fs = std::filesystem;
using test::logCount;
using test::readFile;
using test::TempDir;
using test::writeFile;

class StoreOpenTest : public ::testing::Test {
 protected:
  // Captured lines live in static state, so those of an earlier test would otherwise count towards
  // the exact totals checked with logCount.
  void SetUp() override {
    Log::setEcho(false);
    Log::clear();
  }
  fs::path dir() const { return dir_.path(); }
  fs::path db() const { return dir_.path() / "store.db"; }
  // A fixture member outlives the stores local to a test body, so they are closed before the
  // directory is deleted.
  TempDir dir_;
};

// The same seed gives the same bytes, so a failure repeats. Bits 16 to 23 of the state become the
// output: seed 7 steps to 3429651764 and yields 0x6c first, which already differs from the 'S'
// that opens a SQLite file.
std::string garbage(size_t size, unsigned seed) {
  std::string out(size, '\0');
  for (char& c : out) {
    seed = seed * 1103515245u + 12345u;
    c = char(seed >> 16);
  }
  return out;
}

// A real store file cut short: a valid header whose pages are partly gone.
void writeTruncatedStore(const fs::path& dataDir) {
  {
    // The inner scope closes the store before its file is read below.
    auto store = openStore(dataDir);
    for (int i = 0; i < 3000; ++i) store->setInt("progress/level-" + std::to_string(i), i);
  }
  const fs::path file = dataDir / "store.db";
  std::string bytes = readFile(file);
  // More than 32768 bytes must exist, so that the cut to 8192 surely loses pages. In a helper a
  // failed ASSERT only returns to the caller, which goes on.
  ASSERT_GT(bytes.size(), 8u * 4096u);
  writeFile(file, std::string_view(bytes).substr(0, 2 * 4096));
}

// The same, as a crash leaves it: recent writes still only in the WAL, which opening
// must not fold into the broken file.
void writeTruncatedStoreWithLiveWal(const fs::path& dataDir) {
  TempDir live;
  auto store = openStore(live.path());
  for (int i = 0; i < 3000; ++i) store->setInt("progress/level-" + std::to_string(i), i);
  store->checkpoint();
  // Keys 0, 7 and so on up to 343 already exist, so this overwrites: i = 49 sets level-343 to -49.
  for (int i = 0; i < 50; ++i) store->setInt("progress/level-" + std::to_string(i * 7), -i);
  std::string bytes = readFile(live.path() / "store.db");
  ASSERT_GT(bytes.size(), 8u * 4096u);
  writeFile(dataDir / "store.db", std::string_view(bytes).substr(0, 2 * 4096));
  // Read while the store is still open, since SQLite deletes the WAL when the last connection
  // closes.
  std::string wal = readFile(live.path() / "store.db-wal");
  ASSERT_FALSE(wal.empty());
  writeFile(dataDir / "store.db-wal", wal);
}

// A healthy SQLite file that some other program laid out.
void writeForeignDatabase(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

struct Corruption {
  // Ends up in the test's name, so it must be unique and made of letters, digits or underscores.
  const char* name;
  std::function<void(const fs::path& dataDir)> make;
};
// Test names and listings show the case, not the bytes of its function object.
void PrintTo(const Corruption& c, std::ostream* os) { *os << c.name; }

class CorruptStoreTest : public StoreOpenTest, public ::testing::WithParamInterface<Corruption> {};

// The second round runs in the same directory, where the first backup still lies, so the number
// must move on to 2.
TEST_P(CorruptStoreTest, IsMovedAsideIntactAndAFreshStoreStarts) {
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    Log::clear();
    for (const char* leftover : {"store.db", "store.db-wal", "store.db-shm"}) fs::remove(dir() / leftover);
    GetParam().make(dir());
    const std::string before = readFile(db());
    const bool hadWal = fs::exists(dir() / "store.db-wal");
    const std::string walBefore = readFile(dir() / "store.db-wal");
    ASSERT_FALSE(before.empty());

    auto store = openStore(dir());
    ASSERT_TRUE(store->persistent());
    EXPECT_TRUE(store->all().empty());
    // Storing the round number tells this round's value from the last one's, and from the default
    // 0.
    store->setInt("fresh", round);
    EXPECT_EQ(store->getInt("fresh", 0), round);
    store.reset();

    const fs::path backup = dir() / ("store.db.corrupt-" + std::to_string(round));
    EXPECT_TRUE(readFile(backup) == before) << "the backup differs from the corrupt file";
    // The WAL belongs to the broken file; left behind, it would be replayed into the new one.
    if (hadWal) {
      EXPECT_TRUE(readFile(fs::path(backup.string() + "-wal")) == walBefore) << "the WAL backup differs";
    }
    EXPECT_EQ(logCount(LogLevel::Error, {db().string(), backup.string(), "corrupt"}), 1);

    EXPECT_EQ(openStore(dir())->getInt("fresh", 0), round) << "the fresh store must persist";
    if (round == 2) {
      EXPECT_TRUE(fs::exists(dir() / "store.db.corrupt-1")) << "the first backup was overwritten";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CorruptStoreTest,
    ::testing::Values(
        Corruption{"Garbage", [](const fs::path& d) { writeFile(d / "store.db", garbage(5000, 7)); }},
        Corruption{"GarbageWithWal",
                   [](const fs::path& d) {
                     writeFile(d / "store.db", "not a database\n");
                     writeFile(d / "store.db-wal", garbage(3000, 99));
                   }},
        Corruption{"TruncatedStore", writeTruncatedStore},
        Corruption{"TruncatedStoreWithLiveWal", writeTruncatedStoreWithLiveWal},
        Corruption{"SameTableNamesOtherColumns",
                   [](const fs::path& d) {
                     // SQLite opens this file without complaint; only the columns show that it is
                     // not a store.
                     writeForeignDatabase(d / "store.db",
                                          "CREATE TABLE kv(name, colour); CREATE TABLE store_meta(x);"
                                          "INSERT INTO kv VALUES('a', 'b');");
                   }},
        Corruption{"OtherProgramsDatabase",
                   [](const fs::path& d) {
                     writeForeignDatabase(d / "store.db", "CREATE TABLE scores(n); INSERT INTO scores VALUES(1);");
                   }}),
    [](const auto& test) { return std::string(test.param.name); });

// Number 1 is taken by a backup and 2 by a lone WAL sidecar, so 3 is the first one free. Using 2
// would pair the new backup with a WAL that belongs to another file.
TEST_F(StoreOpenTest, BackupNumbersSkipNamesAlreadyTaken) {
  writeFile(dir() / "store.db.corrupt-1", "older backup");
  writeFile(dir() / "store.db.corrupt-2-wal", "older sidecar");
  writeFile(db(), "garbage");
  ASSERT_TRUE(openStore(dir())->persistent());
  EXPECT_EQ(readFile(dir() / "store.db.corrupt-1"), "older backup");
  EXPECT_EQ(readFile(dir() / "store.db.corrupt-2-wal"), "older sidecar");
  EXPECT_EQ(readFile(dir() / "store.db.corrupt-3"), "garbage");
}

struct Unavailable {
  const char* name;
  // Makes the situation under root and returns the data directory to open.
  std::function<fs::path(const fs::path& root)> make;
};
void PrintTo(const Unavailable& u, std::ostream* os) { *os << u.name; }

class UnavailableStoreTest : public StoreOpenTest, public ::testing::WithParamInterface<Unavailable> {};

// Tests run as root, where permission bits do not stop writes; a path beneath a
// regular file cannot be created by anyone.
TEST_P(UnavailableStoreTest, FallsBackToMemoryAndSaysSo) {
  const fs::path dataDir = GetParam().make(dir());
  auto store = openStore(dataDir);
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(store->persistent());
  EXPECT_EQ(store->description(), "in-memory (will not persist)");
  EXPECT_EQ(logCount(LogLevel::Error, {dataDir.string()}), 1);
  EXPECT_EQ(logCount(LogLevel::Warning, {"will not persist"}), 1);

  // The in-memory store must still accept these calls, with save and checkpoint leaving the value
  // in place.
  store->setInt("coins", 10);
  store->save();
  store->checkpoint();
  EXPECT_EQ(store->getInt("coins", 0), 10);
  EXPECT_EQ(logCount(LogLevel::Warning, {"will not persist"}), 1) << "warned once, at creation";
  EXPECT_FALSE(fs::exists(dir() / "store.db.corrupt-1")) << "an unusable store is not a corrupt one";
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnavailableStoreTest,
                         ::testing::Values(Unavailable{"DirectoryUnderAFile",
                                                       [](const fs::path& root) {
                                                         writeFile(root / "file", "x");
                                                         return root / "file" / "data";
                                                       }},
                                           Unavailable{"DataDirIsAFile",
                                                       [](const fs::path& root) {
                                                         writeFile(root / "file", "x");
                                                         return root / "file";
                                                       }},
                                           Unavailable{"StoreFileIsADirectory",
                                                       [](const fs::path& root) {
                                                         // The data directory itself is usable here; opening
                                                         // fails because store.db is a directory. With root
                                                         // as the data directory, a mistaken backup would
                                                         // appear just where the test looks for it.
                                                         fs::create_directories(root / "store.db");
                                                         return root;
                                                       }}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace lifespan
