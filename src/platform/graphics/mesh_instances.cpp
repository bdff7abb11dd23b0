/*
 * Sorts materials into shading kinds and files copies of primitive meshes into groups that share
 * mesh, shading and translucency. add() refuses what cannot be copied, then works out the normal
 * matrix, tinted colour and bounding sphere. The results are stored by value, so a later change to
 * the material does not reach copies already added.
 */
#include "platform/graphics/mesh_instances.h"

#include <algorithm>
#include <cmath>

#include "platform/core/registry.h"
#include "platform/graphics/material.h"

namespace lifespan {

SurfaceShading surfaceShading(const Material* m) {
  if (!m) return SurfaceShading::Lit;
  const std::string& s = m->shader;
  if (s == "Gradient") return SurfaceShading::Sky;
  if (s == "Unlit") return SurfaceShading::Unlit;
  if (s == "Soul") return SurfaceShading::Soul;
  if (s == "Blob") return SurfaceShading::Blob;
  // Any other name, "Standard" included, is decided by smoothness alone.
  return surfaceSpecular(m) > 0 ? SurfaceShading::Shiny : SurfaceShading::Lit;
}

float surfaceSpecular(const Material* m) {
  // Smoothness up to 0.4 gives 0, the default 0.5 gives about 0.06, and 1 or more gives 0.36.
  return m ? std::max(0.0f, std::min(m->smoothness, 1.0f) - 0.4f) * 0.6f : 0.0f;
}

bool surfaceTranslucent(const Material* m) {
  if (!m) return false;
  SurfaceShading s = surfaceShading(m);
  return m->transparent || m->color.a < 0.999f || s == SurfaceShading::Soul || s == SurfaceShading::Blob;
}

float primitiveRadius(PrimitiveMesh mesh) {
  // Indexed by the enum's value and rounded up: a unit box has a half diagonal of 0.866, stored as
  // 0.87. Road (7) is clamped to Quad's entry.
  static constexpr float kRadius[7] = {0.87f, 0.5f, 1.12f, 1.12f, 0.71f, 7.08f, 0.71f};
  return kRadius[std::clamp(int(mesh), 0, 6)];
}

bool MeshInstances::add(PrimitiveMesh mesh, const Material* material, const glm::mat4& model, const Color& tint) {
  SurfaceShading shading = surfaceShading(material);
  if (mesh == PrimitiveMesh::Road || shading == SurfaceShading::Sky) return false;
  glm::mat3 linear(model);
  // The negated test below also turns away a NaN determinant, which a plain "det <= 1e-12f" would
  // let through.
  float det = glm::determinant(linear);
  // Flattened or mirrored copies would need their own winding; scenery has none.
  if (!(det > 1e-12f)) return false;
  Color c = material ? material->color : Color{0.8f, 0.8f, 0.8f, 1};
  Color e = material ? material->emission : Color::black();
  MeshInstance in;
  in.model = model;
  // The inverse transpose keeps normals perpendicular to their surfaces under uneven scaling; the
  // determinant check above ensures the inverse exists.
  in.normal = glm::transpose(glm::inverse(linear));
  in.color = Vec4(c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a);
  in.emission = Vec4(e.r, e.g, e.b, surfaceSpecular(material));
  in.center = Vec3(model[3]);
  // The longest axis sizes the sphere: a box scaled by 1, 2 and 4 gets 0.87 * 4 = 3.48.
  float scale = std::max({glm::length(Vec3(model[0])), glm::length(Vec3(model[1])), glm::length(Vec3(model[2]))});
  in.radius = primitiveRadius(mesh) * scale;
  // The tint's alpha counts too, so an opaque material with a half-transparent tint lands in a
  // translucent group.
  const bool translucent = surfaceTranslucent(material) || in.color.w < 0.999f;
  auto g = std::find_if(groups_.begin(), groups_.end(), [&](const MeshInstanceGroup& x) {
    return x.mesh == mesh && x.shading == shading && x.translucent == translucent;
  });
  // Inserting may reallocate groups_, so g must be taken from the returned iterator.
  if (g == groups_.end()) g = groups_.insert(groups_.end(), MeshInstanceGroup{mesh, shading, translucent, {}});
  g->instances.push_back(in);
  return true;
}

int MeshInstances::count() const {
  size_t n = 0;
  for (const MeshInstanceGroup& g : groups_) n += g.instances.size();
  return int(n);
}

void MeshInstances::bind(ClassBuilder<MeshInstances>& b) { b.property("count", &MeshInstances::count); }

LIFESPAN_COMPONENT(MeshInstances)

void GroundPlane::bind(ClassBuilder<GroundPlane>& b) {
  b.field("color", &GroundPlane::color).field("height", &GroundPlane::height);
}

LIFESPAN_COMPONENT(GroundPlane)

}  // namespace lifespan
