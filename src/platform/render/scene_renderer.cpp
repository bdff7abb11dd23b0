#include "platform/render/scene_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/core/gizmos.h"
#include "platform/core/registry.h"
#include "platform/core/runtime.h"
#include "platform/fx/particle_system.h"
#include "platform/graphics/material.h"
#include "platform/graphics/mesh_instances.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/path/path_placement.h"
#include "platform/path/spline_path.h"
#include "platform/core/byte_hash.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/rect_transform.h"

namespace lifespan {

namespace {

uint64_t slotKey(SlotId id) { return (uint64_t(id.generation) << 32) | id.index; }

Vec3 rgb(const Color& c) { return {c.r, c.g, c.b}; }

// An unlit colour is the lit program's emission over a black surface, which its
// vertex stage turns into exactly the unlit colour: the two share a program, so its
// meshes join the lit ones' draws and the rasteriser builds their routines once. The
// caller also takes the highlight away, which unlit meshes never had.
void unlitAsLit(Vec4& color, Vec3& emission) {
  emission += Vec3(color);
  color = Vec4(0, 0, 0, color.w);
}

glm::mat4 localMatrix(const Transform& t) {
  glm::mat4 m = glm::mat4_cast(t.localRotation());
  Vec3 s = t.localScale();
  m[0] *= s.x;
  m[1] *= s.y;
  m[2] *= s.z;
  m[3] = Vec4(t.localPosition(), 1);
  return m;
}

}  // namespace

GLuint SceneRenderer::makeVao(GLuint vbo, GLuint ibo) const {
  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
  // Instance attributes 2..10; their offsets are set per batch.
  for (GLuint a = 2; a <= 10; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  glBindVertexArray(0);
  return vao;
}

bool SceneRenderer::init(GlslTarget target, std::string& error, const ProgramCache* cache) {
  es_ = target == GlslTarget::Es300;
  // A software rasteriser writes every byte of a clear itself, the depth a word at a
  // time, and copies a cleared buffer row by row for less. A GPU clears for next to
  // nothing, and a tile-based one would have to read a copied buffer in.
  clearsByCopy_ = glIsSoftwareRasteriser();
  for (int k = 0; k < kShadings; ++k) {
    if (k == int(Shading::Unlit)) continue;  // drawn by the lit program
    std::string define = "#define SHADING " + std::to_string(k) + "\n";
    meshPrograms_[k] = compileProgram(target, "mesh", define + shaders::kMeshVertex, define + shaders::kMeshFragment, error, cache);
    if (!meshPrograms_[k]) return false;
  }
  std::string grid = "const int kColumns = " + std::to_string(shaders::kSkyColumns) +
                     ";\nconst int kRows = " + std::to_string(shaders::kSkyRows) + ";\n";
  skyProgram_ = compileProgram(target, "sky", grid + shaders::kSkyVertex, shaders::kSkyFragment, error, cache);
  if (!skyProgram_) return false;
  columnProgram_ = compileProgram(target, "sky column", shaders::kSkyColumnVertex, shaders::kSkyColumnFragment, error, cache);
  if (!columnProgram_) return false;
  columnTextureLoc_ = glGetUniformLocation(columnProgram_, "uColumn");
  particleProgram_ = compileProgram(target, "particle", shaders::kParticleVertex, shaders::kParticleFragment, error, cache);
  if (!particleProgram_) return false;
  lineProgram_ = compileProgram(target, "line", shaders::kLineVertex, shaders::kLineFragment, error, cache);
  if (!lineProgram_) return false;

  auto loc = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
  for (int k = 0; k < kShadings; ++k) {
    GLuint p = meshPrograms_[k];
    if (!p) continue;
    mu_[k] = {loc(p, "uViewProj"), loc(p, "uLightDir"), loc(p, "uLightColor"), loc(p, "uAmbient"),
              loc(p, "uCameraPos"), loc(p, "uFog"), loc(p, "uFogColor")};
  }
  su_ = {loc(skyProgram_, "uInvViewProj"), loc(skyProgram_, "uTop"),     loc(skyProgram_, "uHorizon"),
         loc(skyProgram_, "uGround"),      loc(skyProgram_, "uFog"),     loc(skyProgram_, "uFogColor")};
  pu_ = {loc(particleProgram_, "uViewProj"), loc(particleProgram_, "uCameraPos"), loc(particleProgram_, "uFog"),
         loc(particleProgram_, "uFogColor")};

  // Every primitive in one pair of buffers, indices made absolute.
  MeshData all;
  Range* ranges[3] = {primitives_, coarsePrimitives_, tinyPrimitives_};
  for (int k = 0; k < 24; ++k) {
    MeshData m = buildPrimitive(PrimitiveMesh(k % 8), MeshDetail(k / 8));
    uint32_t base = uint32_t(all.vertices.size());
    ranges[k / 8][k % 8] = {GLint(all.indices.size()), GLsizei(m.indices.size())};
    all.vertices.insert(all.vertices.end(), m.vertices.begin(), m.vertices.end());
    for (uint32_t i : m.indices) all.indices.push_back(base + i);
  }
  glGenBuffers(1, &primitiveVbo_);
  glGenBuffers(1, &primitiveIbo_);
  glBindBuffer(GL_ARRAY_BUFFER, primitiveVbo_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(all.vertices.size() * sizeof(MeshVertex)), all.vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, primitiveIbo_);
  primitiveVao_ = makeVao(primitiveVbo_, primitiveIbo_);
  glBindVertexArray(primitiveVao_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(all.indices.size() * sizeof(uint32_t)), all.indices.data(), GL_STATIC_DRAW);
  glBindVertexArray(0);
  glGenVertexArrays(1, &emptyVao_);
  glGenBuffers(1, &instanceVbo_);

  glGenVertexArrays(1, &particleVao_);
  glGenBuffers(1, &particleVbo_);
  glGenBuffers(1, &particleIbo_);
  glBindVertexArray(particleVao_);
  glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, particleIbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), reinterpret_cast<void*>(offsetof(ParticleVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), reinterpret_cast<void*>(offsetof(ParticleVertex, corner)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex), reinterpret_cast<void*>(offsetof(ParticleVertex, color)));
  glBindVertexArray(0);

  lineViewProj_ = loc(lineProgram_, "uViewProj");
  glGenVertexArrays(1, &lineVao_);
  glGenBuffers(1, &lineVbo_);
  glBindVertexArray(lineVao_);
  glBindBuffer(GL_ARRAY_BUFFER, lineVbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex), reinterpret_cast<void*>(offsetof(LineVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex), reinterpret_cast<void*>(offsetof(LineVertex, color)));
  glBindVertexArray(0);

  Registry& reg = Registry::instance();
  meshInfo_ = reg.find(typeid(MeshRenderer));
  instancesInfo_ = reg.find(typeid(MeshInstances));
  groundInfo_ = reg.find(typeid(GroundPlane));
  particleInfo_ = reg.find(typeid(ParticleSystem));
  cameraInfo_ = reg.find(typeid(Camera));
  lightInfo_ = reg.find(typeid(Light));
  canvasInfo_ = reg.find(typeid(Canvas));
  opaque_.reserve(512);
  instances_.reserve(640);
  opaqueBatches_.reserve(64);
  translucentBatches_.reserve(64);
  translucent_.reserve(128);
  particleVertices_.reserve(4096);
  particleSystems_.reserve(64);
  instanceSets_.reserve(8);
  // One program of each layout of fragment inputs (see the shaders): the rasteriser's
  // set-up routine of a layout serves every program with it, the screens' included, and
  // each other program's own first draw costs a fraction of a millisecond.
  primePrograms({meshPrograms_[0], meshPrograms_[3]});
  return true;
}

SceneRenderer::~SceneRenderer() {
  for (auto& [key, r] : roads_) {
    glDeleteVertexArrays(1, &r.vao);
    glDeleteBuffers(1, &r.vbo);
    glDeleteBuffers(1, &r.ibo);
  }
  GLuint vaos[] = {primitiveVao_, emptyVao_, particleVao_, lineVao_};
  GLuint buffers[] = {primitiveVbo_, primitiveIbo_, particleVbo_, particleIbo_, instanceVbo_, lineVbo_};
  glDeleteVertexArrays(4, vaos);
  glDeleteBuffers(6, buffers);
  glDeleteProgram(lineProgram_);
  for (GLuint p : meshPrograms_) glDeleteProgram(p);
  glDeleteProgram(skyProgram_);
  glDeleteProgram(columnProgram_);
  if (columnTexture_) glDeleteTextures(1, &columnTexture_);
  if (skyPicture_) glDeleteTextures(1, &skyPicture_);
  if (skyPictureFbo_) glDeleteFramebuffers(1, &skyPictureFbo_);
  if (skyDepth_) glDeleteRenderbuffers(1, &skyDepth_);
  glDeleteProgram(particleProgram_);
}

// ---- collecting

void SceneRenderer::collect(Runtime& rt, int width, int height, std::vector<Canvas*>& canvases) {
  rt_ = &rt;
  frame_ = rt.time().frameCount;
  opaque_.clear();
  translucent_.clear();
  previewItems_.clear();
  previews_.clear();
  particleVertices_.clear();
  lineVertices_.clear();
  if (const Gizmos* g = rt.findSystem<Gizmos>(); g && g->enabled()) {
    if (lineVertices_.capacity() == 0) lineVertices_.reserve(8192);
    for (const GizmoLine& l : g->lines()) {
      const Vec4 c(l.color.r, l.color.g, l.color.b, l.color.a);
      lineVertices_.push_back({l.a, c});
      lineVertices_.push_back({l.b, c});
    }
  }
  haveCamera_ = haveLight_ = haveSky_ = haveGround_ = false;
  cameraPriority_ = -1;
  const RenderSettingsState& rs = RenderSettings::state();
  ambient_ = rgb(rs.ambientLight);
  fogColor_ = rgb(rs.fogColor);
  fog_ = rs.fog ? Vec4(float(int(rs.fogMode)), rs.fogDensity, rs.fogStartDistance, rs.fogEndDistance) : Vec4(0);
  clearColor_ = fogColor_;
  // Where the fog leaves less than 1/255 of a colour, nothing shows through it.
  fogFar_ = 0;
  if (rs.fog && rs.fogMode == FogMode::ExponentialSquared && rs.fogDensity > 0) fogFar_ = 2.36f / rs.fogDensity;
  else if (rs.fog && rs.fogMode == FogMode::Exponential && rs.fogDensity > 0) fogFar_ = 5.55f / rs.fogDensity;
  else if (rs.fog && rs.fogMode == FogMode::Linear && rs.fogEndDistance > 0) fogFar_ = rs.fogEndDistance;
  float fov = 60, nearClip = 0.3f, farClip = 1000;

  // One pass finds the meshes, the camera (one tagged "MainCamera" wins), the light
  // and the canvases; what depends on the camera is finished after it.
  for (GameObject* root : rt.roots()) visit(*root, glm::mat4(1), canvases);

  if (!haveLight_) {
    lightDir_ = glm::normalize(Vec3(0.3f, -1, 0.5f));
    lightColor_ = Vec3(1);
  }
  if (haveCamera_) {
    fov = std::clamp(cameraFov_, 1.0f, 179.0f);
    nearClip = std::max(cameraNear_, 0.001f);
    farClip = std::max(cameraFar_, nearClip * 2);
  }
  float aspect = height > 0 ? float(width) / float(height) : 1;
  view_ = glm::lookAtLH(cameraPos_, cameraPos_ + cameraForward_, cameraUp_);
  proj_ = glm::perspectiveLH_NO(fov * kDeg2Rad, aspect, nearClip, farClip);
  viewProj_ = proj_ * view_;
  // The view volume's planes (Gribb and Hartmann), each as (normal, distance).
  glm::mat4 t = glm::transpose(viewProj_);
  Vec4 planes[6] = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
  for (int i = 0; i < 6; ++i) frustum_[i] = planes[i] / glm::length(Vec3(planes[i]));
  // Pixels per world unit at unit distance along the view.
  pixelsPerUnit_ = proj_[1][1] * float(std::max(height, 1)) / 2;

  cull(opaque_);
  cull(translucent_);
  for (Item& it : translucent_) it.depth = glm::dot(Vec3(it.model[3]) - cameraPos_, cameraForward_);
  std::sort(translucent_.begin(), translucent_.end(), [](const Item& a, const Item& b) { return a.depth > b.depth; });
  // Opaque meshes in any order: grouped so each mesh and shading is one draw.
  std::sort(opaque_.begin(), opaque_.end(), [](const Item& a, const Item& b) {
    if (a.vao != b.vao) return a.vao < b.vao;
    if (a.range.first != b.range.first) return a.range.first < b.range.first;
    if (a.shading != b.shading) return a.shading < b.shading;
    return a.mirrored < b.mirrored;
  });
  instances_.clear();
  opaqueBatches_.clear();
  translucentBatches_.clear();
  batch(opaque_, opaqueBatches_);
  addInstanceGroups(false, opaqueBatches_);
  // Instanced translucent copies are shadows and glows lying low: under the rest.
  addInstanceGroups(true, translucentBatches_);
  batch(translucent_, translucentBatches_);
  instanceSets_.clear();
  // Each preview's items become its own batches, after the scene's instances.
  previewBatches_.clear();
  for (Preview& p : previews_) {
    size_t items = p.batchCount;
    p.batchCount = 0;
    size_t first = previewBatches_.size();
    for (size_t i = 0; i < items; ++i) {
      const Item& it = previewItems_[p.firstBatch + i];
      Instance in;
      in.model = it.model;
      for (int c = 0; c < 3; ++c) in.normal[c] = it.normal[c];
      in.color = it.color;
      in.emission = Vec4(it.emission, it.specular);
      instances_.push_back(in);
      // One batch per item: previews are few and small.
      previewBatches_.push_back({it.vao, it.range, it.shading, it.mirrored, instances_.size() - 1, 1});
    }
    p.firstBatch = first;
    p.batchCount = previewBatches_.size() - first;
  }
  for (const ParticleSystem* p : particleSystems_) addParticles(*p);
  particleSystems_.clear();

  // Roads whose scene is gone are dropped a little later, not at once, so a road
  // hidden for a frame keeps its mesh.
  for (auto it = roads_.begin(); it != roads_.end();) {
    if (frame_ - it->second.seen > 120) {
      glDeleteVertexArrays(1, &it->second.vao);
      glDeleteBuffers(1, &it->second.vbo);
      glDeleteBuffers(1, &it->second.ibo);
      it = roads_.erase(it);
    } else {
      ++it;
    }
  }
}

void SceneRenderer::visit(GameObject& o, const glm::mat4& parent, std::vector<Canvas*>& canvases) {
  if (!o.activeInHierarchy() || o.destroyed()) return;
  const glm::mat4 world = parent * localMatrix(o.transform());
  for (const auto& up : o.components()) {
    Component& c = *up;
    if (!c.isActiveAndEnabled()) continue;
    const ClassInfo* ci = c.classInfo();
    if (!ci) continue;
    if (ci == meshInfo_ || ci->isA(meshInfo_)) {
      addMesh(static_cast<const MeshRenderer&>(c), world);
    } else if (ci == groundInfo_) {
      if (!haveGround_) {
        const GroundPlane& g = static_cast<const GroundPlane&>(c);
        haveGround_ = true;
        groundColor_ = rgb(g.color);
        groundHeight_ = Vec3(world * Vec4(0, g.height, 0, 1)).y;
      }
    } else if (ci == instancesInfo_) {
      instanceSets_.push_back({static_cast<const MeshInstances*>(&c), world, world == glm::mat4(1)});
    } else if (ci == particleInfo_ || ci->isA(particleInfo_)) {
      particleSystems_.push_back(static_cast<const ParticleSystem*>(&c));
    } else if (ci == cameraInfo_ || ci->isA(cameraInfo_)) {
      int priority = o.compareTag("MainCamera") ? 1 : 0;
      if (priority > cameraPriority_) {
        const Camera& cam = static_cast<const Camera&>(c);
        cameraPriority_ = priority;
        haveCamera_ = true;
        cameraPos_ = Vec3(world[3]);
        cameraForward_ = glm::normalize(Vec3(world[2]));
        cameraUp_ = glm::normalize(Vec3(world[1]));
        cameraRight_ = glm::normalize(Vec3(world[0]));
        cameraFov_ = cam.fieldOfView;
        cameraNear_ = cam.nearClipPlane;
        cameraFar_ = cam.farClipPlane;
        cameraClear_ = cam.clearFlags;
        cameraBackground_ = rgb(cam.backgroundColor);
      }
    } else if (ci == lightInfo_ || ci->isA(lightInfo_)) {
      const Light& l = static_cast<const Light&>(c);
      if (l.type == LightType::Directional && !haveLight_) {
        haveLight_ = true;
        lightDir_ = glm::normalize(Vec3(world[2]));
        lightColor_ = rgb(l.color) * l.intensity;
      }
    } else if (ci == canvasInfo_ || ci->isA(canvasInfo_)) {
      // The screens are drawn by their own pass, over the scene.
      canvases.push_back(static_cast<Canvas*>(&c));
      visitScreen(o, Rect{});
      return;
    }
  }
  const Transform& t = o.transform();
  for (int i = 0; i < t.childCount(); ++i) visit(t.child(i)->gameObject(), world, canvases);
}

namespace {
constexpr int kUiLayer = 5;
}  // namespace

void SceneRenderer::visitScreen(GameObject& o, const Rect& element) {
  if (!o.activeInHierarchy() || o.destroyed()) return;
  if (const auto* group = o.getComponent<CanvasGroup>(); group && group->alpha() < 0.01f) return;
  Rect here = element;
  if (const auto* rt = o.getComponent<RectTransform>()) {
    Rect r = rt->screenRect();
    if (r.width > 1 && r.height > 1) here = r;
  } else if (o.layer() == kUiLayer && here.width > 1) {
    // A model shown in a screen element: its meshes, turned three quarters to the view.
    size_t o0 = opaque_.size(), t0 = translucent_.size();
    std::vector<Canvas*>& none = ignoredCanvases_;
    const Transform& t = o.transform();
    glm::mat4 root = glm::rotate(glm::mat4(1), 0.6f, Vec3(0, 1, 0)) * glm::rotate(glm::mat4(1), 0.35f, Vec3(1, 0, 0)) *
                     glm::scale(glm::mat4(1), t.localScale());
    for (const auto& up : o.components())
      if (up->isActiveAndEnabled() && up->classInfo() && up->classInfo()->isA(meshInfo_))
        addMesh(static_cast<const MeshRenderer&>(*up), root);
    for (int i = 0; i < t.childCount(); ++i) visit(t.child(i)->gameObject(), root, none);
    previews_.push_back({here, previewItems_.size(), 0});
    previewItems_.insert(previewItems_.end(), opaque_.begin() + long(o0), opaque_.end());
    previewItems_.insert(previewItems_.end(), translucent_.begin() + long(t0), translucent_.end());
    opaque_.resize(o0);
    translucent_.resize(t0);
    previews_.back().batchCount = previewItems_.size() - previews_.back().firstBatch;  // items, for now
    return;
  }
  const Transform& t = o.transform();
  for (int i = 0; i < t.childCount(); ++i) visitScreen(t.child(i)->gameObject(), here);
}

void SceneRenderer::drawPreviews(int width, int height) {
  if (previews_.empty()) return;
  // The frame's depth is of no more use: one clear of all of it serves every preview
  // that overlaps no earlier one. A software rasteriser clears a part of a buffer by
  // drawing, which needs a set-up routine of its own the first time (a few ms).
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  auto pixels = [](const Rect& r) {
    return std::array<GLint, 4>{GLint(r.x), GLint(r.y), GLint(r.width), GLint(r.height)};
  };
  for (size_t i = 0; i < previews_.size(); ++i) {
    const Preview& p = previews_[i];
    const auto [x, y, w, h] = pixels(p.rect);
    glViewport(x, y, w, h);
    glScissor(x, y, w, h);
    for (size_t j = 0; j < i; ++j) {
      const auto [ox, oy, ow, oh] = pixels(previews_[j].rect);
      if (x < ox + ow && ox < x + w && y < oy + oh && oy < y + h) {
        glClear(GL_DEPTH_BUFFER_BIT);
        break;
      }
    }
    // A head-sized model one unit across, seen from the front and a little above.
    glm::mat4 view = glm::lookAtLH(Vec3(0, 0.35f, -2.4f), Vec3(0, 0.2f, 0), Vec3(0, 1, 0));
    glm::mat4 proj = glm::perspectiveLH_NO(30 * kDeg2Rad, float(w) / float(std::max(h, 1)), 0.1f, 20.0f);
    glm::mat4 vp = proj * view;
    Vec3 eye(0, 0.35f, -2.4f);
    Vec4 noFog(0);
    for (int k = 0; k < kShadings; ++k) {
      if (!meshPrograms_[k]) continue;
      glUseProgram(meshPrograms_[k]);
      glUniformMatrix4fv(mu_[k].viewProj, 1, GL_FALSE, glm::value_ptr(vp));
      glUniform3fv(mu_[k].cameraPos, 1, glm::value_ptr(eye));
      glUniform4fv(mu_[k].fog, 1, glm::value_ptr(noFog));
    }
    drawBatches(std::span<const Batch>(previewBatches_.data() + p.firstBatch, p.batchCount));
  }
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, width, height);
}

