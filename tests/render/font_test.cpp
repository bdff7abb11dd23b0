// The font baker: reading a font file, and atlases baked ahead on threads.
#include "platform/render/font.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace lifespan {
namespace {

namespace fs = std::filesystem;

void expectSameAtlas(const FontAtlas& a, const FontAtlas& b) {
  EXPECT_EQ(a.pixelSize, b.pixelSize);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.pixels, b.pixels);
  ASSERT_EQ(a.glyphs.size(), b.glyphs.size());
  for (size_t i = 0; i < a.glyphs.size(); ++i) {
    EXPECT_EQ(a.glyphs[i].x0, b.glyphs[i].x0) << i;
    EXPECT_EQ(a.glyphs[i].yoff, b.glyphs[i].yoff) << i;
    EXPECT_EQ(a.glyphs[i].advance, b.glyphs[i].advance) << i;
  }
}

TEST(FontTest, AFileThatIsNoFontIsRefusedWithTheReason) {
  const fs::path dir = fs::temp_directory_path() / ("lifespan-font-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::create_directories(dir);
  std::ofstream(dir / "empty.ttf").flush();
  std::ofstream(dir / "text.ttf") << "not a font at all, only some words";
  struct Case {
    const char* file;
    const char* says;
  };
  for (const Case& c : {Case{"empty.ttf", "is not a TrueType font"}, Case{"text.ttf", "is not a TrueType font"},
                        Case{"missing.ttf", "cannot read the font"}}) {
    Font f;
    std::string error;
    EXPECT_FALSE(f.load(dir / c.file, error)) << c.file;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.file << ": " << error;
    EXPECT_FALSE(f.loaded());
  }
  fs::remove_all(dir);
}

// What a bake ahead hands over is what baking on the spot gives, taken once; sizes are
// clamped as when asked for; a new file waits for the bakes that read the old one.
TEST(FontTest, AnAtlasBakedAheadIsTheOneBakedWhenAsked) {
  const fs::path file = findDefaultFont();
  if (file.empty()) GTEST_SKIP() << "no font installed";
  Font ahead, onTheSpot;
  std::string error;
  ASSERT_TRUE(ahead.load(file, error)) << error;
  ASSERT_TRUE(onTheSpot.load(file, error)) << error;
  const std::vector<int> sizes = {16, 60, 2, 16};
  ahead.bakeAhead(sizes);
  std::vector<uint32_t> evicted;
  for (int size : {60, 16, 2, 300}) {
    bool fresh = false, freshToo = false;
    FontAtlas* a = ahead.atlas(size, 1, fresh, evicted);
    FontAtlas* b = onTheSpot.atlas(size, 1, freshToo, evicted);
    ASSERT_TRUE(a && b) << size;
    EXPECT_TRUE(fresh) << size;  // the caller uploads it once
    expectSameAtlas(*a, *b);
    EXPECT_EQ(ahead.atlas(size, 2, fresh, evicted), a);
    EXPECT_FALSE(fresh);
  }

  const std::vector<int> more = {24, 32};
  ahead.bakeAhead(more);
  ASSERT_TRUE(ahead.load(file, error)) << error;
  bool fresh = false;
  FontAtlas* a = ahead.atlas(24, 3, fresh, evicted);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(fresh);
  EXPECT_TRUE(evicted.empty());
}

}  // namespace
}  // namespace lifespan
