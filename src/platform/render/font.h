#pragma once
// Text drawn with a TrueType font through stb_truetype: glyphs are baked into an atlas
// per pixel size, so text at its resting size maps texel to pixel and stays crisp.
// Sizes that animate reuse the resting size's atlas, scaled.
#include <cstdint>
#include <filesystem>
#include <future>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace lifespan {

// The DejaVu Sans file, looked for in $LIFESPAN_FONT, then where distributions install
// fonts-dejavu-core; empty when none exists.
std::filesystem::path findDefaultFont(std::string* searched = nullptr);

// One baked size: an 8-bit coverage atlas and the placement of each glyph.
struct FontAtlas {
  int pixelSize = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  float ascent = 0, descent = 0, lineGap = 0;  // pixels; descent is negative
  struct Glyph {
    float x0, y0, x1, y1;      // texel rectangle
    float xoff, yoff, xoff2, yoff2;  // quad relative to the pen, y down
    float advance;
  };
  std::vector<Glyph> glyphs;  // by codepoint - kFirst, then the extra ones
  uint32_t texture = 0;       // GL name, owned by the renderer
  uint64_t lastUse = 0;

  const Glyph* glyph(uint32_t codepoint) const;
  float lineHeight() const { return ascent - descent + lineGap; }
};

class Font {
 public:
  static constexpr uint32_t kFirst = 32;
  static constexpr uint32_t kCount = 224;  // Basic Latin and Latin-1, to U+00FF
  static constexpr int kMaxPixelSize = 256;

  // Reads the font file; false with a reason when it is missing or not a font.
  [[nodiscard]] bool load(const std::filesystem::path& file, std::string& error);
  bool loaded() const { return !data_.empty(); }

  // The atlas of that size (clamped to 4..kMaxPixelSize), baked on first use. `fresh`
  // tells the caller it must upload the pixels. Atlases not used for a while are
  // dropped beyond kMaxAtlases; `evicted` receives their GL names.
  FontAtlas* atlas(int pixelSize, uint64_t frame, bool& fresh, std::vector<uint32_t>& evicted);
  // Starts baking these sizes (those not baked or under way) on a couple of threads
  // that take them in the order given, for atlas() to take when it first asks for
  // them. Baking is most of what the first frame's screens cost, so it overlaps with
  // drawing the scene. Two threads finish the first frame's sizes sooner than a thread
  // for each: a dozen at once fault in their atlases' memory together and hold up
  // the game's thread on the process's memory map.
  void bakeAhead(std::span<const int> pixelSizes);
  static constexpr int kBakingThreads = 2;
  static constexpr size_t kMaxAtlases = 12;

  // Width in pixels of a run of UTF-8 text at the atlas's size.
  static float measure(const FontAtlas& a, std::string_view utf8);

 private:
  using Bakes = std::vector<std::pair<int, std::future<std::unique_ptr<FontAtlas>>>>;
  static std::unique_ptr<FontAtlas> bake(const std::vector<uint8_t>& font, int pixelSize);
  // Waits for the baking threads; what they baked stays in ahead_ to be taken.
  void joinBakers();

  std::vector<uint8_t> data_;
  std::list<std::unique_ptr<FontAtlas>> atlases_;
  // Each size under way, and the threads baking them, which read data_: declared
  // after it, so they end before it goes.
  Bakes ahead_;
  std::vector<std::future<void>> bakers_;
};

// Decodes the next UTF-8 codepoint of `s` from `i`, advancing i; U+FFFD for bad bytes.
uint32_t nextCodepoint(std::string_view s, size_t& i);

}  // namespace lifespan