void SceneRenderer::addMesh(const MeshRenderer& r, const glm::mat4& world) {
  const Material* m = r.material.get();
  Item it;
  it.color = m ? Vec4(m->color.r, m->color.g, m->color.b, m->color.a) : Vec4(0.8f, 0.8f, 0.8f, 1);
  it.emission = m ? rgb(m->emission) : Vec3(0);
  it.specular = surfaceSpecular(m);
  const bool translucent = surfaceTranslucent(m);
  const SurfaceShading shading = surfaceShading(m);
  if (shading == SurfaceShading::Sky) {
    // A gradient material paints the sky behind everything, whatever its mesh.
    if (!haveSky_) {
      haveSky_ = true;
      skyTop_ = rgb(m->color);
      skyHorizon_ = skyTop_;
      for (const MaterialColor& c : m->colors)
        if (c.name == "_DepthColor2") {
          skyHorizon_ = rgb(c.value);
          break;
        }
    }
    return;
  }
  it.shading = Shading(int(shading));
  if (it.shading == Shading::Unlit) {
    it.shading = Shading::Lit;
    it.specular = 0;
    unlitAsLit(it.color, it.emission);
  }
  if (r.mesh == PrimitiveMesh::Road) {
    const RoadMesh* rm = r.gameObject().getComponent<RoadMesh>();
    Road* road = rm ? this->road(*rm) : nullptr;
    if (!road || road->count == 0) return;
    it.model = glm::mat4(1);
    it.radius = -1;  // built in world space; never culled
    // The road covers much of the screen: its highlight is lit per vertex.
    if (it.shading == Shading::Shiny) it.shading = Shading::Lit;
    it.vao = road->vao;
    it.range = {0, road->count};
  } else {
    int k = std::clamp(int(r.mesh), 0, 6);
    it.radius = primitiveRadius(PrimitiveMesh(k));
    it.primitive = k;
    it.model = world;
    it.vao = primitiveVao_;
    it.range = primitives_[k];
  }
  glm::mat3 linear(it.model);
  float det = glm::determinant(linear);
  if (std::fabs(det) < 1e-12f) return;  // flattened to nothing
  it.normal = glm::transpose(glm::inverse(linear));
  it.mirrored = det < 0;
  (translucent ? translucent_ : opaque_).push_back(it);
}

