#pragma once
// Draws the 3D scene: meshes with their materials, roads built along the level paths,
// the gradient sky, one directional light with ambient light, fog, and particles as
// camera-facing quads. Draw lists are kept between frames so a steady scene allocates
// nothing.
#include "platform/render/gl_api.h"

#include <cstdint>
#include <unordered_map>
#include <span>
#include <vector>

#include "platform/core/screen.h"

#include "platform/core/math.h"
#include "platform/render/mesh_builder.h"
#include "platform/render/shaders.h"

namespace lifespan {

class Runtime;
class GameObject;
class Material;
class MeshRenderer;
class MeshInstances;
class ParticleSystem;
class RoadMesh;
class Canvas;
struct ClassInfo;

class SceneRenderer {
 public:
  [[nodiscard]] bool init(GlslTarget target, std::string& error, const ProgramCache* cache = nullptr);
  ~SceneRenderer();

  // Walks the scene and builds this frame's lists; canvases found on the way are
  // handed to the screen pass through `canvases`.
  void collect(Runtime& rt, int width, int height, std::vector<Canvas*>& canvases);
  // Issues the draw calls of the lists collect() built. The rows `hiddenBelow` at the
  // bottom and `hiddenAbove` at the top are covered by opaque screens drawn over the
  // scene afterwards: nothing is drawn there.
  void draw(int width, int height, int hiddenBelow = 0, int hiddenAbove = 0);
  // Over the screens: the 3D previews shown inside screen elements (the shop's hats),
  // each drawn in its element's rectangle with a camera of its own.
  void drawPreviews(int width, int height);
  // What the player's quality choice lets the scene spend: the share of particles
  // drawn, and the on-screen size below which meshes are drawn coarse.
  void setQuality(float particleShare, float coarsePixels) {
    particleShare_ = particleShare;
    coarsePixels_ = coarsePixels;
  }

 private:
  struct Range {
    GLint first = 0;  // first index
    GLsizei count = 0;
  };
  // Shiny is lit with a highlight, Blob a soft round shadow; each shading has its own
  // program but Unlit, which the lit one draws (its colour as emission).
  enum class Shading : int { Lit = 0, Unlit = 1, Soul = 2, Shiny = 3, Blob = 4 };
  static constexpr int kShadings = 5;
  struct Item {
    glm::mat4 model;
    glm::mat3 normal;
    Vec4 color;
    Vec3 emission;
    Range range;
    GLuint vao = 0;
    Shading shading = Shading::Lit;
    float specular = 0;
    float depth = 0;  // along the view, for sorting the translucent ones
    float radius = 1;  // bounding sphere of the unit mesh; < 0 is never culled
    int primitive = -1;  // the unit mesh drawn, when it is one
    bool mirrored = false;
  };
  struct Road {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
    uint64_t key = 0;  // what the mesh was built from
    int64_t seen = 0;
  };
  // Per-instance attributes, as the mesh vertex shader reads them.
  struct Instance {
    glm::mat4 model;
    Vec3 normal[3];
    Vec4 color;
    Vec4 emission;  // w: specular strength
  };
  struct Batch {
    GLuint vao;
    Range range;
    Shading shading;
    bool mirrored;
    size_t first, count;  // instances
  };
  struct LineVertex {
    Vec3 position;
    Vec4 color;
  };
  struct ParticleVertex {
    Vec3 position;
    Vec2 corner;
    Vec4 color;
  };

  void visit(GameObject& o, const glm::mat4& parent, std::vector<Canvas*>& canvases);
  // Finds the meshes on the "UI" layer below a canvas and files them by the screen
  // element that holds them.
  void visitScreen(GameObject& o, const Rect& element);
  void addMesh(const MeshRenderer& r, const glm::mat4& world);
  void addParticles(const ParticleSystem& p);
  // Appends the visible copies of every instance set whose groups are (or are not)
  // translucent, one batch per group and level of detail.
  void addInstanceGroups(bool translucent, std::vector<Batch>& batches);
  Road* road(const RoadMesh& r);
  // Appends the instances of `items` and their batches: runs of neighbours that
  // share a mesh and a shading.
  void batch(const std::vector<Item>& items, std::vector<Batch>& batches);
  void drawBatches(std::span<const Batch> batches);
  // The sky's gradient and the flat ground, on every pixel the meshes left.
  void drawSky();
  // The same as a column of colours over the screen, before the meshes: exact while
  // the camera does not roll. fillSkyColumn works out a texel per row; copySkyColumn
  // copies the column made a picture over the window, with the depth too or not, and
  // None where no copy is had (another target, a multisampled window), when
  // drawSkyColumn stretches it over the target.
  enum class SkyCopy { None, Colour, ColourAndDepth };
  void fillSkyColumn(int height);
  SkyCopy copySkyColumn(int width, int height, int firstRow, int endRow);
  void drawSkyColumn();
  // Gives the sky's picture a cleared depth buffer of the window's format, copied with
  // it in place of the window's clear; none where the format is not one of the usual.
  void attachClearedDepth(int width, int height);
  // The flat ground's lit colour and its depth under the camera; all 0 for none.
  Vec4 groundLook() const;
  GLuint makeVao(GLuint vbo, GLuint ibo) const;
  // Drops the items wholly outside the view or too small to cover a pixel, and
  // gives the small ones the coarse meshes.
  void cull(std::vector<Item>& items) const;
  // 0 when a sphere is out of view, fogged away or under a pixel; 1 when it is drawn
  // with the full mesh, 2 with the coarse one.
  // Copies smaller than `minPixels` in radius are dropped; under `coarsePixels` they
  // get the coarse mesh (2) and under `tinyPixels` the tiny one (3).
  int visibility(const Vec3& center, float radius, float minPixels = 0.25f, float coarsePixels = 14,
                 float tinyPixels = 0) const;

