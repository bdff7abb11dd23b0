/*
 * Exercises DirectoryTextFiles on a real temporary directory: round trips of text, names it must
 * refuse, and writes that the file system turns down. Outcomes are checked by return value, by
 * listing the directory for stray files and by counting logged errors. The log is static state, so
 * it is cleared before the steps whose errors are counted.
 */
#include "platform/store/text_files.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "store_test_support.h"

namespace lifespan {
namespace {

namespace fs = std::filesystem;
using test::logCount;
using test::TempDir;

class TextFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::setEcho(false);
    Log::clear();
  }
  // Sorted because directory order is unspecified; a directory that cannot be opened gives an
  // empty list.
  std::vector<std::string> entries(const fs::path& dir) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  TempDir dir_;
};

TEST_F(TextFilesTest, WriteReadReplaceRemove) {
  DirectoryTextFiles files(dir_.path() / "settings");  // created by the first write
  EXPECT_FALSE(files.exists("prefs.json"));
  EXPECT_EQ(files.readAll("prefs.json"), std::nullopt);

  // The explicit length 11 keeps the bytes from the embedded null onwards.
  const std::string binary("line\n\0\xff end", 11);
  // Shorter text follows longer, 13 bytes, then 11, then 0, so leftovers of an old version would
  // show. Empty text must read back as an empty string, not as nullopt.
  for (const std::string& text : {std::string("{\"volume\":80}"), binary, std::string(), std::string(200000, 'x')}) {
    ASSERT_TRUE(files.writeAtomic("prefs.json", text));
    EXPECT_TRUE(files.exists("prefs.json"));
    EXPECT_EQ(files.readAll("prefs.json"), text);
  }
  EXPECT_EQ(entries(files.root()), std::vector<std::string>{"prefs.json"}) << "no temporary may be left behind";

  EXPECT_TRUE(files.remove("prefs.json"));
  EXPECT_FALSE(files.exists("prefs.json"));
  EXPECT_FALSE(files.remove("prefs.json"));
  EXPECT_EQ(test::errorCount(), 0) << "a missing file is not an error";
}

TEST_F(TextFilesTest, RefusesNamesThatAreNotPlainFileNames) {
  test::writeFile(dir_.path() / "outside", "keep");
  fs::create_directories(dir_.path() / "root" / "sub");
  DirectoryTextFiles files(dir_.path() / "root");
  // The last name needs its length too: as a C string it would shrink to "prefs" and look valid.
  const std::string names[] = {"", ".", "..", "../outside", "sub/x", "/etc/passwd", "..\\outside", "a\\b",
                               std::string("prefs\0.json", 11)};
  for (const std::string& name : names) {
    SCOPED_TRACE(testing::PrintToString(name));
    EXPECT_FALSE(TextFiles::validName(name));
    Log::clear();
    EXPECT_FALSE(files.writeAtomic(name, "evil"));
    EXPECT_FALSE(files.exists(name));
    EXPECT_EQ(files.readAll(name), std::nullopt);
    EXPECT_FALSE(files.remove(name));
    // Write, exists, read and remove log one error each; validName ran before the clear.
    EXPECT_EQ(logCount(LogLevel::Error, {"not a plain file name"}), 4);
  }
  EXPECT_EQ(test::readFile(dir_.path() / "outside"), "keep");
  EXPECT_EQ(entries(files.root()), std::vector<std::string>{"sub"});
  EXPECT_EQ(entries(files.root() / "sub"), std::vector<std::string>{});
  for (const char* ok : {"...", ".hidden", "name with spaces", "\xc3\xa9.txt"}) EXPECT_TRUE(TextFiles::validName(ok));
}

TEST_F(TextFilesTest, FailuresAreLoggedWithThePathAndLeaveTheOldFile) {
  test::writeFile(dir_.path() / "file", "x");
  DirectoryTextFiles underFile(dir_.path() / "file" / "dir");
  EXPECT_FALSE(underFile.writeAtomic("a.txt", "text"));
  EXPECT_EQ(logCount(LogLevel::Error, {(dir_.path() / "file" / "dir").string()}), 1);

  // A directory in the target's place: the rename fails and the directory stays.
  DirectoryTextFiles files(dir_.path());
  // The inner directory makes "taken" non-empty, so its survival shows that nothing was cleared
  // away for the rename.
  fs::create_directories(dir_.path() / "taken" / "inner");
  Log::clear();
  EXPECT_FALSE(files.writeAtomic("taken", "text"));
  EXPECT_EQ(logCount(LogLevel::Error, {(dir_.path() / "taken").string(), std::strerror(EISDIR)}), 1);
  EXPECT_TRUE(fs::is_directory(dir_.path() / "taken" / "inner"));
  EXPECT_EQ(files.readAll("taken"), std::nullopt);
  EXPECT_FALSE(files.exists("taken"));
  // The failed write must not leave a temporary beside the target either.
  EXPECT_EQ(entries(dir_.path()), (std::vector<std::string>{"file", "taken"}));
}

}  // namespace
}  // namespace lifespan