void SceneRenderer::addInstanceGroups(bool translucent, std::vector<Batch>& batches) {
  for (const InstanceSet& set : instanceSets_) {
    const glm::mat3 worldNormal = glm::transpose(glm::inverse(glm::mat3(set.world)));
    const float worldScale = set.identity ? 1.0f
                                          : std::max({glm::length(Vec3(set.world[0])), glm::length(Vec3(set.world[1])),
                                                      glm::length(Vec3(set.world[2]))});
    for (const MeshInstanceGroup& g : set.set->groups()) {
      if (g.translucent != translucent) continue;
      const int k = std::clamp(int(g.mesh), 0, 6);
      const bool unlit = g.shading == SurfaceShading::Unlit;
      const Shading shading = unlit ? Shading::Lit : Shading(int(g.shading));
      // A pass per level of detail, so each is one draw.
      const Range* ranges[3] = {primitives_, coarsePrimitives_, tinyPrimitives_};
      for (int detail = 2; detail <= 3; ++detail) {
        const size_t first = instances_.size();
        for (const MeshInstance& in : g.instances) {
          Vec3 c = set.identity ? in.center : Vec3(set.world * Vec4(in.center, 1));
          // Scenery is plentiful and fogged far off: dropped sooner and simplified
          // sooner than a lone mesh. It is low-poly by design: the coarse mesh up close,
          // the tiny one under 20 pixels in radius, where its facets cannot be told
          // from the coarse one's at a phone's size and a software rasteriser spends
          // most of a prop's time on its triangles.
          int v = visibility(c, in.radius * worldScale, 1.5f, std::numeric_limits<float>::infinity(), 20.0f);
          if ((v == 1 ? 2 : v) != detail) continue;
          Instance out;
          out.model = set.identity ? in.model : set.world * in.model;
          glm::mat3 n = set.identity ? in.normal : worldNormal * in.normal;
          for (int col = 0; col < 3; ++col) out.normal[col] = n[col];
          out.color = in.color;
          out.emission = in.emission;
          if (unlit) {
            Vec3 emission(out.emission);
            unlitAsLit(out.color, emission);
            out.emission = Vec4(emission, 0);
          }
          instances_.push_back(out);
        }
        if (instances_.size() == first) continue;
        if (!translucent) {
          // Nearest first, so the depth test spares the pixels of the props behind.
          auto depth = [&](const Instance& i) { return glm::dot(Vec3(i.model[3]) - cameraPos_, cameraForward_); };
          std::sort(instances_.begin() + long(first), instances_.end(),
                    [&](const Instance& a, const Instance& b) { return depth(a) < depth(b); });
        }
        batches.push_back({primitiveVao_, ranges[detail - 1][k], shading, false, first, instances_.size() - first});
      }
    }
  }
}