  GLuint meshPrograms_[kShadings] = {}, skyProgram_ = 0, particleProgram_ = 0;
  GLuint columnProgram_ = 0, columnTexture_ = 0;
  GLint columnTextureLoc_ = -1;
  int columnRows_ = 0;
  std::vector<uint8_t> column_, lastColumn_;  // RGBA, a texel per row, this frame and the one before
  int columnHeld_ = 0;  // frames the column has stayed the same
  // The column as a picture for the window, and the column and size it was made from.
  GLuint skyPictureFbo_ = 0, skyPicture_ = 0;
  std::vector<uint8_t> skyPictureColumn_;
  int skyPictureSize_[2] = {};
  GLuint skyDepth_ = 0;
  GLbitfield skyDepthMask_ = 0;  // the depth (and stencil) copied with the picture
  bool clearsByCopy_ = false;  // the depth copied with the sky, not cleared
  bool es_ = false;
  GLuint primitiveVao_ = 0, primitiveVbo_ = 0, primitiveIbo_ = 0, emptyVao_ = 0;
  GLuint particleVao_ = 0, particleVbo_ = 0, particleIbo_ = 0;
  GLuint instanceVbo_ = 0;
  GLuint lineProgram_ = 0, lineVao_ = 0, lineVbo_ = 0;
  GLint lineViewProj_ = -1;
  size_t lineCapacity_ = 0;  // vertices the GPU buffer holds
  size_t instanceCapacity_ = 0;
  size_t particleCapacity_ = 0;  // quads the GPU buffers hold
  Range primitives_[8];
  Range coarsePrimitives_[8];  // the same with fewer triangles, for small ones
  Range tinyPrimitives_[8];    // and fewer still, for scenery a few pixels across

  struct MeshUniforms {
    GLint viewProj, lightDir, lightColor, ambient, cameraPos, fog, fogColor;
  } mu_[kShadings]{};
  struct SkyUniforms {
    GLint invViewProj, top, horizon, ground, fog, fogColor;
  } su_{};
  struct ParticleUniforms {
    GLint viewProj, cameraPos, fog, fogColor;
  } pu_{};

  const ClassInfo* meshInfo_ = nullptr;
  const ClassInfo* particleInfo_ = nullptr;
  const ClassInfo* cameraInfo_ = nullptr;
  const ClassInfo* lightInfo_ = nullptr;
  const ClassInfo* canvasInfo_ = nullptr;

  // This frame.
  Runtime* rt_ = nullptr;
  std::vector<Item> opaque_, translucent_;
  std::vector<Instance> instances_;
  struct Preview {
    Rect rect;  // pixels from the bottom left
    size_t firstBatch, batchCount;
  };
  std::vector<Item> previewItems_;
  std::vector<Preview> previews_;
  std::vector<Batch> previewBatches_;
  std::vector<Canvas*> ignoredCanvases_;
  std::vector<Batch> opaqueBatches_, translucentBatches_;
  std::vector<ParticleVertex> particleVertices_;
  std::vector<LineVertex> lineVertices_;  // the developer overlay's, when it is on
  std::vector<const ParticleSystem*> particleSystems_;
  struct InstanceSet {
    const MeshInstances* set;
    glm::mat4 world;
    bool identity;
  };
  std::vector<InstanceSet> instanceSets_;
  const ClassInfo* instancesInfo_ = nullptr;
  const ClassInfo* groundInfo_ = nullptr;
  bool haveGround_ = false;
  Vec3 groundColor_{0, 0, 0};
  float groundHeight_ = 0;
  Vec4 frustum_[6];
  float pixelsPerUnit_ = 1;
  float fogFar_ = 0;  // beyond this distance the fog hides everything; 0: no limit
  std::unordered_map<uint64_t, Road> roads_;
  glm::mat4 view_{1}, proj_{1}, viewProj_{1};
  Vec3 cameraPos_{0, 0, 0}, cameraForward_{0, 0, 1}, cameraRight_{1, 0, 0}, cameraUp_{0, 1, 0};
  bool haveCamera_ = false, haveLight_ = false, haveSky_ = false;
  int cameraPriority_ = -1;
  float cameraFov_ = 60, cameraNear_ = 0.3f, cameraFar_ = 1000;
  CameraClearFlags cameraClear_ = CameraClearFlags::Skybox;
  Vec3 cameraBackground_{0, 0, 0};
  Vec3 lightDir_{0, -1, 0}, lightColor_{1, 1, 1};
  Vec3 skyTop_{0, 0, 0}, skyHorizon_{0, 0, 0};
  Vec3 clearColor_{0, 0, 0};
  Vec3 ambient_{0.2f, 0.2f, 0.2f};
  Vec4 fog_{0, 0, 0, 0};
  Vec3 fogColor_{0, 0, 0};
  int64_t frame_ = 0;
  float particleShare_ = 1, coarsePixels_ = 14;
};

}  // namespace lifespan
