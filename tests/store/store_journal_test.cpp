// Journals as a crash leaves them, written here byte by byte: what opening replays into
// the store, and what it must ignore.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/store/set_journal.h"
#include "platform/store/sqlite_store.h"
#include "store_test_support.h"

namespace lifespan {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;
using Entries = std::vector<std::pair<std::string, int>>;
using Record = std::vector<journal::Write>;

std::string journalOf(std::uint64_t generation, std::initializer_list<Record> records) {
  std::string out;
  journal::appendHeader(out, generation);
  for (const Record& r : records) journal::appendRecord(out, r.data(), r.size());
  return out;
}

std::string recordOf(const Record& r) {
  std::string out;
  journal::appendRecord(out, r.data(), r.size());
  return out;
}

class StoreJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::setEcho(false);
    Log::clear();
  }
  fs::path db() const { return dir_.path() / "store.db"; }
  fs::path journal(int index) const { return SqliteStore::journalPath(db(), index); }
  // A store closed cleanly holding held=5. Its one session wrote generation 1, which the
  // database now holds.
  void makeStore() {
    for (int i = 0; i < 2; ++i) fs::remove(journal(i));
    fs::remove(db());
    openStore(dir_.path())->setInt("held", 5);
    ASSERT_TRUE(readFile(journal(0)).empty() && readFile(journal(1)).empty());
  }
  // Opens the store over the journals as they are: the values it sees, which must also
  // be what a second open sees once the replayed journals are gone.
  Entries openAndReopen() {
    Entries first = openStore(dir_.path())->all();
    EXPECT_TRUE(readFile(journal(0)).empty() && readFile(journal(1)).empty()) << "replayed journals are emptied";
    EXPECT_EQ(openStore(dir_.path())->all(), first) << "the replay did not reach the database";
    return first;
  }
  TempDir dir_;
};

struct Crash {
  const char* name;
  std::string journal0;
  std::string journal1;
  Entries expected;
};
void PrintTo(const Crash& c, std::ostream* os) { *os << c.name; }

class StoreJournalReplayTest : public StoreJournalTest, public ::testing::WithParamInterface<Crash> {};

TEST_P(StoreJournalReplayTest, OpenReplaysWhatIsWholeAndNew) {
  makeStore();
  writeFile(journal(0), GetParam().journal0);
  writeFile(journal(1), GetParam().journal1);
  EXPECT_EQ(openAndReopen(), GetParam().expected);
  EXPECT_EQ(test::errorCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Crashes, StoreJournalReplayTest,
    ::testing::Values(
        // By generation, not by file: the newer journal's writes win.
        Crash{"OlderJournalFirst",
              journalOf(3, {{{"x", 1}}, {{"y", 1}}}),
              journalOf(2, {{{"x", 2}}, {{"z", 2}}, {{"held", std::nullopt}}}),
              {{"x", 1}, {"y", 1}, {"z", 2}}},
        Crash{"GarbageAfterTheLastRecord", journalOf(2, {{{"a", 1}}}) + "\x09\0\0\0garbage of a torn write", "",
              {{"a", 1}, {"held", 5}}},
        Crash{"ZerosAfterTheLastRecord", journalOf(2, {{{"a", 1}}}) + std::string(4096, '\0'), "",
              {{"a", 1}, {"held", 5}}},
        // What follows a damaged record is not trusted either.
        Crash{"ADamagedRecordEndsTheJournal",
              [] {
                std::string j = journalOf(2, {{{"a", 1}}, {{"b", 2}}, {{"c", 3}}});
                j[journal::kHeaderBytes + recordOf({{"a", 1}}).size() + 9] ^= 0x20;
                return j;
              }(),
              "", {{"a", 1}, {"held", 5}}},
        // Emptied once the database held it, but the emptying did not reach the disk: its
        // stale writes must not go over newer ones.
        Crash{"AJournalTheDatabaseHolds", journalOf(1, {{{"held", 1}}, {{"gone", 1}}}), "", {{"held", 5}}},
        Crash{"AFileThatIsNoJournal", "", "not a journal at all", {{"held", 5}}}),
    [](const auto& test) { return std::string(test.param.name); });

// A batch is one record: cut off anywhere, none of it lands; whole, all of it does.
TEST_F(StoreJournalTest, ABatchCutOffAnywhereLandsAsNoneOfIt) {
  const std::string before = journalOf(2, {{{"a", 1}}});
  const std::string batch = recordOf({{"b", 2}, {"held", std::nullopt}, {"c", 3}});
  for (size_t cut = 0; cut <= batch.size(); ++cut) {
    SCOPED_TRACE("first " + std::to_string(cut) + " bytes of the batch");
    makeStore();
    writeFile(journal(1), before + batch.substr(0, cut));
    const Entries expected = cut == batch.size() ? Entries{{"a", 1}, {"b", 2}, {"c", 3}} : Entries{{"a", 1}, {"held", 5}};
    EXPECT_EQ(openAndReopen(), expected);
  }
}

// The database holds the generation replayed, so writes after a replay must go to a
// newer one, or the next replay would skip them.
TEST_F(StoreJournalTest, WritesAfterAReplayGoToANewerGeneration) {
  makeStore();
  writeFile(journal(0), journalOf(7, {{{"x", 7}}}));
  auto store = openStore(dir_.path());
  EXPECT_EQ(store->getInt("x", 0), 7);
  store->setInt("x", 8);
  const std::uint64_t live =
      std::max(journal::readHeader(readFile(journal(0))), journal::readHeader(readFile(journal(1))));
  EXPECT_GT(live, 7u);
}

}  // namespace
}  // namespace lifespan
