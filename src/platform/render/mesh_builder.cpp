/*
 * Builds triangle meshes by appending to one MeshData: helpers push vertices, then pass their
 * indices to the triangle method, which settles the winding from the vertex normals. Helpers can
 * therefore list corners in either direction, but the normals must be right before a triangle is
 * added. Each helper starts from the current vertex count, so shapes stack in one mesh, as a
 * cylinder does from a wall and two discs. A road is made in stages: sample the path, extend or
 * close it, thin the samples, then sweep strips along them.
 */
#include "platform/render/mesh_builder.h"

#include <algorithm>
#include <cmath>

#include "platform/path/spline_path.h"

namespace lifespan {

// Never merges equal vertices, so faces meeting at an edge can keep their own normals and look
// sharp.
uint32_t MeshData::vertex(const Vec3& p, const Vec3& n) {
  vertices.push_back({p, n});
  return uint32_t(vertices.size() - 1);
}

// All three indices must already be in the vertex list. A triangle without area has a zero cross
// product, so it is stored in the order given.
void MeshData::triangle(uint32_t a, uint32_t b, uint32_t c) {
  const Vec3& pa = vertices[a].position;
  Vec3 face = glm::cross(vertices[b].position - pa, vertices[c].position - pa);
  Vec3 n = vertices[a].normal + vertices[b].normal + vertices[c].normal;
  // Left-handed: a triangle that looks counter-clockwise from the front has its
  // cross product pointing away from the viewer.
  if (glm::dot(face, n) > 0) std::swap(b, c);
  indices.insert(indices.end(), {a, b, c});
}

namespace {

// The corners must run around the outline, because the two triangles share the diagonal from a to
// c.
void quad(MeshData& m, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& n) {
  uint32_t i0 = m.vertex(a, n), i1 = m.vertex(b, n), i2 = m.vertex(c, n), i3 = m.vertex(d, n);
  m.triangle(i0, i1, i2);
  m.triangle(i0, i2, i3);
}

void box(MeshData& m) {
  const float h = 0.5f;
  for (int axis = 0; axis < 3; ++axis)
    for (float s : {-1.0f, 1.0f}) {
      Vec3 n(0), u(0), v(0);
      n[axis] = s;
      // The other two axes follow in cyclic order. For axis 1 and s = -1, n is (0, -1, 0), u runs
      // along z and v along x, giving the bottom face at y = -0.5.
      u[(axis + 1) % 3] = h;
      v[(axis + 2) % 3] = h;
      Vec3 c = n * h;
      quad(m, c - u - v, c + u - v, c + u + v, c - u + v, n);
    }
}

// A surface of revolution around y: profile points (radius, y) with their normals in
// the (r, y) plane, from bottom to top.
struct ProfilePoint {
  float r, y, nr, ny;
};

// Each row holds sides + 1 vertices, the last repeating the first at a full turn, so the faces
// need no index wrap-around.
void lathe(MeshData& m, const std::vector<ProfilePoint>& profile, int sides) {
  uint32_t base = uint32_t(m.vertices.size());
  for (const ProfilePoint& p : profile)
    for (int i = 0; i <= sides; ++i) {
      float a = 2 * kPi * float(i) / float(sides);
      float cs = std::cos(a), sn = std::sin(a);
      m.vertex({p.r * cs, p.y, p.r * sn}, glm::normalize(Vec3(p.nr * cs, p.ny, p.nr * sn)));
    }
  uint32_t row = uint32_t(sides + 1);
  for (size_t k = 0; k + 1 < profile.size(); ++k)
    for (int i = 0; i < sides; ++i) {
      // a and b lie on the lower row, c and d above them. With 16 sides a row is 17 long, so k = 1
      // and i = 2 give base + 19, 20, 36 and 37.
      uint32_t a = base + uint32_t(k) * row + uint32_t(i), b = a + 1, c = a + row, d = c + 1;
      // Degenerate triangles at the poles are skipped.
      if (profile[k].r > 0) m.triangle(a, b, d);
      if (profile[k + 1].r > 0) m.triangle(a, d, c);
    }
}

// The rim gets its own vertices rather than the wall's, since its normals point along y. The sign
// of ny also decides which way the fan faces.
void disc(MeshData& m, float y, float r, float ny, int sides) {
  uint32_t centre = m.vertex({0, y, 0}, {0, ny, 0});
  uint32_t first = uint32_t(m.vertices.size());
  for (int i = 0; i <= sides; ++i) {
    float a = 2 * kPi * float(i) / float(sides);
    m.vertex({r * std::cos(a), y, r * std::sin(a)}, {0, ny, 0});
  }
  for (int i = 0; i < sides; ++i) m.triangle(centre, first + uint32_t(i), first + uint32_t(i) + 1);
}

void sphere(MeshData& m, float radius, float yLow, float yHigh, int rings, int sides, bool lower, bool upper) {
  // Hemispheres (for capsules) are centred at yLow and yHigh.
  std::vector<ProfilePoint> profile;
  for (int k = 0; k <= rings; ++k) {
    float t = -kPi / 2 + kPi * float(k) / float(rings);
    float nr = std::cos(t), ny = std::sin(t);
    float y = (ny < 0 ? yLow : yHigh) + radius * ny;
    if ((ny < 0 && !lower) || (ny > 0 && !upper)) continue;
    // The equator goes in twice, once at each centre, and lathe joins the two rows into the
    // capsule's straight wall. For centres at -0.5 and 0.5 with radius 0.5, the wall is 1 high and
    // the whole shape 2.
    if (k == rings / 2 && rings % 2 == 0 && yLow != yHigh) {
      profile.push_back({radius * nr, yLow, nr, 0});
      profile.push_back({radius * nr, yHigh, nr, 0});
      continue;
    }
    // Rounding can leave the cosine at a pole slightly below zero; clamping it to 0 lets lathe
    // recognise the pole.
    profile.push_back({std::max(0.0f, radius * nr), y, nr, ny});
  }
  lathe(m, profile, sides);
}

}  // namespace

MeshData buildPrimitive(PrimitiveMesh kind, MeshDetail detail) {
  MeshData m;
  const bool coarse = detail != MeshDetail::Full;
  const int kSides = detail == MeshDetail::Tiny ? 6 : coarse ? 10 : 16;
  // Keep these even: an odd count has no ring at the equator, so a capsule would lose its straight
  // wall.
  const int kRings = detail == MeshDetail::Tiny ? 4 : coarse ? 6 : 12;
  switch (kind) {
    case PrimitiveMesh::Box: box(m); break;
    case PrimitiveMesh::Sphere: sphere(m, 0.5f, 0, 0, kRings, kSides, true, true); break;
    case PrimitiveMesh::Capsule: sphere(m, 0.5f, -0.5f, 0.5f, kRings, kSides, true, true); break;
    case PrimitiveMesh::Cylinder:
      lathe(m, {{0.5f, -1, 1, 0}, {0.5f, 1, 1, 0}}, kSides);
      disc(m, -1, 0.5f, -1, kSides);
      disc(m, 1, 0.5f, 1, kSides);
      break;
    case PrimitiveMesh::Cone: {
      // The side normal leans up by the slope: radius 0.5 over height 1.
      float ny = 0.5f, nr = 1;
      // The normal (1, 0.5) is square to the side, which runs (-0.5, 1): -0.5 + 0.5 = 0. The tip's
      // radius is just above 0, so lathe does not treat it as a pole.
      lathe(m, {{0.5f, -0.5f, nr, ny}, {0.0001f, 0.5f, nr, ny}}, kSides);
      disc(m, -0.5f, 0.5f, -1, kSides);
      break;
    }
    case PrimitiveMesh::Plane: quad(m, {-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}, {0, 1, 0}); break;
    case PrimitiveMesh::Quad:
      // Here the first triangle's cross product is (0, 0, 1) and its normals sum to (0, 0, -3);
      // the dot product is negative, so the order stands.
      quad(m, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, -1});
      break;
    case PrimitiveMesh::Road: break;
  }
  return m;
}

