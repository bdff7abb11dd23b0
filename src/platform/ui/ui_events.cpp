/*
 * Finds the topmost element under a point and passes presses to the button it belongs to. Canvases
 * add themselves to a list of references; a query filters and sorts that list, then walks the
 * canvas trees in drawing order, so later hits replace earlier ones. From the hit object, a climb
 * through its parents looks for the button. Presses come from the pointer at the start of a frame,
 * from a caller naming a point, or through the handler given to Input, which names an object and
 * skips hit testing.
 */
#include "platform/ui/ui_events.h"

#include <algorithm>

#include "platform/core/registry.h"
#include "platform/input/input.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace lifespan {

UiEvents::UiEvents(Runtime& rt) : rt_(rt) {
  rt.system<Input>().setPressHandler([](GameObject& o) -> PressOutcome {
    Button* b = o.getComponent<Button>();
    if (!b) return pressByOperation(o);
    std::string why;
    // Checked here as well as in Press, because Press returns only false and the outcome carries
    // the reason.
    if (!b->canBePressed(&why)) return {false, why};
    b->Press();
    return {true, {}};
  });
}

void UiEvents::addCanvas(Canvas& c) {
  // Removing first keeps a canvas from being listed twice; it also drops references that no longer
  // resolve.
  removeCanvas(c);
  canvases_.emplace_back(&c);
}

void UiEvents::removeCanvas(Canvas& c) {
  std::erase_if(canvases_, [&](const Ref<Canvas>& r) { return !r || r.get() == &c; });
}

std::vector<Canvas*> UiEvents::canvasesInDrawOrder() const {
  std::vector<Canvas*> out;
  for (auto& r : canvases_) {
    Canvas* c = r.get();
    if (!c || !c->isActiveAndEnabled()) continue;
    // A canvas nested in another is drawn as part of it.
    bool nested = false;
    for (const Transform* p = c->transform().parent(); p && !nested; p = p->parent())
      nested = p->gameObject().getComponent<Canvas>() != nullptr;
    if (!nested) out.push_back(c);
  }
  // Engine order among equal sorting orders, whatever order they were enabled in.
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) {
    if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
    return a->creationOrder() < b->creationOrder();
  });
  return out;
}

namespace {
// What one object contributes to hit testing, found in one pass over its components.
struct Node {
  const RectTransform* rect = nullptr;
  const CanvasGroup* group = nullptr;
  bool takesPresses = false;
};

template <class T>
bool is(const Component& c) {
  // Kept in a static so the registry is searched once per type rather than for every component
  // visited. Components without class info fall back to dynamic_cast.
  static const ClassInfo* info = Registry::instance().find(typeid(T));
  const ClassInfo* ci = c.classInfo();
  return ci ? ci->isA(info) : dynamic_cast<const T*>(&c) != nullptr;
}

Node scan(const GameObject& o) {
  Node n;
  for (auto& up : o.components()) {
    const Component& c = *up;
    if (c.destroyed()) continue;
    if (!n.rect && is<RectTransform>(c)) n.rect = static_cast<const RectTransform*>(&c);
    else if (!n.group && is<CanvasGroup>(c)) n.group = static_cast<const CanvasGroup*>(&c);
    else if (c.isActiveAndEnabled()) {
      // An image with raycastTarget off adds nothing, but does not cancel a button on the same
      // object.
      if (is<Image>(c)) n.takesPresses |= static_cast<const Image&>(c).raycastTarget;
      else if (is<Button>(c)) n.takesPresses = true;
    }
  }
  return n;
}

// Depth first in drawing order, laying out top-down; the last hit is the topmost.
// Subtrees under a group that lets presses through are skipped as a whole.
void collectHits(GameObject& o, const UiLayout& parent, Vec2 point, GameObject*& top) {
  if (!o.activeInHierarchy()) return;
  Node n = scan(o);
  if (n.group && n.group->enabled() && !n.group->blocksRaycasts) return;
  UiLayout l = layoutChild(parent, o, n.rect);
  // Tested before the children, so a child under the point replaces its parent. A miss does not
  // end the walk, since children may lie outside this rectangle.
  if (n.takesPresses && n.rect && l.map.apply(l.rect).contains(point)) top = &o;
  Transform& t = o.transform();
  for (int i = 0; i < t.childCount(); ++i) collectHits(t.child(i)->gameObject(), l, point, top);
}
}  // namespace

GameObject* UiEvents::raycast(Vec2 point) const {
  GameObject* top = nullptr;
  for (Canvas* c : canvasesInDrawOrder()) {
    GameObject* hit = nullptr;
    float f = c->scaleFactor();
    // Hit testing runs in canvas units, so the pointer is scaled once instead.
    Vec2 p = f > 0 ? point / f : point;
    GameObject& root = c->gameObject();
    if (auto* g = root.getComponent<CanvasGroup>(); g && g->enabled() && !g->blocksRaycasts) continue;
    // The root is handled apart from collectHits because its rectangle is the canvas itself, not
    // one laid out in a parent.
    UiLayout rootLayout{c->rect(), {}};
    Transform& t = root.transform();
    if (Node n = scan(root); n.takesPresses && rootLayout.rect.contains(p)) hit = &root;
    for (int i = 0; i < t.childCount(); ++i) collectHits(t.child(i)->gameObject(), rootLayout, p, hit);
    // A canvas with no hit leaves the result from the canvases below it standing.
    if (hit) top = hit;
  }
  return top;
}

Button* UiEvents::buttonAt(Vec2 point) const {
  GameObject* hit = raycast(point);
  for (Transform* t = hit ? &hit->transform() : nullptr; t; t = t->parent()) {
    // A press on an icon inside a button climbs to that button. The button test comes before the
    // canvas test, so a button on the canvas object itself is still found.
    if (auto* b = t->gameObject().getComponent<Button>()) return b;
    if (t->gameObject().getComponent<Canvas>()) break;
  }
  return nullptr;
}

bool UiEvents::pressAt(Vec2 point) {
  Button* b = buttonAt(point);
  return b && b->Press();
}

void UiEvents::beginFrame() {
  Input& in = rt_.system<Input>();
  // Cleared before the early return, so the flag does not outlast the frame of its press.
  pressLandedOnControl_ = false;
  if (!in.pointerPressed()) return;
  Button* b = buttonAt(in.pointerPosition());
  // Set before Press runs, because the wired calls may destroy the button.
  pressLandedOnControl_ = b != nullptr;
  if (b) b->Press();
}

}  // namespace lifespan
