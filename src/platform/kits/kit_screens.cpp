/*
 * Builds screen objects in code, one small step per function. kitLabel and kitCanvas create their
 * own child object through kitChild, while kitRect and kitImage add a component to an object the
 * caller already has. Each returns a reference, so the caller can adjust what the defaults left.
 */
#include "platform/kits/kit_screens.h"

#include "platform/core/runtime.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace lifespan {

GameObject& kitChild(Runtime& rt, GameObject& parent, const char* name) {
  return rt.createObject(name, &parent.transform());
}

RectTransform& kitRect(GameObject& o, Vec2 anchorMin, Vec2 anchorMax, Vec2 size, Vec2 pivot, Vec2 position) {
  auto* r = o.addComponent<RectTransform>();
  r->anchorMin = anchorMin;
  r->anchorMax = anchorMax;
  r->sizeDelta = size;
  r->pivot = pivot;
  r->setAnchoredPosition(position);
  return *r;
}

Text& kitLabel(Runtime& rt, GameObject& parent, const char* name, const char* text, int size, Vec2 anchor, Vec2 box) {
  GameObject& o = kitChild(rt, parent, name);
  // One anchor serves as both minimum and maximum, so the label hangs from a single point; pivot
  // and position keep kitRect's defaults, {0.5, 0.5} and {0, 0}.
  kitRect(o, anchor, anchor, box);
  auto* t = o.addComponent<Text>();
  t->text = text;
  t->fontSize = size;
  t->color = Color::white();
  return *t;
}

Image& kitImage(GameObject& o, Color c, bool takesPresses) {
  auto* i = o.addComponent<Image>();
  i->color = c;
  i->raycastTarget = takesPresses;
  return *i;
}

GameObject& kitCanvas(Runtime& rt, GameObject& parent, const char* name, int sortingOrder) {
  GameObject& c = kitChild(rt, parent, name);
  c.addComponent<Canvas>()->sortingOrder = sortingOrder;
  auto* scaler = c.addComponent<CanvasScaler>();
  scaler->referenceResolution = {1080, 1920};
  scaler->matchWidthOrHeight = 1;
  return c;
}

}  // namespace lifespan