// Greedy: from the last kept sample it reaches as far ahead as the spans test allows, keeps that
// sample and starts again there.
std::vector<PathSample> thinRoadSamples(const std::vector<PathSample>& samples, float halfWidth, float tolerance,
                                        float maxStep) {
  const size_t n = samples.size();
  if (n < 3) return samples;
  auto edges = [&](const PathSample& s) {
    return std::pair<Vec3, Vec3>{s.position - s.right * halfWidth, s.position + s.right * halfWidth};
  };
  // Whether the samples strictly between `from` and `to` lie within the tolerance of the
  // straight edges and the one slope a triangle between those two would give them.
  auto spans = [&](size_t from, size_t to) {
    const PathSample &a = samples[from], &b = samples[to];
    if (glm::length(b.position - a.position) > maxStep) return false;
    const auto [al, ar] = edges(a);
    const auto [bl, br] = edges(b);
    for (size_t i = from + 1; i < to; ++i) {
      // Evenly spaced samples: the index is the fraction along the stretch.
      const float t = float(i - from) / float(to - from);
      const auto [l, r] = edges(samples[i]);
      if (glm::length(l - glm::mix(al, bl, t)) > tolerance || glm::length(r - glm::mix(ar, br, t)) > tolerance)
        return false;
      // The sides hang along `up`, and the light follows it.
      if (glm::dot(samples[i].up, a.up) < 0.99995f || glm::dot(samples[i].up, b.up) < 0.99995f) return false;
    }
    return true;
  };
  std::vector<PathSample> out;
  out.reserve(n);
  out.push_back(samples.front());
  size_t kept = 0;
  while (kept + 1 < n) {
    // The next sample is accepted untested, so the loop advances even where neighbours are further
    // apart than maxStep. On a straight road sampled exactly 1 apart with maxStep 8, samples 0, 8,
    // 16 and so on stay.
    size_t end = kept + 1;
    while (end + 1 < n && spans(kept, end + 1)) ++end;
    out.push_back(samples[end]);
    kept = end;
  }
  return out;
}

