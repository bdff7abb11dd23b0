#include "platform/ui/ui_events.h"

#include <algorithm>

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
    if (!b->canBePressed(&why)) return {false, why};
    b->Press();
    return {true, {}};
  });
}

std::vector<Canvas*> UiEvents::canvasesInDrawOrder() const {
  std::vector<Canvas*> out;
  for (Canvas* c : rt_.findObjectsOfType<Canvas>()) {
    // A canvas nested in another is drawn as part of it.
    const Transform* p = c->transform().parent();
    bool nested = false;
    for (; p && !nested; p = p->parent()) nested = p->gameObject().getComponent<Canvas>() != nullptr;
    if (!nested && c->isActiveAndEnabled()) out.push_back(c);
  }
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return out;
}

namespace {
bool takesPresses(const GameObject& o) {
  for (auto& c : o.components()) {
    if (!c->isActiveAndEnabled()) continue;
    if (auto* i = dynamic_cast<const Image*>(c.get()); i && i->raycastTarget) return true;
    if (dynamic_cast<const Button*>(c.get())) return true;
  }
  return false;
}

// Depth first in drawing order; the last hit is the topmost. Subtrees under a group
// that lets presses through are skipped as a whole.
void collectHits(GameObject& o, Vec2 point, float scale, GameObject*& top) {
  if (!o.activeInHierarchy()) return;
  if (auto* g = o.getComponent<CanvasGroup>(); g && g->enabled() && !g->blocksRaycasts) return;
  if (takesPresses(o))
    if (const RectTransform* r = o.getComponent<RectTransform>()) {
      Rect px = r->canvasRect();
      Rect s{px.x * scale, px.y * scale, px.width * scale, px.height * scale};
      if (s.contains(point)) top = &o;
    }
  Transform& t = o.transform();
  for (int i = 0; i < t.childCount(); ++i) collectHits(t.child(i)->gameObject(), point, scale, top);
}
}  // namespace

GameObject* UiEvents::raycast(Vec2 point) const {
  GameObject* top = nullptr;
  for (Canvas* c : canvasesInDrawOrder()) {
    GameObject* hit = nullptr;
    collectHits(c->gameObject(), point, c->scaleFactor(), hit);
    if (hit) top = hit;
  }
  return top;
}

Button* UiEvents::buttonAt(Vec2 point) const {
  GameObject* hit = raycast(point);
  for (Transform* t = hit ? &hit->transform() : nullptr; t; t = t->parent()) {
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
  if (in.pointerPressed()) pressAt(in.pointerPosition());
}

}  // namespace lifespan
