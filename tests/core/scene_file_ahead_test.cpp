/*
 * Checks that reading a scene file ahead of its load never changes the outcome of the load. The
 * tests write files, call readSceneFileAhead, sometimes alter the file, and then compare what
 * loadSceneFromFile builds or reports.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/runtime_test.h"

namespace lifespan {
namespace {

class SceneFileAheadTest : public testing::RuntimeTest {
 protected:
  std::filesystem::path write(const std::string& name, const std::string& text) {
    std::filesystem::path file = dataDir / name;
    // Truncating lets a second call replace an earlier file of the same name.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    return file;
  }
};

TEST_F(SceneFileAheadTest, ALoadTakesTheFileReadAheadUnlessItChanged) {
  std::filesystem::path file = write("ahead.json", R"({"objects": [{"name": "First"}]})");
  readSceneFileAhead(rt, file);
  SceneLoadResult r = loadSceneFromFile(rt, file);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_NE(rt.find("First"), nullptr);

  // Changed after it was read ahead: the load reads it again.
  std::filesystem::path other = write("other.json", R"({"objects": [{"name": "Old"}]})");
  readSceneFileAhead(rt, other);
  // The new text differs in length as well as content, so the two versions can be told apart even
  // if both writes get the same file time.
  write("other.json", R"({"objects": [{"name": "Newer"}, {"name": "More"}]})");
  r = loadSceneFromFile(rt, other);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_NE(rt.find("Newer"), nullptr);
  EXPECT_EQ(rt.find("Old"), nullptr);
}

TEST_F(SceneFileAheadTest, AFileThatFailsAheadIsReportedByTheLoad) {
  std::filesystem::path missing = dataDir / "missing.json";
  // Reading ahead returns nothing to check here; the failure surfaces from the load, prefixed with
  // the path.
  readSceneFileAhead(rt, missing);
  SceneLoadResult r = loadSceneFromFile(rt, missing);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, missing.string() + ": cannot open the scene file");

  std::filesystem::path broken = write("broken.json", R"({"objects": [{"name": "A", "tag": 3}]})");
  readSceneFileAhead(rt, broken);
  r = loadSceneFromFile(rt, broken);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, broken.string() + ": object 'A': \"tag\" must be a string");
}

}  // namespace
}  // namespace lifespan
