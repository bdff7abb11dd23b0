#pragma once
// Triangle meshes built on the CPU: the unit primitives of MeshRenderer and the road
// along a path. Triangles are wound counter-clockwise as seen from the side their
// normals face, in the engine's left-handed space, so back faces can be culled.
#include <cstdint>
#include <vector>

#include "platform/core/math.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/path/spline_path.h"

namespace lifespan {

struct MeshVertex {
  Vec3 position;
  Vec3 normal;
};

struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;

  // Adds a triangle, turning it so its front faces the way its vertices' normals do.
  void triangle(uint32_t a, uint32_t b, uint32_t c);
  uint32_t vertex(const Vec3& p, const Vec3& n);
};

// How finely the round primitives are built: coarse for objects a few dozen pixels
// across and tiny for a few pixels, where the extra triangles cannot show.
enum class MeshDetail : int { Full = 0, Coarse = 1, Tiny = 2 };

// One of the unit primitives described in mesh_renderer.h; Road gives an empty mesh.
MeshData buildPrimitive(PrimitiveMesh kind, MeshDetail detail = MeshDetail::Full);

// Of a road's evenly spaced samples, the ones its strip needs: a sample is left out
// where the straight edges past it would miss its edges by no more than `tolerance`
// world units, with no stretch longer than `maxStep`. The first and last stay.
std::vector<PathSample> thinRoadSamples(const std::vector<PathSample>& samples, float halfWidth, float tolerance,
                                        float maxStep);

// Well under a pixel where the road is nearest the camera (about 90 pixels a unit at
// the bottom of a portrait screen).
inline constexpr float kRoadTolerance = 0.005f;
// Long enough for a straight stretch to be a few triangles, short enough for the fog,
// worked out at the corners, to stay exact to the eye.
inline constexpr float kRoadMaxStep = 8.0f;

// The road surface along `path` in world space: a strip `width` wide with sides that
// drop `depth` below it, sampled about every `step` world units where it bends and
// more sparsely where it runs straight (see thinRoadSamples); an open path's road
// goes straight on `lead` units before its start and twice that after its end.
MeshData buildRoad(const SplinePath& path, float width, float depth = 0.35f, float step = 1.0f, float lead = 20);

}  // namespace lifespan
