/*
 * Moves the content element by a drag, along the axes that are switched on, and binds the list's
 * settings by name.
 */
#include "platform/ui/scroll_rect.h"
#include "platform/core/registry.h"

namespace lifespan {

void ScrollRect::scrollBy(Vec2 delta) {
  if (!isActiveAndEnabled()) return;
  RectTransform* c = content.get();
  // With no content to move, the drag does nothing.
  if (!c) return;
  Vec2 p = c->anchoredPosition();
  if (horizontal) p.x += delta.x;
  if (vertical) p.y += delta.y;
  c->setAnchoredPosition(p);
}

void ScrollRect::bind(ClassBuilder<ScrollRect>& b) {
  b.field("content", &ScrollRect::content)
      .field("horizontal", &ScrollRect::horizontal)
      .field("vertical", &ScrollRect::vertical)
      .field("normalizedPosition", &ScrollRect::normalizedPosition);
}

LIFESPAN_COMPONENT(ScrollRect)

}  // namespace lifespan
