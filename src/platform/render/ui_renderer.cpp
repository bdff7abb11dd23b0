#include "platform/render/ui_renderer.h"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/input/input.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace lifespan {

namespace {
Vec4 vec(const Color& c) { return {c.r, c.g, c.b, c.a}; }
// Plain rectangles sample nothing.
constexpr Vec2 kNoUv{0, 0};
}  // namespace

bool UiRenderer::init(GlslTarget target, std::string& error, const ProgramCache* cache) {
  es_ = target == GlslTarget::Es300;
  copiesFills_ = glIsSoftwareRasteriser();
  program_ = compileProgram(target, "ui", shaders::kUiVertex, shaders::kUiFragment, error, cache);
  if (!program_) return false;
  screenLoc_ = glGetUniformLocation(program_, "uScreen");
  textureLoc_ = glGetUniformLocation(program_, "uTexture");
  rgbaLoc_ = glGetUniformLocation(program_, "uRgba");
  plainProgram_ = compileProgram(target, "ui plain", std::string("#define PLAIN 1\n") + shaders::kUiVertex, shaders::kUiPlainFragment, error, cache);
  if (!plainProgram_) return false;
  plainScreenLoc_ = glGetUniformLocation(plainProgram_, "uScreen");
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, color)));
  glBindVertexArray(0);

  // Logged here, by the thread that starts the renderer, which holds its log lines.
  if (std::string why = fontLoading_.valid() ? fontLoading_.get() : loadFont(); !why.empty())
    Log::error(why + "; text is not drawn");
  fontReady_ = font_.loaded();

  Registry& reg = Registry::instance();
  rectInfo_ = reg.find(typeid(RectTransform));
  imageInfo_ = reg.find(typeid(Image));
  textInfo_ = reg.find(typeid(Text));
  buttonInfo_ = reg.find(typeid(Button));
  groupInfo_ = reg.find(typeid(CanvasGroup));
  vertices_.reserve(6 * 1024);
  runs_.reserve(64);
  lines_.reserve(16);
  return true;
}

void UiRenderer::startLoadingFont() {
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
  try {
    fontLoading_ = std::async(std::launch::async, [this] { return loadFont(); });
  } catch (const std::system_error&) {
    // No thread to be had: init() reads it.
  }
#endif
}

std::string UiRenderer::loadFont() {
  std::string searched;
  std::filesystem::path file = findDefaultFont(&searched);
  if (file.empty())
    return "The font DejaVuSans.ttf was not found (install fonts-dejavu-core, or set LIFESPAN_FONT); looked in " +
           searched;
  std::string error;
  return font_.load(file, error) ? std::string() : error;
}

UiRenderer::~UiRenderer() {
  for (auto& [name, sp] : sprites_)
    if (sp.texture) glDeleteTextures(1, &sp.texture);
  glDeleteProgram(program_);
  glDeleteProgram(plainProgram_);
  glDeleteVertexArrays(1, &vao_);
  glDeleteBuffers(1, &vbo_);
  for (Solid& s : solids_) {
    glDeleteFramebuffers(1, &s.fbo);
    glDeleteTextures(1, &s.texture);
  }
}

FontAtlas* UiRenderer::atlasFor(int pixelSize) {
  if (!fontReady_) return nullptr;
  bool fresh = false;
  evicted_.clear();
  FontAtlas* a = font_.atlas(pixelSize, frame_, fresh, evicted_);
  for (uint32_t t : evicted_) {
    GLuint name = t;
    glDeleteTextures(1, &name);
  }
  if (a && fresh) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, a->width, a->height, 0, GL_RED, GL_UNSIGNED_BYTE, a->pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    a->texture = tex;
    // The GPU has the pixels now.
    a->pixels.clear();
    a->pixels.shrink_to_fit();
  }
  return a;
}