SceneRenderer::Road* SceneRenderer::road(const RoadMesh& rm) {
  const SplinePath* path = rm.spline.get();
  if (!path) return nullptr;
  ByteHash h;
  h.value(slotKey(path->slotId()));
  h.value(rm.width);
  h.value(path->closed());
  for (const Vec3& p : path->points()) h.value(p);
  glm::mat4 m = path->transform().localToWorld();
  h.bytes(glm::value_ptr(m), sizeof m);
  Road& r = roads_[slotKey(rm.slotId())];
  r.seen = frame_;
  if (r.vao && r.key == h.h) return &r;
  // Built when the road first shows and again only when its path changes.
  MeshData mesh = buildRoad(*path, rm.width);
  if (!r.vao) {
    glGenBuffers(1, &r.vbo);
    glGenBuffers(1, &r.ibo);
    r.vao = makeVao(r.vbo, r.ibo);
  }
  glBindVertexArray(r.vao);
  glBindBuffer(GL_ARRAY_BUFFER, r.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices.size() * sizeof(MeshVertex)), mesh.vertices.data(), GL_STATIC_DRAW);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.indices.size() * sizeof(uint32_t)), mesh.indices.data(), GL_STATIC_DRAW);
  glBindVertexArray(0);
  r.count = GLsizei(mesh.indices.size());
  r.key = h.h;
  return &r;
}

