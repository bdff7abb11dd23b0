#pragma once
// Rectangle layout of screen elements: anchors relative to the parent's rectangle,
// a pivot and a size. The element's offset from its anchors (anchoredPosition) is its
// transform's local x and y, so move tweens on the transform move it on screen; its
// local scale scales it about the pivot.
#include "platform/core/registry_fwd.h"
#include "platform/core/screen.h"

namespace lifespan {

class RectTransform : public Component {
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 sizeDelta{100, 100};

  Vec2 anchoredPosition() const;
  void setAnchoredPosition(Vec2 p);
  // The layout rectangle in the parent's space (canvas units), before any scale.
  Rect layoutRect(const Rect& parentRect) const;
  // The rectangle on the canvas in canvas units, with the scales above applied.
  Rect canvasRect() const;
  // The same in screen pixels.
  Rect screenRect() const;

  static void bind(ClassBuilder<RectTransform>& b);
};

// Maps a node's layout space to canvas space: canvas = local * scale + offset.
struct CanvasMapping {
  Vec2 scale{1, 1};
  Vec2 offset{0, 0};
  Vec2 apply(Vec2 p) const { return p * scale + offset; }
  Rect apply(const Rect& r) const {
    Vec2 a = apply(r.min()), b = apply(r.max());
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
  }
};

// A node's rectangle in its own layout space and how that space maps to the canvas.
struct UiLayout {
  Rect rect;
  CanvasMapping map;
};

// The layout of `o` below a parent laid out as `parent`; `rect` is o's RectTransform,
// or null for a plain grouping object, which passes its parent's rectangle on.
UiLayout layoutChild(const UiLayout& parent, const GameObject& o, const RectTransform* rect);

}  // namespace lifespan
