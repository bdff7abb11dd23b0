#pragma once
// Developer drawing: lines, wire spheres, boxes and capsules in world space that the
// window draws over the scene while the developer overlay is on. Components add their
// shapes during the frame; the list is emptied as the next frame begins. Off, every
// call returns at once, so components may call it unconditionally.
#include <vector>

#include "platform/core/runtime.h"

namespace lifespan {

struct GizmoLine {
  Vec3 a, b;
  Color color;
};

class Gizmos : public System {
 public:
  static constexpr int kOrder = 5;
  // A bad loop cannot grow the list without end.
  static constexpr size_t kMaxLines = 65536;
  explicit Gizmos(Runtime&) {}

  // The overlay is on: shapes are kept and drawn.
  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  // The object shown in the inspector; tools that draw only when shown compare with it.
  Ref<GameObject> selected;
  // Draw every tool's shapes, not only the selected object's.
  bool drawAll = false;
  // True when the overlay is on and `o` is the selected object (or drawAll is set).
  bool shows(const GameObject& o) const;

  void line(const Vec3& a, const Vec3& b, const Color& c);
  void wireSphere(const Vec3& centre, float radius, const Color& c);
  // A box of half extents `half` turned by `rotation`.
  void wireBox(const Vec3& centre, const Vec3& half, const Quat& rotation, const Color& c);
  // The capsule with cap centres p1 and p2; `up` orients its rings.
  void wireCapsule(const Vec3& p1, const Vec3& p2, float radius, const Color& c);

  const std::vector<GizmoLine>& lines() const { return lines_; }
  void beginFrame() override { lines_.clear(); }

 private:
  void circle(const Vec3& centre, const Vec3& u, const Vec3& v, float radius, const Color& c);
  bool enabled_ = false;
  std::vector<GizmoLine> lines_;
};

}  // namespace lifespan