void SceneRenderer::addParticles(const ParticleSystem& ps) {
  // An even pick of the share to draw, the same particles every frame.
  float carry = 1 - particleShare_ * 0.5f;
  for (const Particle& p : ps.particles()) {
    carry += particleShare_;
    if (carry < 1) continue;
    carry -= 1;
    float half = ps.currentSize(p) * 0.5f;
    Color c = ps.currentColor(p);
    if (!(half > 0) || c.a <= 0) continue;
    Vec3 r = cameraRight_ * half, u = cameraUp_ * half;
    Vec4 col(c.r, c.g, c.b, c.a);
    particleVertices_.push_back({p.position - r - u, {-1, -1}, col});
    particleVertices_.push_back({p.position + r - u, {1, -1}, col});
    particleVertices_.push_back({p.position + r + u, {1, 1}, col});
    particleVertices_.push_back({p.position - r + u, {-1, 1}, col});
  }
}

int SceneRenderer::visibility(const Vec3& c, float r, float minPixels, float coarsePixels, float tinyPixels) const {
  for (const Vec4& p : frustum_)
    if (glm::dot(Vec3(p), c) + p.w < -r) return 0;
  float depth = glm::dot(c - cameraPos_, cameraForward_);
  if (fogFar_ > 0 && depth - r > fogFar_) return 0;
  if (depth > r) {
    // Below a quarter pixel a mesh covers no pixel centre worth drawing; below coarsePixels
    // coarse meshes look the same.
    float pixels = r / depth * pixelsPerUnit_;
    if (pixels < minPixels) return 0;
    if (pixels < tinyPixels) return 3;
    if (pixels < coarsePixels) return 2;
  }
  return 1;
}