MeshData buildRoad(const SplinePath& path, float width, float depth, float step, float lead) {
  MeshData m;
  if (!path.valid() || !(width > 0)) return m;
  double length = path.length();
  // Intervals plus one: a length of 10 at step 1 gives 11 samples. The clamp keeps the count
  // between 3 and 4001.
  int count = int(std::clamp(length / double(std::max(step, 0.05f)), 2.0, 4000.0)) + 1;
  std::vector<PathSample> samples = path.sampleEvenly(count);
  // Repeating the first sample closes the loop, and thinning keeps both ends, so it stays closed.
  if (path.closed() && !samples.empty()) samples.push_back(samples.front());
  if (!path.closed() && samples.size() >= 2 && lead > 0) {
    // Straight on past both ends, so the camera behind the start and the view past
    // the finish never see the road stop.
    PathSample first = samples.front(), last = samples.back();
    int n = int(std::ceil(lead / step));
    std::vector<PathSample> out;
    out.reserve(samples.size() + size_t(3 * n));
    // Counts down so the farthest sample comes first and the list stays in road order. A lead of
    // 20 at step 1 adds 20 samples here and 40 after the end.
    for (int j = n; j >= 1; --j) {
      PathSample p = first;
      p.position -= first.forward * (lead * float(j) / float(n));
      out.push_back(p);
    }
    out.insert(out.end(), samples.begin(), samples.end());
    for (int j = 1; j <= 2 * n; ++j) {
      PathSample p = last;
      p.position += last.forward * (lead * float(j) / float(n));
      out.push_back(p);
    }
    samples = std::move(out);
  }
  const float h = width / 2;
  // Thinned after the extension, so the straight leads shrink to a few samples as well.
  samples = thinRoadSamples(samples, h, kRoadTolerance, kRoadMaxStep);
  // Each strip adds its own pair of vertices per sample, so the top and the sides keep separate
  // normals along their shared edge.
  auto strip = [&](auto corner, auto normal) {
    uint32_t first = uint32_t(m.vertices.size());
    for (const PathSample& s : samples) {
      auto [a, b] = corner(s);
      Vec3 n = normal(s);
      m.vertex(a, n);
      m.vertex(b, n);
    }
    // Adding 1 to i, rather than subtracting from the unsigned size, keeps an empty list from
    // wrapping round.
    for (uint32_t i = 0; i + 1 < samples.size(); ++i) {
      uint32_t a = first + 2 * i;
      m.triangle(a, a + 1, a + 3);
      m.triangle(a, a + 3, a + 2);
    }
  };
  using P = std::pair<Vec3, Vec3>;
  strip([&](const PathSample& s) { return P{s.position - s.right * h, s.position + s.right * h}; },
        [](const PathSample& s) { return s.up; });
  // Only the two sides are added; the underside and the ends stay open.
  if (depth > 0) {
    strip([&](const PathSample& s) { return P{s.position - s.right * h, s.position - s.right * h - s.up * depth}; },
          [](const PathSample& s) { return -s.right; });
    strip([&](const PathSample& s) { return P{s.position + s.right * h, s.position + s.right * h - s.up * depth}; },
          [](const PathSample& s) { return s.right; });
  }
  return m;
}

}  // namespace lifespan
