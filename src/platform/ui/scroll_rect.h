#pragma once
// A scrolling list. Disabling the component freezes scrolling (a shaking item
// disables its list until the shake ends).
#include "platform/core/registry_fwd.h"
#include "platform/ui/rect_transform.h"

namespace lifespan {

class ScrollRect : public Component {
 public:
  Ref<RectTransform> content;
  bool horizontal = false;
  bool vertical = true;
  // 0..1 along each scrolling axis.
  Vec2 normalizedPosition{0, 1};

  // Scrolls by a drag in canvas units; ignored while the component is disabled.
  void scrollBy(Vec2 delta);

  static void bind(ClassBuilder<ScrollRect>& b);
};

}  // namespace lifespan