void SceneRenderer::cull(std::vector<Item>& items) const {
  std::erase_if(items, [&](Item& it) {
    if (it.radius < 0) return false;
    Vec3 c(it.model[3]);
    float scale = std::max({glm::length(Vec3(it.model[0])), glm::length(Vec3(it.model[1])), glm::length(Vec3(it.model[2]))});
    // Coarse meshes from a larger size on screen at lower quality.
    int v = visibility(c, it.radius * scale, 0.25f, coarsePixels_);
    if (v == 0) return true;
    if (v >= 2 && it.primitive >= 0) it.range = coarsePrimitives_[it.primitive];
    return false;
  });
}

// ---- drawing

void SceneRenderer::batch(const std::vector<Item>& items, std::vector<Batch>& batches) {
  for (const Item& it : items) {
    Instance in;
    in.model = it.model;
    for (int c = 0; c < 3; ++c) in.normal[c] = it.normal[c];
    in.color = it.color;
    in.emission = Vec4(it.emission, it.specular);
    instances_.push_back(in);
    if (!batches.empty()) {
      Batch& b = batches.back();
      if (b.vao == it.vao && b.range.first == it.range.first && b.shading == it.shading && b.mirrored == it.mirrored) {
        ++b.count;
        continue;
      }
    }
    batches.push_back({it.vao, it.range, it.shading, it.mirrored, instances_.size() - 1, 1});
  }
}

void SceneRenderer::drawBatches(std::span<const Batch> batches) {
  int program = -1;
  for (const Batch& b : batches) {
    if (int(b.shading) != program) {
      program = int(b.shading);
      glUseProgram(meshPrograms_[program]);
    }
    glBindVertexArray(b.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    const size_t base = b.first * sizeof(Instance);
    auto at = [&](size_t offset) { return reinterpret_cast<void*>(base + offset); };
    for (GLuint c = 0; c < 4; ++c)
      glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), at(offsetof(Instance, model) + c * sizeof(Vec4)));
    for (GLuint c = 0; c < 3; ++c)
      glVertexAttribPointer(6 + c, 3, GL_FLOAT, GL_FALSE, sizeof(Instance), at(offsetof(Instance, normal) + c * sizeof(Vec3)));
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), at(offsetof(Instance, color)));
    glVertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), at(offsetof(Instance, emission)));
    glFrontFace(b.mirrored ? GL_CW : GL_CCW);
    glDrawElementsInstanced(GL_TRIANGLES, b.range.count, GL_UNSIGNED_INT,
                            reinterpret_cast<void*>(uintptr_t(b.range.first) * sizeof(uint32_t)), GLsizei(b.count));
  }
  glFrontFace(GL_CCW);
}

Vec4 SceneRenderer::groundLook() const {
  // The ground is lit as a face looking up; none when the camera is under it.
  float depth = haveGround_ ? cameraPos_.y - groundHeight_ : 0;
  Vec3 lit = groundColor_ * (ambient_ + lightColor_ * std::max(-lightDir_.y, 0.0f));
  return depth > 0 ? Vec4(lit, depth) : Vec4(0);
}

void SceneRenderer::fillSkyColumn(int height) {
  const int rows = std::max(1, height);
  std::swap(column_, lastColumn_);
  column_.resize(size_t(rows) * 4);
  glm::mat4 inv = glm::inverse(viewProj_);
  const Vec4 ground = groundLook();
  // As the shaders' fogFactor().
  auto fogFactor = [&](float d) {
    float f = 1;
    if (fog_.x > 2.5f) { float e = fog_.y * d; f = std::exp(-e * e); }
    else if (fog_.x > 1.5f) f = std::exp(-fog_.y * d);
    else if (fog_.x > 0.5f) f = (fog_.w - d) / std::max(fog_.w - fog_.z, 0.0001f);
    return std::clamp(f, 0.0f, 1.0f);
  };
  // The colours are the grid's, worked out along the screen's middle column.
  for (int r = 0; r < rows; ++r) {
    float py = (float(r) + 0.5f) / float(rows) * 2 - 1;
    Vec4 far = inv * Vec4(0, py, 1, 1), near = inv * Vec4(0, py, -1, 1);
    float y = glm::normalize(Vec3(far) / far.w - Vec3(near) / near.w).y;
    float t = std::clamp((y + 0.03f) / 0.25f, 0.0f, 1.0f);
    Vec3 c = glm::mix(skyHorizon_, skyTop_, t * t * (3 - 2 * t));
    if (ground.w > 0 && y < 0) c = glm::mix(fogColor_, Vec3(ground), fogFactor(ground.w / std::max(-y, 0.0001f)));
    uint8_t* texel = &column_[size_t(r) * 4];
    for (int k = 0; k < 3; ++k) texel[k] = uint8_t(std::clamp(c[k], 0.0f, 1.0f) * 255 + 0.5f);
    texel[3] = 255;
  }
  columnHeld_ = column_ == lastColumn_ ? columnHeld_ + 1 : 0;
}