const UiRenderer::Sprite& UiRenderer::sprite(const std::string& name) {
  if (auto it = sprites_.find(name); it != sprites_.end()) return it->second;
  Sprite& sp = sprites_[name];
  // Plain names only: a scene must not reach files outside the sprites folder.
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." || name == "..") {
    Log::warning("Image sprite '" + name + "' is not a plain name; the image is drawn without it");
    return sp;
  }
  std::filesystem::path file = std::filesystem::path(LIFESPAN_ASSETS_DIR) / "sprites" / (name + ".png");
  int w = 0, h = 0, n = 0;
  unsigned char* pixels = stbi_load(file.c_str(), &w, &h, &n, 4);
  if (!pixels) {
    Log::warning("Image sprite '" + name + "' could not be loaded from " + file.string() + "; the image is drawn without it");
    return sp;
  }
  glGenTextures(1, &sp.texture);
  glBindTexture(GL_TEXTURE_2D, sp.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  stbi_image_free(pixels);
  sp.width = w;
  sp.height = h;
  return sp;
}

// ---- building the vertex list

void UiRenderer::useTexture(GLuint texture, bool rgba) {
  if (texture == texture_ && !runs_.empty() && runs_.back().rgba == rgba) return;
  texture_ = texture;
  runs_.push_back({texture, rgba, vertices_.size(), 0});
}

void UiRenderer::triangle(const Vertex& a, const Vertex& b, const Vertex& c) {
  vertices_.push_back(a);
  vertices_.push_back(b);
  vertices_.push_back(c);
  runs_.back().count += 3;
}

void UiRenderer::quad(const Rect& r, const Vec2& uv0, const Vec2& uv1, const Vec4& color) {
  Vertex a{{r.x, r.y}, {uv0.x, uv1.y}, color}, b{{r.x + r.width, r.y}, {uv1.x, uv1.y}, color};
  Vertex c{{r.x + r.width, r.y + r.height}, {uv1.x, uv0.y}, color}, d{{r.x, r.y + r.height}, {uv0.x, uv0.y}, color};
  triangle(a, b, c);
  triangle(a, c, d);
}

void UiRenderer::addImage(const Image& img, const Rect& area, const Vec4& color) {
  if (color.w <= 0.001f || area.width <= 0 || area.height <= 0) return;
  Rect px = area;
  const Sprite* sp = img.sprite.empty() ? nullptr : &sprite(img.sprite);
  if (sp && !sp->texture) sp = nullptr;
  if (sp) {
    if (img.preserveAspect && sp->width > 0 && sp->height > 0) {
      // Fitted inside the rectangle, centred.
      float aspect = float(sp->width) / float(sp->height);
      float w = std::min(px.width, px.height * aspect), h = w / aspect;
      px = {px.x + (px.width - w) / 2, px.y + (px.height - h) / 2, w, h};
    }
    useTexture(sp->texture, true);
  } else {
    usePlain();
  }
  // Where a point of the rectangle samples: the sprite stretched over it, else white.
  auto uvAt = [&](Vec2 p) {
    if (!sp) return kNoUv;
    return Vec2{(p.x - px.x) / px.width, 1 - (p.y - px.y) / px.height};
  };
  float fill = img.type == ImageType::Filled ? std::clamp(img.fillAmount, 0.0f, 1.0f) : 1.0f;
  if (fill <= 0) return;
  if (fill >= 1 || img.fillMethod == FillMethod::Horizontal || img.fillMethod == FillMethod::Vertical) {
    Rect r = px;
    if (img.fillMethod == FillMethod::Horizontal) r.width *= fill;
    else r.height *= fill;
    quad(r, uvAt({r.x, r.y + r.height}), uvAt({r.x + r.width, r.y}), color);
    if (!sp && color.w >= 1) {
      opaque_.push_back(r);
      // Smaller ones are not worth a copy of their own.
      if (r.width * r.height >= 4096) offered_.push_back({vertices_.size() - 6, r});
    }
    return;
  }
  // Radial fills sweep clockwise: a quarter from the bottom-left corner, a half about
  // the bottom centre, a full turn about the centre from the top.
  Vec2 c;
  float start, sweep;
  switch (img.fillMethod) {
    case FillMethod::Radial90: c = px.min(); start = kPi / 2; sweep = kPi / 2; break;
    case FillMethod::Radial180: c = {px.x + px.width / 2, px.y}; start = kPi; sweep = kPi; break;
    default: c = px.center(); start = kPi / 2; sweep = 2 * kPi; break;
  }
  auto edge = [&](float a) {
    Vec2 d{std::cos(a), std::sin(a)};
    float t = 1e9f;
    if (d.x > 1e-6f) t = std::min(t, (px.x + px.width - c.x) / d.x);
    if (d.x < -1e-6f) t = std::min(t, (px.x - c.x) / d.x);
    if (d.y > 1e-6f) t = std::min(t, (px.y + px.height - c.y) / d.y);
    if (d.y < -1e-6f) t = std::min(t, (px.y - c.y) / d.y);
    return c + d * std::max(t, 0.0f);
  };
  constexpr int kSteps = 48;
  int steps = std::max(1, int(std::ceil(kSteps * fill * sweep / (2 * kPi))));
  Vertex centre{c, uvAt(c), color};
  Vec2 prev = edge(start);
  for (int i = 1; i <= steps; ++i) {
    Vec2 next = edge(start - sweep * fill * float(i) / float(steps));
    triangle(centre, {prev, uvAt(prev), color}, {next, uvAt(next), color});
    prev = next;
  }
}

