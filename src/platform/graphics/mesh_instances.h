#pragma once
// Many copies of the unit primitives drawn without a scene object each: scenery along
// a road runs to a thousand copies, which as objects would cost a walk, a sort and a
// matrix inverse apiece every frame. Copies are filed by mesh and shading when added,
// with their colours and normal matrices worked out once, so the renderer draws each
// group as one instanced call after a bounding-sphere test per copy.
#include <vector>

#include "platform/core/registry_fwd.h"
#include "platform/graphics/mesh_renderer.h"

namespace lifespan {

// How a material shades; Sky paints the background instead of a mesh.
enum class SurfaceShading : int { Lit = 0, Unlit = 1, Soul = 2, Shiny = 3, Blob = 4, Sky = 5 };

SurfaceShading surfaceShading(const Material* m);
// The highlight's strength: only fairly smooth materials shine.
float surfaceSpecular(const Material* m);
bool surfaceTranslucent(const Material* m);
// Radius of the unit primitive's bounding sphere (mesh_renderer.h gives the sizes).
float primitiveRadius(PrimitiveMesh mesh);

struct MeshInstance {
  glm::mat4 model{1};
  glm::mat3 normal{1};
  Vec4 color{1, 1, 1, 1};
  Vec4 emission{0, 0, 0, 0};  // w: specular strength
  Vec3 center{0, 0, 0};       // bounding sphere in the component object's space
  float radius = 0;
};

struct MeshInstanceGroup {
  PrimitiveMesh mesh = PrimitiveMesh::Box;
  SurfaceShading shading = SurfaceShading::Lit;
  bool translucent = false;
  std::vector<MeshInstance> instances;
};

// Drawn while enabled and active in the hierarchy, in its object's space.
class MeshInstances : public Component {
 public:
  // Adds a copy of `mesh` shaded by `material` (tinted by `tint`) at `model`. Road,
  // sky materials and flattened matrices are refused (false): they cannot be copied.
  bool add(PrimitiveMesh mesh, const Material* material, const glm::mat4& model, const Color& tint = Color::white());
  void clear() { groups_.clear(); }
  // The groups live until the next add() or clear().
  const std::vector<MeshInstanceGroup>& groups() const { return groups_; }
  int count() const;

  static void bind(ClassBuilder<MeshInstances>& b);

 private:
  std::vector<MeshInstanceGroup> groups_;
};

// An endless flat ground at `height`, painted by the sky pass below the horizon and
// fogged with distance like a mesh: it costs no pixel beyond the sky's own. The first
// enabled one in the scene is drawn; only with a gradient sky.
class GroundPlane : public Component {
 public:
  Color color{0.5f, 0.5f, 0.5f, 1};
  float height = 0;

  static void bind(ClassBuilder<GroundPlane>& b);
};

}  // namespace lifespan
