/*
 * Turns anchors, pivot and size into rectangles and maps them to the canvas and then to pixels. A
 * query climbs from the element to the nearest canvas, or to the top of the hierarchy if there is
 * none, then lays out the nodes on the way back from their parents' results. Nothing is cached
 * here, so a query repeats the climb and sees the current transforms. The step from parent to
 * child is shared with hit testing, which walks downward instead.
 */
#include "platform/ui/rect_transform.h"

#include "platform/core/registry.h"
#include "platform/ui/canvas.h"

namespace lifespan {

namespace {
struct Layout {
  Rect rect;           // in the node's own layout space
  CanvasMapping map;   // that space to canvas units, the node's scale included
  const Canvas* canvas = nullptr;
};

Layout layoutOf(const GameObject& o);

Layout parentLayout(const GameObject& o) {
  const Transform* p = o.transform().parent();
  if (p) return layoutOf(p->gameObject());
  // Outside any canvas the element lays out against the screen in pixels.
  return {{0, 0, float(Screen::width()), float(Screen::height())}, {}, nullptr};
}

Layout layoutOf(const GameObject& o) {
  // A canvas ends the climb, so its own transform and whatever lies above it do not affect the
  // layout below.
  if (const Canvas* c = o.getComponent<Canvas>()) return {c->rect(), {}, c};
  Layout parent = parentLayout(o);
  UiLayout l = layoutChild({parent.rect, parent.map}, o, o.getComponent<RectTransform>());
  return {l.rect, l.map, parent.canvas};
}
}  // namespace

UiLayout layoutChild(const UiLayout& parent, const GameObject& o, const RectTransform* rt) {
  // The position and scale of such an object are ignored too.
  if (!rt) return parent;
  Rect r = rt->layoutRect(parent.rect);
  Vec2 pivot = r.min() + r.size() * rt->pivot;
  Vec3 s3 = o.transform().localScale();
  Vec2 s{s3.x, s3.y};
  CanvasMapping m;
  m.scale = parent.map.scale * s;
  // Keeps the pivot in place while scaling. Under an unscaled parent, a scale of 2 with the pivot
  // at 50 gives an offset of -50, so 50 stays at 50 and 60 moves to 70.
  m.offset = parent.map.offset + parent.map.scale * (pivot - s * pivot);
  return {r, m};
}

Vec2 RectTransform::anchoredPosition() const {
  Vec3 p = transform().localPosition();
  return {p.x, p.y};
}

void RectTransform::setAnchoredPosition(Vec2 p) {
  Vec3 l = transform().localPosition();
  // Layout uses only x and y, so z is carried over unchanged.
  transform().setLocalPosition({p.x, p.y, l.z});
}

Rect RectTransform::layoutRect(const Rect& parent) const {
  Vec2 aMin = parent.min() + anchorMin * parent.size();
  Vec2 aMax = parent.min() + anchorMax * parent.size();
  // sizeDelta is added to the anchor span: in a parent 1000 wide, anchors 0 and 1 with a delta of
  // -40 give 960. With equal anchors it is the size itself.
  Vec2 size = (aMax - aMin) + sizeDelta;
  Vec2 pivotPos = aMin + (aMax - aMin) * pivot + anchoredPosition();
  Vec2 min = pivotPos - size * pivot;
  return {min.x, min.y, size.x, size.y};
}

Rect RectTransform::canvasRect() const {
  Layout l = layoutOf(gameObject());
  return l.map.apply(l.rect);
}

Rect RectTransform::screenRect() const {
  Layout l = layoutOf(gameObject());
  Rect r = l.map.apply(l.rect);
  // With no canvas the layout was already done in pixels.
  if (!l.canvas) return r;
  float f = l.canvas->scaleFactor();
  return {r.x * f, r.y * f, r.width * f, r.height * f};
}

void RectTransform::bind(ClassBuilder<RectTransform>& b) {
  b.field("anchorMin", &RectTransform::anchorMin)
      .field("anchorMax", &RectTransform::anchorMax)
      .field("pivot", &RectTransform::pivot)
      .field("sizeDelta", &RectTransform::sizeDelta)
      .property("anchoredPosition", &RectTransform::anchoredPosition, &RectTransform::setAnchoredPosition)
      // Where it is on screen, for scripts that click it: [x, y, width, height] in
      // pixels from the bottom left.
      .property("screenRect", [](const RectTransform& r) {
        Rect s = r.screenRect();
        return std::vector<float>{s.x, s.y, s.width, s.height};
      });
}

LIFESPAN_COMPONENT(RectTransform)

}  // namespace lifespan
