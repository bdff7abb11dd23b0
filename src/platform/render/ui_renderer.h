#pragma once
// Draws the screens over the scene: every enabled canvas in sorting order, laid out by
// its scaler and rect transforms, with images (colour, fill), text labels in DejaVu
// Sans, buttons tinted by their state and fade groups' opacity.
#include "platform/render/gl_api.h"

#include <future>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/render/font.h"
#include "platform/render/shaders.h"
#include "platform/ui/rect_transform.h"

namespace lifespan {

class Runtime;
class Canvas;
class Image;
class Text;
class Button;
class Input;
struct ClassInfo;

class UiRenderer {
 public:
  // Reads the font on a thread of its own, for init() to take: it touches no GL, so
  // it need not wait for the programs.
  void startLoadingFont();
  // A missing font is logged and leaves text undrawn; only GL failures fail here.
  [[nodiscard]] bool init(GlslTarget target, std::string& error, const ProgramCache* cache = nullptr);
  ~UiRenderer();

  // Sorts `canvases` (found by the scene pass) and gathers what they show, for submit()
  // to draw. A `scene` texture, when given, is the 3D scene drawn at a lower
  // resolution: it is scaled up over the whole window first, under the screens.
  void prepare(Runtime& rt, std::vector<Canvas*>& canvases, int width, int height, GLuint scene = 0);
  void submit(int width, int height);
  // The window's rows, bottom and top, that what prepare() gathered covers edge to edge
  // in opaque colour (a banner): whatever is under them cannot show.
  struct CoveredRows {
    int below = 0, above = 0;
  };
  CoveredRows coveredRows(int width, int height) const;
  // Starts baking the font sizes the texts on these canvases are drawn at, so the first
  // frame's atlases are ready by the time the screens are drawn after the scene.
  void bakeFontsAhead(const std::vector<Canvas*>& canvases);

 private:
  struct Vertex {
    Vec2 position;
    Vec2 uv;
    Vec4 color;
  };
  struct Run {
    GLuint texture;       // 0: plain colour, no texture
    bool rgba;            // a sprite's colours, not a coverage mask
    size_t first, count;  // vertices, in triangles
  };
  // A sprite of the assets (assets/sprites/NAME.png); texture 0 when it could not be
  // loaded, which is reported once.
  struct Sprite {
    GLuint texture = 0;
    int width = 0, height = 0;
  };
  struct Node {
    const RectTransform* rect = nullptr;
    const Image* image = nullptr;
    const Text* text = nullptr;
    const Button* button = nullptr;
    float groupAlpha = 1;
    bool hasGroup = false, ignoreParents = false;
  };

  void visit(GameObject& o, const UiLayout& parent, float alpha, float pixelsPerUnit);
  void gatherTextSizes(const GameObject& o, float alpha, float pixelsPerUnit, bool hidden, std::vector<int>& sizes) const;
  // Gathers each run into the last earlier one of the same texture when nothing drawn
  // between them overlaps it, so the screens take fewer draws; every pixel is blended
  // in the same order.
  void joinRuns(bool keepFirst);
  Node scan(const GameObject& o) const;
  void addImage(const Image& img, const Rect& px, const Vec4& color);
  void addText(const Text& t, const Rect& px, float scale, float alpha, float pixelsPerUnit);
  void triangle(const Vertex& a, const Vertex& b, const Vertex& c);
  void quad(const Rect& px, const Vec2& uv0, const Vec2& uv1, const Vec4& color);
  void useTexture(GLuint texture, bool rgba = false);
  // Plain rectangles in a run of their own, drawn without a texture.
  void usePlain() { useTexture(0); }
  const Sprite& sprite(const std::string& name);
  Vec4 buttonTint(const Button& b) const;
  // The height of a button's darker bottom edge in pixels; 0 draws it flat.
  static float buttonEdge(const Rect& px, const Rect& canvas);
  void roundedRect(const Rect& r, float radius, const Vec4& color);
  void addButton(const Rect& px, float edge, bool pressed, const Vec4& color);
  FontAtlas* atlasFor(int pixelSize);
  // An opaque plain rectangle on whole pixels with nothing drawn before it under it
  // (a banner's strip): painted ahead of the rest by a copy or a clear instead of
  // drawn, the same pixels for a software rasteriser's memory copy rather than the
  // shading of each one.
  struct Fill {
    int x0, y0, x1, y1;  // pixels, bottom up, the ends exclusive
    Vec4 color;
  };
  // Turns the rectangles offered since prepare() began into fills where nothing drawn
  // before overlaps them; their quads collapse to nothing.
  void takeFills(int width, int height);
  void paintFills();
  // A picture of one colour for fills to be copied from, at least w by h; null when
  // none can be had.
  struct Solid {
    Vec4 color;
    GLuint texture = 0, fbo = 0;
    int width = 0, height = 0;
  };
  const Solid* solid(const Vec4& color, int w, int h);

  GLuint program_ = 0, plainProgram_ = 0, vao_ = 0, vbo_ = 0;
  bool copiesFills_ = false;  // a software rasteriser: a fill is copied, not cleared
  bool es_ = false;
  std::vector<Solid> solids_;
  size_t nextSolid_ = 0;  // the one made again when another colour is needed
  GLint screenLoc_ = -1, textureLoc_ = -1, rgbaLoc_ = -1, plainScreenLoc_ = -1;
  std::unordered_map<std::string, Sprite> sprites_;
  size_t capacity_ = 0;  // vertices the GPU buffer holds
  // Finds and reads the font into font_; what went wrong, or empty.
  std::string loadFont();
  Font font_;
  std::future<std::string> fontLoading_;  // loadFont() under way; after font_, so it ends first
  bool fontReady_ = false;
  const ClassInfo *rectInfo_ = nullptr, *imageInfo_ = nullptr, *textInfo_ = nullptr, *buttonInfo_ = nullptr,
                  *groupInfo_ = nullptr;

  // This frame.
  Runtime* rt_ = nullptr;
  const Input* input_ = nullptr;
  std::vector<Vertex> vertices_, joined_;
  std::vector<Run> runs_, groups_;
  std::vector<size_t> groupOf_;  // per run: the group it joins
  std::vector<Vec4> boxes_;  // per group: the box of what it draws (min x, min y, max x, max y)
  std::vector<uint32_t> evicted_;
  std::vector<std::pair<size_t, size_t>> lines_;
  std::vector<Rect> opaque_;  // plain rectangles of opaque colour
  std::vector<std::pair<size_t, Rect>> offered_;  // large ones, with their quad's first vertex
  std::vector<Fill> fills_;
  std::vector<size_t> takenQuads_;
  bool scene_ = false;  // the first run is the scene's picture
  GLuint texture_ = 0;  // of the open run
  Rect canvasPixels_{};  // of the canvas being drawn
  uint64_t frame_ = 0;
};

}  // namespace lifespan