SceneRenderer::SkyCopy SceneRenderer::copySkyColumn(int width, int height, int firstRow, int endRow) {
  GLint samples = 0, target = 0, read = 0;
  glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
  if (samples > 0 || width <= 0 || height <= 0 || int(column_.size() / 4) != height) return SkyCopy::None;
  // Into the window only: the smaller target of a lower quality keeps its own byte
  // order, into which a software rasteriser copies by drawing, for more than the column.
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
  if (target != 0) return SkyCopy::None;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  glDisable(GL_SCISSOR_TEST);  // it would cut the depth's clear and the copy short
  // A software rasteriser copies a picture row by row in memory when nothing is
  // scaled, flipped or converted, for a small part of what drawing it costs. A window
  // keeps its rows top first and a texture bottom first, so the picture is made upside
  // down and copied flipped, which comes out as a plain copy.
  const bool made = skyPicture_ && skyPictureSize_[0] == width && skyPictureSize_[1] == height &&
                    skyPictureColumn_ == column_;
  if (!made) {
    // Made once the column has held still for a few frames: a camera that keeps
    // tilting would make one every frame, and the first frame is drawn sooner without.
    if (columnHeld_ < 2) return SkyCopy::None;
    if (!skyPicture_) {
      glGenTextures(1, &skyPicture_);
      glGenFramebuffers(1, &skyPictureFbo_);
    }
    // The window's own byte order on the desktop, so no texel is converted; the
    // unsized internal format lets the driver keep the bytes as they are given.
#ifdef GL_BGRA
    const GLenum format = es_ ? GL_RGBA : GL_BGRA;
#else
    const GLenum format = GL_RGBA;  // the browser's ES has no other, and es_ is set
#endif
    std::vector<uint32_t> picture(size_t(width) * size_t(height));
    for (int r = 0; r < height; ++r) {
      const uint8_t* c = &column_[size_t(r) * 4];
      const uint8_t texel[4] = {es_ ? c[0] : c[2], c[1], es_ ? c[2] : c[0], c[3]};
      uint32_t value;
      std::memcpy(&value, texel, 4);
      std::fill_n(picture.begin() + ptrdiff_t(height - 1 - r) * width, width, value);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, skyPicture_);
    const bool resized = skyPictureSize_[0] != width || skyPictureSize_[1] != height;
    if (resized) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, format, GL_UNSIGNED_BYTE, picture.data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    } else {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, picture.data());
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, skyPictureFbo_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, skyPicture_, 0);
    if (resized) attachClearedDepth(width, height);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    skyPictureSize_[0] = width;
    skyPictureSize_[1] = height;
    skyPictureColumn_ = column_;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, skyPictureFbo_);
  if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    return SkyCopy::None;
  }
  // The window's rows firstRow to endRow are the picture's height - endRow to
  // height - firstRow, upside down.
  auto blit = [&](GLbitfield mask) {
    glBlitFramebuffer(0, height - endRow, width, height - firstRow, 0, endRow, width, firstRow, mask, GL_NEAREST);
  };
  SkyCopy copy = skyDepthMask_ ? SkyCopy::ColourAndDepth : SkyCopy::Colour;
  if (!made && skyDepthMask_) {
    // The depth formats must match for the driver to copy depth; where they do not,
    // nothing is copied and the error says so, and the depth is cleared after all.
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
    blit(GL_COLOR_BUFFER_BIT | skyDepthMask_);
    if (glGetError() != GL_NO_ERROR) {
      skyDepthMask_ = 0;
      blit(GL_COLOR_BUFFER_BIT);
      copy = SkyCopy::Colour;
    }
  } else {
    blit(GL_COLOR_BUFFER_BIT | skyDepthMask_);
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
  return copy;
}

void SceneRenderer::attachClearedDepth(int width, int height) {
  skyDepthMask_ = 0;
  if (!clearsByCopy_) return;
  // A buffer of the window's own depth format, cleared once.
  GLint depth = 0, stencil = 0;
  const GLenum depthName = GL_DEPTH, stencilName = GL_STENCIL;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  GLint type = GL_NONE, component = GL_NONE;
  glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, depthName, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  if (type != GL_NONE) {
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, depthName, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth);
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, depthName, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE,
                                          &component);
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, stencilName, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &type);
    if (type != GL_NONE)
      glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, stencilName, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                            &stencil);
  }
  GLenum format = GL_NONE;
  if (depth == 24 && stencil == 8) format = GL_DEPTH24_STENCIL8;
  else if (depth == 24 && stencil == 0) format = GL_DEPTH_COMPONENT24;
  else if (depth == 16 && stencil == 0) format = GL_DEPTH_COMPONENT16;
  else if (depth == 32 && stencil == 0 && component == GL_FLOAT) format = GL_DEPTH_COMPONENT32F;
#ifdef GL_DEPTH_COMPONENT32
  else if (depth == 32 && stencil == 0 && component == GL_UNSIGNED_NORMALIZED) format = GL_DEPTH_COMPONENT32;
#endif
  if (format == GL_NONE) return;
  if (!skyDepth_) glGenRenderbuffers(1, &skyDepth_);
  glBindRenderbuffer(GL_RENDERBUFFER, skyDepth_);
  glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
  const GLenum attachment = stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
  glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, attachment, GL_RENDERBUFFER, skyDepth_);
  glDepthMask(GL_TRUE);  // the clear values are never changed from 1 and 0
  glClear(GL_DEPTH_BUFFER_BIT | (stencil ? GL_STENCIL_BUFFER_BIT : 0));
  skyDepthMask_ = GL_DEPTH_BUFFER_BIT | (stencil ? GL_STENCIL_BUFFER_BIT : 0);
}

void SceneRenderer::drawSkyColumn() {
  const int rows = int(column_.size() / 4);
  if (!columnTexture_ || rows != columnRows_) {
    // A texel per row of pixels, so the nearest texel is exact.
    if (!columnTexture_) glGenTextures(1, &columnTexture_);
    glBindTexture(GL_TEXTURE_2D, columnTexture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, rows, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    columnRows_ = rows;
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, columnTexture_);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, rows, GL_RGBA, GL_UNSIGNED_BYTE, column_.data());
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glUseProgram(columnProgram_);
  glUniform1i(columnTextureLoc_, 0);
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

void SceneRenderer::drawSky() {
  // After the opaque meshes, at the far plane: the road, the ground's props and the
  // walls cover much of the frame, and the depth test spares those pixels the sky's.
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glUseProgram(skyProgram_);
  glm::mat4 inv = glm::inverse(viewProj_);
  glUniformMatrix4fv(su_.invViewProj, 1, GL_FALSE, glm::value_ptr(inv));
  glUniform3fv(su_.top, 1, glm::value_ptr(skyTop_));
  glUniform3fv(su_.horizon, 1, glm::value_ptr(skyHorizon_));
  const Vec4 ground = groundLook();
  glUniform4fv(su_.ground, 1, glm::value_ptr(ground));
  glUniform4fv(su_.fog, 1, glm::value_ptr(fog_));
  glUniform3fv(su_.fogColor, 1, glm::value_ptr(fogColor_));
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, shaders::kSkyColumns * shaders::kSkyRows * 6);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
}