void UiRenderer::addText(const Text& t, const Rect& px, float scale, float alpha, float pixelsPerUnit) {
  if (t.text.empty() || t.fontSize <= 0 || scale <= 0) return;
  Vec4 color = vec(t.color);
  color.w *= alpha;
  if (color.w <= 0.001f) return;
  // Baked at the resting size (the canvas scale only), so it maps texel to pixel;
  // animated scales stretch that atlas.
  int bakedSize = int(std::lround(float(t.fontSize) * pixelsPerUnit));
  if (bakedSize < 1) return;
  FontAtlas* a = atlasFor(bakedSize);
  if (!a) return;
  float k = scale * float(bakedSize) / float(a->pixelSize);
  useTexture(a->texture);

  // Lines: explicit breaks, then words wrapped to the rectangle's width.
  const std::string& s = t.text;
  lines_.clear();
  size_t lineStart = 0;
  while (lineStart <= s.size()) {
    size_t end = s.find('\n', lineStart);
    if (end == std::string::npos) end = s.size();
    size_t begin = lineStart;
    while (true) {
      size_t lastFit = std::string::npos;
      for (size_t i = begin; i <= end; ++i) {
        if (i != end && s[i] != ' ') continue;
        if (Font::measure(*a, std::string_view(s).substr(begin, i - begin)) * k > px.width && lastFit != std::string::npos)
          break;
        lastFit = i;
      }
      if (lastFit == std::string::npos || lastFit >= end) {
        lines_.push_back({begin, end});
        break;
      }
      lines_.push_back({begin, lastFit});
      begin = lastFit + 1;
    }
    lineStart = end + 1;
  }

  const float lineHeight = a->lineHeight() * k;
  const float block = lineHeight * float(lines_.size());
  float top = px.y + px.height / 2 + block / 2;
  const bool snap = std::fabs(k - 1) < 1e-3f;
  for (size_t li = 0; li < lines_.size(); ++li) {
    std::string_view line = std::string_view(s).substr(lines_[li].first, lines_[li].second - lines_[li].first);
    float w = Font::measure(*a, line) * k;
    float x = px.x + (px.width - w) / 2;
    // Ascent down from the line's top, so the block's visual centre is the rect's.
    float baseline = top - (float(li) * lineHeight) - (a->ascent + a->lineGap / 2) * k;
    if (snap) {
      x = std::round(x);
      baseline = std::round(baseline);
    }
    const float iw = 1.0f / float(a->width), ih = 1.0f / float(a->height);
    for (size_t i = 0; i < line.size();) {
      const FontAtlas::Glyph* g = a->glyph(nextCodepoint(line, i));
      if (g->x1 > g->x0) {
        Rect q{x + g->xoff * k, baseline - g->yoff2 * k, (g->xoff2 - g->xoff) * k, (g->yoff2 - g->yoff) * k};
        quad(q, {g->x0 * iw, g->y0 * ih}, {g->x1 * iw, g->y1 * ih}, color);
      }
      x += g->advance * k;
    }
  }
}

