/*
 * Rebuilds the scenery from nothing: Scatter clears the last result, samples the road into a
 * RoadOutline, then feeds ground, kerbs, lane dashes, wall shadows and props from that one
 * outline. Clearing comes first, so an early return leaves no scenery behind. The ground height is
 * worked out before the plane and the layout, which both stand on it. layoutProps returns indices
 * into the choices, and the recipe parts are kept in the same order so an index finds its meshes.
 */
#include "scenery/prop_scatter.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/registry.h"
#include "platform/graphics/material.h"
#include "platform/graphics/mesh_instances.h"
#include "platform/path/path_placement.h"
#include "platform/path/spline_path.h"
#include "platform/physics/colliders.h"
#include "scenery/road_outline.h"

namespace lifespan {

namespace {

// A unit quad laid flat on the road, facing up: `width` across and `length` along.
glm::mat4 flat(const PathSample& s, const Vec3& at, float width, float length) {
  // The columns carry the quad's own axes onto the road, so its corner (0.5, 0.5, 0) lands half a
  // width to the right and half a length ahead of `at`.
  glm::mat4 m(1);
  m[0] = Vec4(s.right * width, 0);
  m[1] = Vec4(s.forward * length, 0);
  m[2] = Vec4(-s.up, 0);  // the quad faces its -z
  m[3] = Vec4(at, 1);
  return m;
}

// The walls of the level holding the road: its active objects tagged "Wall" with a box.
std::vector<Obstacle> wallsOf(const GameObject& level) {
  std::vector<Obstacle> out;
  for (BoxCollider* box : level.getComponentsInChildren<BoxCollider>()) {
    // A trigger box tagged "Wall" is left out, so it neither keeps props away nor gets a shadow.
    if (!box->gameObject().compareTag("Wall") || box->isTrigger) continue;
    const Transform& t = box->transform();
    Quat q = t.rotation();
    // The box's own x and z axes in world space; obstacleDistance projects onto them, so a turned
    // wall is measured in its own frame.
    out.push_back({box->worldCenter(), box->worldHalfExtents(), q * Vec3(1, 0, 0), q * Vec3(0, 0, 1)});
  }
  return out;
}

}  // namespace

GroundPlane& PropScatter::groundPlane() {
  GroundPlane* g = getComponent<GroundPlane>();
  return g ? *g : *gameObject().addComponent<GroundPlane>();
}

MeshInstances& PropScatter::output() {
  MeshInstances* m = getComponent<MeshInstances>();
  return m ? *m : *gameObject().addComponent<MeshInstances>();
}

void PropScatter::Clear() {
  placed_.clear();
  set_ = {};
  if (MeshInstances* m = getComponent<MeshInstances>()) m->clear();
  // Disabled rather than removed, so groundPlane() finds the same component on the next Scatter.
  if (GroundPlane* g = getComponent<GroundPlane>()) g->setEnabled(false);
}

int PropScatter::instanceCount() const {
  const MeshInstances* m = getComponent<MeshInstances>();
  return m ? m->count() : 0;
}

void PropScatter::Scatter(PropSet* set, RoadMesh* road, int level) {
  Clear();
  const SplinePath* path = road ? road->spline.get() : nullptr;
  if (!set || !path) return;
  set_ = Ref<PropSet>(set);
  const RoadOutline outline(*path, road->width);
  if (outline.empty()) return;
  MeshInstances& out = output();
  const float groundY = outline.lowest() - groundDrop;

  GroundPlane& plane = groundPlane();
  plane.setEnabled(set->ground.get() != nullptr);
  if (const Material* ground = set->ground.get()) {
    plane.color = ground->color;
    // groundY is a world height, so the object's own height is taken off: with the lowest road
    // point at 0, a drop of 0.3 and the object at 2, the plane gets -2.3.
    plane.height = groundY - transform().position().y;
  }

  // Kerb stripes, alternating, and dashes between the lanes, along the whole road:
  // flat quads, two triangles apiece, since a software rasteriser pays per triangle.
  const float half = outline.halfWidth();
  // Without a second material both entries are the same, which gives one unbroken kerb colour.
  Material* kerbs[2] = {set->kerb.get(), set->kerbAlt.get() ? set->kerbAlt.get() : set->kerb.get()};
  // The floor keeps a zero or negative length from stopping the loop below from advancing.
  const float kerbLen = std::max(kerbLength, 0.2f);
  int k = 0;
  // Only whole stripes are laid; a remainder shorter than kerbLen at the end stays bare.
  for (float d = outline.begin(); d + kerbLen <= outline.end(); d += kerbLen, ++k) {
    const PathSample& s = outline.at(d + kerbLen * 0.5f);
    if (Material* kerb = kerbs[k % 2])
      for (float side : {-1.0f, 1.0f})
        (void)out.add(PrimitiveMesh::Quad, kerb,
                      flat(s, s.position + s.right * (side * (half + kerbWidth * 0.5f)) + s.up * 0.012f, kerbWidth,
                           kerbLen));
    // Even stripes only: with stripes of 2.5 units, a dash 2 units long comes every 5.
    if (Material* lane = set->lane.get(); lane && k % 2 == 0)
      for (int i = 1; i < lanes; ++i) {
        // Three lanes on a half width of 3 put lines at -1 and 1; a single lane gives none.
        float x = -half + 2 * half * float(i) / float(lanes);
        (void)out.add(PrimitiveMesh::Quad, lane, flat(s, s.position + s.right * x + s.up * 0.01f, 0.14f, kerbLen * 0.8f));
      }
  }

  // Walls are searched from the road's parent, so the road's siblings are found; a road without a
  // parent searches only from itself.
  const GameObject* holder = road->transform().parent() ? &road->transform().parent()->gameObject() : &road->gameObject();
  const std::vector<Obstacle> walls = wallsOf(*holder);
  if (Material* blob = shadow.get())
    for (const Obstacle& w : walls) {
      // On the road under the wall, a little wider than it, softening outwards.
      Vec3 at = w.center;
      at.y = w.center.y - w.halfExtents.y + 0.015f;  // just over the road, at the wall's foot
      glm::mat4 m(1);
      // A wall with half extents 1 and 0.5 gets factors of 3 across and 2.6 along, while the
      // middle column squashes the cylinder almost flat.
      m[0] = Vec4(w.axisX * (w.halfExtents.x * 2.4f + 0.6f), 0);
      m[1] = Vec4(0, 0.005f, 0, 0);
      m[2] = Vec4(w.axisZ * (w.halfExtents.z * 2 + 1.6f), 0);
      m[3] = Vec4(at, 1);
      (void)out.add(PrimitiveMesh::Cylinder, blob, m);
    }

  // Filled side by side with nulls skipped, so an index means the same recipe in both, though not
  // always in set->props.
  std::vector<PropChoice> choices;
  std::vector<const PropRecipe*> recipes;
  for (const Ref<PropRecipe>& r : set->props)
    if (const PropRecipe* p = r.get()) {
      choices.push_back({p->band, p->weight, p->minScale, p->maxScale, p->radius, p->turn, p->shade});
      recipes.push_back(p);
    }
  LayoutRules rules{kerbWidth, 0.3f, groundY, set->density};
  // The seed fills the high half and the level is mixed in by multiplication. Going through
  // uint32_t keeps a negative value from spreading its sign bits. Level 0 adds nothing, so seed 1
  // gives 1 << 32.
  const uint64_t layoutSeed = (uint64_t(uint32_t(seed)) << 32) ^ (uint64_t(uint32_t(level)) * 0x9E3779B97F4A7C15ull);
  placed_ = layoutProps(outline, walls, choices, layoutSeed, rules);

  // Each recipe's parts, relative to the recipe object, worked out once.
  struct Part {
    PrimitiveMesh mesh;
    const Material* material;
    glm::mat4 local;
  };
  std::vector<std::vector<Part>> parts(recipes.size());
  for (size_t i = 0; i < recipes.size(); ++i) {
    const GameObject& o = recipes[i]->gameObject();
    // Cancels the recipe object's own place, turn and scale in the scene, leaving the parts
    // relative to its origin.
    const glm::mat4 toRecipe = glm::inverse(o.transform().localToWorld());
    for (MeshRenderer* r : o.getComponentsInChildren<MeshRenderer>(true))
      parts[i].push_back({r->mesh, r->material.get(), toRecipe * r->transform().localToWorld()});
  }
  // A vertex goes through the part's local matrix first, then scale, yaw and the move, so scaling
  // and turning happen about the standing point and the prop stays on it.
  for (const PlacedProp& p : placed_) {
    glm::mat4 at = glm::translate(glm::mat4(1), p.position);
    at = glm::rotate(at, p.yaw * kDeg2Rad, Vec3(0, 1, 0));
    at = glm::scale(at, Vec3(p.scale));
    const Color tint{p.brightness, p.brightness, p.brightness, 1};
    for (const Part& part : parts[size_t(p.choice)]) (void)out.add(part.mesh, part.material, at * part.local, tint);
  }
}

void PropScatter::bind(ClassBuilder<PropScatter>& b) {
  b.field("seed", &PropScatter::seed)
      .field("shadow", &PropScatter::shadow)
      .field("kerbWidth", &PropScatter::kerbWidth)
      .field("kerbLength", &PropScatter::kerbLength)
      .field("lanes", &PropScatter::lanes)
      .field("groundDrop", &PropScatter::groundDrop)
      .property("propCount", &PropScatter::propCount)
      .property("instanceCount", &PropScatter::instanceCount)
      .op("Clear", &PropScatter::Clear);
}

LIFESPAN_COMPONENT(PropScatter)

}  // namespace lifespan