void SceneRenderer::draw(int width, int height, int hiddenBelow, int hiddenAbove) {
  glViewport(0, 0, width, height);
  // The rows the screens leave to be seen: [firstRow, endRow), bottom up.
  const int firstRow = std::clamp(hiddenBelow, 0, height);
  const int endRow = std::max(firstRow, height - std::clamp(hiddenAbove, 0, height));
  const bool shown = endRow > firstRow, cut = shown && (firstRow > 0 || endRow < height);
  // With the camera level, the sky and the ground change from row to row only: a
  // column of colours, copied or stretched over the screen before the meshes, is the
  // cheapest way to fill it. A tilted camera gets the grid, after the meshes.
  const bool column = shown && haveCamera_ && haveSky_ && std::fabs(cameraRight_.y) < 0.01f;
  SkyCopy copied = SkyCopy::None;
  if (column) {
    fillSkyColumn(height);
    // Before the clear: a copy into a target the rasteriser has work queued for
    // waits for that work.
    copied = copySkyColumn(width, height, firstRow, endRow);
  }
  Vec3 clear = clearColor_;
  if (haveCamera_ && !haveSky_ && cameraClear_ == CameraClearFlags::SolidColor) clear = cameraBackground_;
  if (fog_.x == 0 && !haveSky_) clear = haveCamera_ ? cameraBackground_ : Vec3(0.1f);
  glClearColor(clear.x, clear.y, clear.z, 1);
  glDepthMask(GL_TRUE);
  // The sky paints every pixel the meshes leave, so the colour needs no clearing then;
  // under screens that cover the window nothing does.
  if (shown && copied != SkyCopy::ColourAndDepth)
    glClear(haveCamera_ && haveSky_ ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The instances go up even with no camera: the screens' models are among them.
  if (!instances_.empty()) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    if (instances_.size() > instanceCapacity_) {
      // Grows by doubling, so a steady scene stops reallocating after a few frames.
      instanceCapacity_ = std::max(instances_.size(), instanceCapacity_ * 2);
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity_ * sizeof(Instance)), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(instances_.size() * sizeof(Instance)), instances_.data());
  }
  if (!haveCamera_ || !shown) return;

  if (cut) {
    // Past the clear, which a software rasteriser would otherwise do by drawing.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, firstRow, width, endRow - firstRow);
  }
  if (column && copied == SkyCopy::None) {
    drawSkyColumn();
    // The column covers the screen: a software rasteriser starts filling it on its
    // thread now, while the meshes are submitted, rather than after them.
    glFlush();
  }
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  for (int k = 0; k < kShadings; ++k) {
    if (!meshPrograms_[k]) continue;
    const MeshUniforms& u = mu_[k];
    glUseProgram(meshPrograms_[k]);
    glUniformMatrix4fv(u.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj_));
    glUniform3fv(u.lightDir, 1, glm::value_ptr(lightDir_));
    glUniform3fv(u.lightColor, 1, glm::value_ptr(lightColor_));
    glUniform3fv(u.ambient, 1, glm::value_ptr(ambient_));
    glUniform3fv(u.cameraPos, 1, glm::value_ptr(cameraPos_));
    glUniform4fv(u.fog, 1, glm::value_ptr(fog_));
    glUniform3fv(u.fogColor, 1, glm::value_ptr(fogColor_));
  }
  glDisable(GL_BLEND);
  drawBatches(opaqueBatches_);
  if (haveSky_ && !column) drawSky();

  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glEnable(GL_CULL_FACE);
  drawBatches(translucentBatches_);

  if (!particleVertices_.empty()) {
    size_t quads = particleVertices_.size() / 4;
    glUseProgram(particleProgram_);
    glUniformMatrix4fv(pu_.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj_));
    glUniform3fv(pu_.cameraPos, 1, glm::value_ptr(cameraPos_));
    glUniform4fv(pu_.fog, 1, glm::value_ptr(fog_));
    glUniform3fv(pu_.fogColor, 1, glm::value_ptr(fogColor_));
    glBindVertexArray(particleVao_);
    if (quads > particleCapacity_) {
      // Grows by doubling, so a steady effect stops reallocating after a few frames.
      particleCapacity_ = std::max<size_t>(quads, particleCapacity_ * 2);
      std::vector<uint32_t> idx;
      idx.reserve(particleCapacity_ * 6);
      for (uint32_t q = 0; q < particleCapacity_; ++q)
        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(q * 4 + k);
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(uint32_t)), idx.data(), GL_STATIC_DRAW);
      glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(particleCapacity_ * 4 * sizeof(ParticleVertex)), nullptr, GL_STREAM_DRAW);
    }
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(particleVertices_.size() * sizeof(ParticleVertex)),
                    particleVertices_.data());
    glDisable(GL_CULL_FACE);
    glDrawElements(GL_TRIANGLES, GLsizei(quads * 6), GL_UNSIGNED_INT, nullptr);
  }
  if (!lineVertices_.empty()) {
    // Over everything, so a probe's sweep shows through the walls it hits.
    glDisable(GL_DEPTH_TEST);
    glUseProgram(lineProgram_);
    glUniformMatrix4fv(lineViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj_));
    glBindVertexArray(lineVao_);
    glBindBuffer(GL_ARRAY_BUFFER, lineVbo_);
    if (lineVertices_.size() > lineCapacity_) {
      lineCapacity_ = std::max(lineVertices_.size(), lineCapacity_ * 2);
      glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(lineCapacity_ * sizeof(LineVertex)), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(lineVertices_.size() * sizeof(LineVertex)), lineVertices_.data());
    glDrawArrays(GL_LINES, 0, GLsizei(lineVertices_.size()));
    glEnable(GL_DEPTH_TEST);
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glBindVertexArray(0);
}

}  // namespace lifespan
