#pragma once
// A smooth path through control points: a centripetal Catmull-Rom curve (no cusps or
// self-loops between close points) that starts at the first point and ends at the
// last, or runs back to the first when closed. An arc-length table makes percent
// 0..1 proportional to distance along the path in world units, so a follow speed is
// a real speed. The table is built lazily and rebuilt when the points change or the
// object's scale changes; moving or turning the path object needs no rebuild.
#include <cstddef>
#include <vector>

#include "platform/core/registry_fwd.h"

namespace lifespan {

// A point on the path, in world space. forward is the unit tangent; right and up
// complete an orthonormal frame with right = cross(up, forward) (x right, y up,
// z forward), so lookRotation(forward, up) turns +z onto the path.
struct PathSample {
  Vec3 position{0, 0, 0};
  Vec3 forward{0, 0, 1};
  Vec3 up{0, 1, 0};
  Vec3 right{1, 0, 0};
};

// The point of the path nearest to a world point.
struct PathProjection {
  double percent = 0;
  float lateralOffset = 0;   // along the sample's right
  float verticalOffset = 0;  // along the sample's up
  PathSample sample;
};

class SplinePath : public Component {
 public:
  // Control points in the object's local space; the reference lives until the next
  // setPoints(). Setting them marks the table stale.
  const std::vector<Vec3>& points() const { return points_; }
  void setPoints(std::vector<Vec3> points);
  bool closed() const { return closed_; }
  void setClosed(bool closed);
  // The up direction the path's frame leans towards, in the object's local space.
  Vec3 up() const { return up_; }
  void setUp(const Vec3& up);

  // Rebuilds the arc-length table now instead of at the next query.
  void rebuild();

  // Length in world units (honours the object's scale); 0 with fewer than 2 points.
  double length() const;
  // The pose at a fraction of the length: clamped to 0..1 on an open path, wrapped on
  // a closed one. With fewer than 2 points: the object's own position and axes.
  PathSample evaluate(double percent) const;
  // Percent of the point `distance` world units from the start (clamped or wrapped).
  double percentAtDistance(double distance) const;
  double distanceAtPercent(double percent) const;
  // Nearest point of the path to a world point, with the offsets of the point from it
  // in the path's frame. Costs one pass over the table.
  PathProjection project(const Vec3& worldPoint) const;
  // `count` poses at equal distances, both ends included on an open path; on a closed
  // one the end (equal to the start) is left out. Empty for count <= 0.
  std::vector<PathSample> sampleEvenly(int count) const;

  // Entries of the arc-length table (0 when the path is degenerate).
  size_t sampleCount() const;
  // Curve segments: points - 1 when open, points when closed (after merging repeats).
  size_t segmentCount() const;
  // False when the path has fewer than 2 distinct points.
  bool valid() const;

  static constexpr int kSamplesPerSegment = 32;

  static void bind(ClassBuilder<SplinePath>& b);

 private:
  struct Segment {
    // p(s) = ((a s + b) s + c) s + d for s in 0..1, in local space.
    glm::dvec3 a, b, c, d;
  };
  struct WorldMap {
    glm::dmat4 toWorld;
    glm::dmat3 linear;
  };

  void markDirty() { dirty_ = true; }
  // Brings the table up to date with the points and the object's scale.
  WorldMap ensureTable() const;
  void buildTable(const glm::dmat3& metric) const;
  void buildSegments() const;
  double wrapOrClamp(double percent) const;
  PathSample sampleAtDistance(const WorldMap& map, double distance) const;
  PathSample objectFrame() const;

  std::vector<Vec3> points_;
  bool closed_ = false;
  Vec3 up_{0, 1, 0};

  // Cache, rebuilt on demand by the const queries.
  mutable bool dirty_ = true;
  mutable bool reportedDegenerate_ = false;
  mutable glm::dmat3 metric_{0.0};  // L^T L of the object's linear part when built
  mutable std::vector<Segment> segments_;
  mutable std::vector<double> distances_;         // cumulative world length per sample
  mutable std::vector<glm::dvec3> samplePoints_;  // local position per sample
  mutable double length_ = 0;
};

}  // namespace lifespan
