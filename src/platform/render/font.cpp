/*
 * Turns a TrueType file into glyph atlases, one per pixel size, and decodes and measures the text
 * drawn with them. load() fills data_, bakeAhead() may then start threads that bake from it, and
 * atlas() takes their results or bakes on the spot. The baking threads read data_ and hand atlases
 * over through promises; the lists themselves are touched only by the calling thread. Replacing
 * data_ therefore has to wait for those threads.
 */
#include "platform/render/font.h"

#include <stb_truetype.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace lifespan {

namespace fs = std::filesystem;

// The environment variable's path is tried first, and a path that can't be examined counts as
// missing. `searched` is written only when nothing was found, with the paths tried separated by
// commas.
fs::path findDefaultFont(std::string* searched) {
  std::vector<fs::path> candidates;
  if (const char* env = std::getenv("LIFESPAN_FONT"); env && *env) candidates.emplace_back(env);
  for (const char* dir : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/TTF", "/usr/share/fonts/dejavu",
                          "/usr/local/share/fonts", "/usr/share/fonts/truetype"})
    candidates.push_back(fs::path(dir) / "DejaVuSans.ttf");
  std::string list;
  for (const fs::path& p : candidates) {
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return p;
    list += (list.empty() ? "" : ", ") + p.string();
  }
  if (searched) *searched = list;
  return {};
}

// The new file is checked before anything is replaced, so a failed load leaves the previous font
// and its atlases in use.
bool Font::load(const fs::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read the font " + file.string();
    return false;
  }
  // One read of the whole file: the font is read while the player waits for the first frame.
  in.seekg(0, std::ios::end);
  // A failed tellg gives -1, which becomes an empty buffer and so the "not a TrueType font" error
  // below.
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  std::vector<uint8_t> data(size > 0 ? size_t(size) : 0);
  if (!data.empty() && !in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()))) data.clear();
  stbtt_fontinfo info;
  if (data.empty() || stbtt_GetNumberOfFonts(data.data()) < 1 ||
      !stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0))) {
    error = file.string() + " is not a TrueType font";
    return false;
  }
  joinBakers();  // they read the old file
  ahead_.clear();
  data_ = std::move(data);
  atlases_.clear();
  return true;
}

const FontAtlas::Glyph* FontAtlas::glyph(uint32_t cp) const {
  // 'A' (65) is glyph 33. A tab borrows the space at index 0, and whatever lies outside the baked
  // range, U+FFFD included, shows as '?'.
  if (cp >= Font::kFirst && cp < Font::kFirst + Font::kCount) return &glyphs[cp - Font::kFirst];
  if (cp == '\t') return &glyphs[0];
  return &glyphs['?' - Font::kFirst];
}

FontAtlas* Font::atlas(int pixelSize, uint64_t frame, bool& fresh, std::vector<uint32_t>& evicted) {
  fresh = false;
  if (data_.empty()) return nullptr;
  pixelSize = std::clamp(pixelSize, 4, kMaxPixelSize);
  for (auto it = atlases_.begin(); it != atlases_.end(); ++it)
    if ((*it)->pixelSize == pixelSize) {
      (*it)->lastUse = frame;
      // Most recently used first, so eviction takes from the back.
      if (it != atlases_.begin()) atlases_.splice(atlases_.begin(), atlases_, it);
      return atlases_.front().get();
    }

  std::unique_ptr<FontAtlas> a;
  for (auto it = ahead_.begin(); it != ahead_.end(); ++it)
    if (it->first == pixelSize) {
      // Waits if a thread is still baking this size. A future gives its value once, so the entry
      // is erased; a null result falls through to baking here.
      a = it->second.get();
      ahead_.erase(it);
      break;
    }
  if (!a) a = bake(data_, pixelSize);
  if (!a) return nullptr;
  a->lastUse = frame;
  fresh = true;
  atlases_.push_front(std::move(a));
  // The new atlas is already at the front, so it can't be the one dropped: a thirteenth size
  // pushes out the least recently used. Pointers returned earlier for a dropped atlas are dead
  // from here on.
  while (atlases_.size() > kMaxAtlases) {
    evicted.push_back(atlases_.back()->texture);
    atlases_.pop_back();
  }
  return atlases_.front().get();
}