Vec4 UiRenderer::buttonTint(const Button& b) const {
  if (!b.interactable || !b.enabled()) return vec(b.disabledColor);
  return vec(b.showsPressed() ? b.pressedColor : b.normalColor);
}

float UiRenderer::buttonEdge(const Rect& px, const Rect& canvas) {
  // A control about as big as its canvas is a blocker behind a dialog, not a key to
  // press (the screens may stand above a banner, so not the whole height).
  if (px.width >= canvas.width * 0.95f && px.height >= canvas.height * 0.6f) return 0;
  return std::round(std::clamp(px.height * 0.07f, 2.0f, 12.0f));
}

void UiRenderer::roundedRect(const Rect& r, float radius, const Vec4& color) {
  if (r.width <= 0 || r.height <= 0 || color.w <= 0.001f) return;
  usePlain();
  radius = std::min(radius, std::min(r.width, r.height) / 2);
  // Three rectangles for the cross and a small fan in each corner: a software
  // rasteriser pays per triangle in every tile it touches, and a fan about the centre
  // would lay long slivers over the whole button.
  const float x0 = r.x, x1 = r.x + radius, x2 = r.x + r.width - radius, x3 = r.x + r.width;
  const float y0 = r.y, y1 = r.y + radius, y2 = r.y + r.height - radius, y3 = r.y + r.height;
  // By their corners, not their sizes, so neighbours' edges meet exactly.
  auto rect = [&](float ax, float ay, float bx, float by) {
    if (bx <= ax || by <= ay) return;
    const Vertex a{{ax, ay}, kNoUv, color}, b{{bx, ay}, kNoUv, color}, c{{bx, by}, kNoUv, color}, d{{ax, by}, kNoUv, color};
    triangle(a, b, c);
    triangle(a, c, d);
  };
  rect(x0, y1, x3, y2);
  rect(x1, y0, x2, y1);
  rect(x1, y2, x2, y3);
  if (radius <= 0) return;
  // Counter-clockwise from the bottom right; each quarter circle starts and ends on
  // the rectangles' corners exactly, so no pixel is covered twice.
  constexpr int kSteps = 5;
  const Vec2 centres[4] = {{x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
  const Vec2 starts[4] = {{x2, y0}, {x3, y2}, {x1, y3}, {x0, y1}};
  const Vec2 ends[4] = {{x3, y1}, {x2, y3}, {x0, y2}, {x1, y0}};
  for (int c = 0; c < 4; ++c) {
    const Vertex centre{centres[c], kNoUv, color};
    Vec2 prev = starts[c];
    for (int i = 1; i <= kSteps; ++i) {
      float a = -kPi / 2 + float(c) * kPi / 2 + float(i) * (kPi / 2) / float(kSteps);
      Vec2 p = i == kSteps ? ends[c] : centres[c] + Vec2{std::cos(a), std::sin(a)} * radius;
      triangle(centre, {prev, kNoUv, color}, {p, kNoUv, color});
      prev = p;
    }
  }
}

void UiRenderer::addButton(const Rect& px, float edge, bool pressed, const Vec4& color) {
  if (color.w <= 0.001f) return;
  const float radius = std::min(px.width, px.height) * 0.22f;
  // Raised by its darker bottom edge at rest; pressed, it sits down over the edge.
  const Vec4 dark{color.x * 0.62f, color.y * 0.62f, color.z * 0.62f, color.w};
  if (!pressed) roundedRect({px.x, px.y, px.width, px.height - edge}, radius, dark);
  Rect face = pressed ? Rect{px.x, px.y, px.width, px.height - edge} : Rect{px.x, px.y + edge, px.width, px.height - edge};
  roundedRect(face, radius, color);
}

UiRenderer::Node UiRenderer::scan(const GameObject& o) const {
  Node n;
  for (const auto& up : o.components()) {
    const Component& c = *up;
    const ClassInfo* ci = c.classInfo();
    if (!ci || c.destroyed()) continue;
    if (!n.rect && ci->isA(rectInfo_)) n.rect = static_cast<const RectTransform*>(&c);
    else if (ci->isA(groupInfo_)) {
      auto& g = static_cast<const CanvasGroup&>(c);
      if (!g.enabled()) continue;
      n.hasGroup = true;
      n.groupAlpha *= g.alpha();
      n.ignoreParents = n.ignoreParents || g.ignoreParentGroups;
    } else if (!c.isActiveAndEnabled()) {
      continue;
    } else if (!n.image && ci->isA(imageInfo_)) n.image = static_cast<const Image*>(&c);
    else if (!n.text && ci->isA(textInfo_)) n.text = static_cast<const Text*>(&c);
    else if (!n.button && ci->isA(buttonInfo_)) n.button = static_cast<const Button*>(&c);
  }
  return n;
}

void UiRenderer::visit(GameObject& o, const UiLayout& parent, float alpha, float f) {
  if (!o.activeInHierarchy()) return;
  Node n = scan(o);
  if (n.hasGroup) alpha = (n.ignoreParents ? 1.0f : alpha) * n.groupAlpha;
  if (alpha <= 0.001f) return;  // nothing below a transparent group shows
  UiLayout l = layoutChild(parent, o, n.rect);
  if (n.rect) {
    Rect r = l.map.apply(l.rect);
    Rect px{r.x * f, r.y * f, r.width * f, r.height * f};
    // Plain buttons get a shape: rounded, on a darker edge, sunk while pressed.
    float edge = 0;
    bool pressed = false;
    if (n.image && n.button && n.image->sprite.empty() && n.image->type == ImageType::Simple)
      edge = buttonEdge(px, canvasPixels_);
    if (n.image) {
      Vec4 c = vec(n.image->color);
      if (n.button) c *= buttonTint(*n.button);
      c.w *= alpha;
      if (edge > 0) {
        pressed = n.button->interactable && n.button->enabled() && n.button->showsPressed();
        addButton(px, edge, pressed, c);
      } else {
        addImage(*n.image, px, c);
      }
    }
    if (edge > 0) {
      // What the button holds moves with its face.
      l.map.offset.y += (pressed ? -edge : edge) / 2 / f;
    }
    if (n.text) addText(*n.text, px, std::fabs(l.map.scale.y), alpha, f);
  }
  const Transform& t = o.transform();
  for (int i = 0; i < t.childCount(); ++i) visit(t.child(i)->gameObject(), l, alpha, f);
}

void UiRenderer::gatherTextSizes(const GameObject& o, float alpha, float f, bool hidden,
                                 std::vector<int>& sizes) const {
  // As visit() and addText() walk the screens and work out the sizes they bake; with
  // `hidden`, the texts not shown yet as well.
  if (!hidden && !o.activeInHierarchy()) return;
  Node n = scan(o);
  if (n.hasGroup) alpha = (n.ignoreParents ? 1.0f : alpha) * n.groupAlpha;
  if (!hidden && alpha <= 0.001f) return;
  if (n.text && n.rect && (hidden || !n.text->text.empty()) && n.text->fontSize > 0)
    if (int size = int(std::lround(float(n.text->fontSize) * f));
        size >= 1 && std::find(sizes.begin(), sizes.end(), size) == sizes.end())
      sizes.push_back(size);
  const Transform& t = o.transform();
  for (int i = 0; i < t.childCount(); ++i) gatherTextSizes(t.child(i)->gameObject(), alpha, f, hidden, sizes);
}

void UiRenderer::bakeFontsAhead(const std::vector<Canvas*>& canvases) {
  if (!fontReady_) return;
  // The sizes shown first, so the first frame waits for those only; then those of the
  // texts its screens hold hidden, which would otherwise bake in the frame that shows
  // them (a run's first frames).
  std::vector<int> sizes;
  for (bool hidden : {false, true})
    for (const Canvas* c : canvases) {
      const GameObject& root = c->gameObject();
      float alpha = CanvasGroup::effectiveAlpha(root);
      if (!hidden && alpha <= 0.001f) continue;
      const Transform& t = root.transform();
      for (int i = 0; i < t.childCount(); ++i)
        gatherTextSizes(t.child(i)->gameObject(), alpha, c->scaleFactor(), hidden, sizes);
    }
  // More than the atlases kept would bake some only to drop them.
  if (sizes.size() > Font::kMaxAtlases) sizes.resize(Font::kMaxAtlases);
  font_.bakeAhead(sizes);
}

// ---- drawing

void UiRenderer::joinRuns(bool keepFirst) {
  groups_.clear();
  groupOf_.clear();
  boxes_.clear();
  for (size_t i = 0; i < runs_.size(); ++i) {
    const Run& r = runs_[i];
    Vec4 box(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
             -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max());
    for (size_t v = r.first; v < r.first + r.count; ++v) {
      const Vec2 p = vertices_[v].position;
      box = {std::min(box.x, p.x), std::min(box.y, p.y), std::max(box.z, p.x), std::max(box.w, p.y)};
    }
    // Back over the groups drawn since: any overlap keeps it where it is.
    size_t to = groups_.size();
    for (size_t g = groups_.size(); g-- > (keepFirst ? 1 : 0);) {
      if (groups_[g].texture == r.texture && groups_[g].rgba == r.rgba) {
        to = g;
        break;
      }
      const Vec4& b = boxes_[g];
      if (box.x <= b.z && b.x <= box.z && box.y <= b.w && b.y <= box.w) break;  // touching counts
    }
    if (to == groups_.size()) {
      groups_.push_back({r.texture, r.rgba, 0, 0});
      boxes_.push_back(box);
    } else {
      Vec4& b = boxes_[to];
      b = {std::min(b.x, box.x), std::min(b.y, box.y), std::max(b.z, box.z), std::max(b.w, box.w)};
    }
    groupOf_.push_back(to);
  }
  if (groups_.size() == runs_.size()) return;
  joined_.clear();
  for (size_t g = 0; g < groups_.size(); ++g) {
    groups_[g].first = joined_.size();
    for (size_t i = 0; i < runs_.size(); ++i)
      if (groupOf_[i] == g)
        joined_.insert(joined_.end(), vertices_.begin() + long(runs_[i].first),
                       vertices_.begin() + long(runs_[i].first + runs_[i].count));
    groups_[g].count = joined_.size() - groups_[g].first;
  }
  vertices_.swap(joined_);
  runs_.swap(groups_);
}

void UiRenderer::prepare(Runtime& rt, std::vector<Canvas*>& canvases, int width, int height, GLuint scene) {
  rt_ = &rt;
  input_ = rt.findSystem<Input>();
  frame_ = uint64_t(rt.time().frameCount);
  vertices_.clear();
  runs_.clear();
  opaque_.clear();
  offered_.clear();
  fills_.clear();
  texture_ = 0;
  scene_ = scene != 0;
  if (scene) {
    // A framebuffer's rows run bottom up, as the screen's pixels do.
    useTexture(scene, true);
    quad({0, 0, float(width), float(height)}, {0, 1}, {1, 0}, {1, 1, 1, 1});
  }
  // Creation order breaks ties, so a plain sort (which, unlike a stable one, needs no
  // buffer) keeps engine order.
  std::sort(canvases.begin(), canvases.end(), [](Canvas* a, Canvas* b) {
    if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
    return a->creationOrder() < b->creationOrder();
  });
  for (Canvas* c : canvases) {
    GameObject& root = c->gameObject();
    float alpha = CanvasGroup::effectiveAlpha(root);
    if (alpha <= 0.001f) continue;
    float f = c->scaleFactor();
    canvasPixels_ = c->pixelRect();
    UiLayout l{c->rect(), {}};
    Node n = scan(root);
    if (n.image) addImage(*n.image, c->pixelRect(), vec(n.image->color) * Vec4(1, 1, 1, alpha));
    const Transform& t = root.transform();
    for (int i = 0; i < t.childCount(); ++i) visit(t.child(i)->gameObject(), l, alpha, f);
  }
  takeFills(width, height);
  if (!vertices_.empty()) joinRuns(scene_);
}

void UiRenderer::takeFills(int width, int height) {
  const size_t start = scene_ ? 6 : 0;  // the scene's picture lies under everything
  takenQuads_.clear();  // the first vertices of the fills' quads, in order
  for (const auto& [first, r] : offered_) {
    // On whole pixels, so a copy or clear covers exactly the pixels whose centres the
    // quad does.
    const float x0 = std::max(r.x, 0.0f), y0 = std::max(r.y, 0.0f);
    const float x1 = std::min(r.x + r.width, float(width)), y1 = std::min(r.y + r.height, float(height));
    auto whole = [](float v) { return std::fabs(v - std::round(v)) < 1e-3f; };
    if (x1 <= x0 || y1 <= y0 || !whole(x0) || !whole(y0) || !whole(x1) || !whole(y1)) continue;
    bool under = false;
    size_t taken = 0;
    for (size_t v = start; v + 2 < first && !under; v += 3) {
      // An earlier fill is painted before this one, as it was drawn.
      while (taken < takenQuads_.size() && takenQuads_[taken] + 6 <= v) ++taken;
      if (taken < takenQuads_.size() && v >= takenQuads_[taken]) continue;
      const Vec2 a = vertices_[v].position, b = vertices_[v + 1].position, c = vertices_[v + 2].position;
      under = std::max({a.x, b.x, c.x}) >= x0 && std::min({a.x, b.x, c.x}) <= x1 && std::max({a.y, b.y, c.y}) >= y0 &&
              std::min({a.y, b.y, c.y}) <= y1;  // touching counts
    }
    if (under) continue;
    fills_.push_back({int(std::round(x0)), int(std::round(y0)), int(std::round(x1)), int(std::round(y1)),
                      vertices_[first].color});
    for (size_t v = first; v < first + 6; ++v) vertices_[v].position = vertices_[first].position;
    takenQuads_.push_back(first);
  }
}

UiRenderer::CoveredRows UiRenderer::coveredRows(int width, int height) const {
  // Grown from each edge by the rectangles that span the width and reach the band so
  // far; a pixel is covered when its centre is.
  float below = 0, above = float(height);
  for (bool grew = true; grew;) {
    grew = false;
    for (const Rect& r : opaque_) {
      if (r.x > 0.5f || r.x + r.width <= float(width) - 0.5f) continue;
      if (r.y <= below && r.y + r.height > below) below = r.y + r.height, grew = true;
      if (r.y + r.height >= above && r.y < above) above = r.y, grew = true;
    }
  }
  CoveredRows rows;
  rows.below = std::clamp(int(std::floor(below)), 0, height);
  rows.above = std::clamp(height - int(std::ceil(above)), 0, height);
  return rows;
}

void UiRenderer::submit(int width, int height) {
  if (vertices_.empty()) return;

  glViewport(0, 0, width, height);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(program_);
  glUniform2f(screenLoc_, float(width), float(height));
  glUniform1i(textureLoc_, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  if (vertices_.size() > capacity_) {
    capacity_ = std::max(vertices_.size(), capacity_ * 2);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity_ * sizeof(Vertex)), nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertices_.size() * sizeof(Vertex)), vertices_.data());
  glUseProgram(plainProgram_);
  glUniform2f(plainScreenLoc_, float(width), float(height));
  bool plain = true;
  // The fills come first, over the scene's picture when that is a run.
  const size_t fillsBefore = scene_ ? 1 : 0;
  for (size_t i = 0; i < runs_.size(); ++i) {
    const Run& r = runs_[i];
    if (i == fillsBefore) paintFills();
    if (r.count == 0) continue;
    if ((r.texture == 0) != plain) {
      plain = r.texture == 0;
      glUseProgram(plain ? plainProgram_ : program_);
    }
    if (!plain) {
      glBindTexture(GL_TEXTURE_2D, r.texture);
      glUniform1i(rgbaLoc_, r.rgba ? 1 : 0);
    }
    // The scene's picture covers the window: nothing under it to blend with.
    const bool opaque = scene_ && i == 0;
    if (opaque) glDisable(GL_BLEND);
    glDrawArrays(GL_TRIANGLES, GLint(r.first), GLsizei(r.count));
    if (opaque) glEnable(GL_BLEND);
  }
  if (runs_.size() == fillsBefore) paintFills();
  glBindVertexArray(0);
  glDisable(GL_BLEND);
}

void UiRenderer::paintFills() {
  if (fills_.empty()) return;
  // A GPU clears a rectangle for next to nothing, with no state to ask for; a software
  // rasteriser clears one by drawing it, and copies rows of memory into the window for
  // far less.
  bool copy = copiesFills_;
  GLint read = 0;
  if (copy) {
    GLint target = 0, samples = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    copy = target == 0 && samples == 0;
  }
  for (const Fill& f : fills_) {
    const int w = f.x1 - f.x0, h = f.y1 - f.y0;
    const Solid* from = copy ? solid(f.color, w, h) : nullptr;
    if (from) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, from->fbo);
      // Flipped, as the window's rows run top first and a texture's bottom first: the
      // one copy that is a plain one.
      glBlitFramebuffer(0, 0, w, h, f.x0, f.y1, f.x1, f.y0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
      glEnable(GL_SCISSOR_TEST);
      glScissor(f.x0, f.y0, w, h);
      glClearColor(f.color.x, f.color.y, f.color.z, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      glDisable(GL_SCISSOR_TEST);
    }
  }
  if (copy) glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
}

const UiRenderer::Solid* UiRenderer::solid(const Vec4& color, int w, int h) {
  Solid* s = nullptr;
  for (Solid& k : solids_)
    if (k.color == color) s = &k;
  if (s && s->width >= w && s->height >= h) return s;
  if (!s) {
    // A few colours at most are on screen at once; past them the oldest is painted over.
    if (solids_.size() < 4) {
      solids_.emplace_back();
      s = &solids_.back();
    } else {
      s = &solids_[nextSolid_++ % solids_.size()];
    }
  }
  if (!s->texture) {
    glGenTextures(1, &s->texture);
    glGenFramebuffers(1, &s->fbo);
  }
  s->color = color;
  s->width = std::max(s->width, w);
  s->height = std::max(s->height, h);
  GLint draw = 0, texture = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  // The window's byte order on the desktop, so the copy converts nothing.
#ifdef GL_BGRA
  const GLenum format = es_ ? GL_RGBA : GL_BGRA;
#else
  const GLenum format = GL_RGBA;
#endif
  glBindTexture(GL_TEXTURE_2D, s->texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, s->width, s->height, 0, format, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, GLuint(texture));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s->fbo);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->texture, 0);
  const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    glClearColor(color.x, color.y, color.z, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
  if (!complete) {
    s->color = Vec4(-1);  // matches no colour
    return nullptr;
  }
  return s;
}

}  // namespace lifespan