void Font::bakeAhead(std::span<const int> pixelSizes) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  (void)pixelSizes;  // no threads: atlas() bakes each size when it is first asked for
#else
  if (data_.empty()) return;
  std::vector<int> sizes;
  for (int size : pixelSizes) {
    // Clamped as in atlas(), so the later lookup matches; requests for 2 and 4 both become 4 and
    // are baked once.
    size = std::clamp(size, 4, kMaxPixelSize);
    auto baked = [size](const auto& a) { return a->pixelSize == size; };
    auto underWay = [size](const auto& p) { return p.first == size; };
    if (std::any_of(atlases_.begin(), atlases_.end(), baked) || std::any_of(ahead_.begin(), ahead_.end(), underWay) ||
        std::find(sizes.begin(), sizes.end(), size) != sizes.end())
      continue;
    sizes.push_back(size);
  }
  if (sizes.empty()) return;
  struct Work {
    std::vector<int> sizes;
    std::vector<std::promise<std::unique_ptr<FontAtlas>>> atlases;
    std::atomic<size_t> next{0};
  };
  // Shared by the threads, so it lives until the last of them is done, even after this call
  // returns.
  auto work = std::make_shared<Work>();
  work->sizes = std::move(sizes);
  work->atlases.resize(work->sizes.size());
  auto baker = [this, work] {
    // fetch_add gives each index to one thread, so no promise is set twice.
    for (size_t i; (i = work->next.fetch_add(1)) < work->sizes.size();)
      work->atlases[i].set_value(bake(data_, work->sizes[i]));
  };
  // Drops threads that have finished. Destroying the future of a running std::async task would
  // block until it ends, so those stay.
  std::erase_if(bakers_, [](const auto& b) { return b.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  size_t started = 0;
  for (int t = 0; t < kBakingThreads; ++t) {
    try {
      bakers_.push_back(std::async(std::launch::async, baker));
      ++started;
    } catch (const std::system_error&) {
      break;  // one thread bakes them all, or atlas() does when none could be had
    }
  }
  // Without a thread no promise would be fulfilled, so nothing may be entered in ahead_ for
  // atlas() to wait on.
  if (started == 0) return;
  for (size_t i = 0; i < work->sizes.size(); ++i) ahead_.emplace_back(work->sizes[i], work->atlases[i].get_future());
#endif
}

void Font::joinBakers() {
  for (auto& b : bakers_) b.wait();
  bakers_.clear();
}

// Works only on its arguments and locals, which lets several threads bake from the same font data
// at once.
std::unique_ptr<FontAtlas> Font::bake(const std::vector<uint8_t>& font, int pixelSize) {
  auto a = std::make_unique<FontAtlas>();
  a->pixelSize = pixelSize;
  stbtt_fontinfo info;
  stbtt_InitFont(&info, font.data(), stbtt_GetFontOffsetForIndex(font.data(), 0));
  // Scales by the em square, as STBTT_POINT_SIZE does below, so the line metrics and the glyphs
  // agree.
  float scale = stbtt_ScaleForMappingEmToPixels(&info, float(pixelSize));
  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
  a->ascent = float(asc) * scale;
  a->descent = float(desc) * scale;
  a->lineGap = float(gap) * scale;

  // Enough room for every glyph, doubled until packing succeeds.
  int side = 128;
  while (side * side < int(kCount) * pixelSize * pixelSize * 3 / 4) side *= 2;
  std::vector<stbtt_packedchar> packed(kCount);
  // At 32 pixels the estimate is 172032 texels, so the first try is 512 by 512. At 256 pixels it
  // starts at 4096, where the loop ends after one try whether or not everything fitted.
  for (;; side *= 2) {
    a->width = a->height = side;
    a->pixels.assign(size_t(side) * size_t(side), 0);
    stbtt_pack_context pc;
    // One texel of padding keeps neighbouring glyphs from bleeding into each other when the atlas
    // is filtered.
    if (!stbtt_PackBegin(&pc, a->pixels.data(), side, side, side, 1, nullptr)) return nullptr;
    stbtt_PackSetOversampling(&pc, 1, 1);
    int ok = stbtt_PackFontRange(&pc, font.data(), 0, STBTT_POINT_SIZE(float(pixelSize)), int(kFirst), int(kCount),
                                 packed.data());
    stbtt_PackEnd(&pc);
    if (ok || side >= 4096) break;
  }
  a->glyphs.resize(kCount);
  for (uint32_t i = 0; i < kCount; ++i) {
    const stbtt_packedchar& p = packed[i];
    a->glyphs[i] = {float(p.x0), float(p.y0), float(p.x1), float(p.y1), p.xoff, p.yoff, p.xoff2, p.yoff2, p.xadvance};
  }
  return a;
}

float Font::measure(const FontAtlas& a, std::string_view s) {
  float w = 0;
  // nextCodepoint moves i on by at least one byte even for bad input, so the loop ends. Advances
  // are simply added, without kerning.
  for (size_t i = 0; i < s.size();) w += a.glyph(nextCodepoint(s, i))->advance;
  return w;
}

// `i` must be below s.size(), as the first byte is read unchecked.
uint32_t nextCodepoint(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return uint32_t(uint8_t(s[k])); };
  uint32_t c = byte(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  // The lead byte tells how many bytes follow; -1 marks a stray continuation byte or one from 0xF8
  // up.
  int extra = c >= 0xF8 ? -1 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0 || i + size_t(extra) >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  // Keeps the lead byte's payload bits: for C3 A9 the mask is 0x1F, leaving 3, and the loop makes
  // 3 * 64 + 41 = 233, U+00E9.
  uint32_t cp = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    uint32_t b = byte(i + size_t(k));
    if ((b & 0xC0) != 0x80) {
      // Skips only the lead byte, so a good character after a broken sequence survives: C3 41
      // gives U+FFFD, then 'A'.
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += size_t(extra) + 1;
  return cp;
}

}  // namespace lifespan
