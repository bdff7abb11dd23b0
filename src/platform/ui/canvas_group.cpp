/*
 * Combines the fade groups on an object and its ancestors into one opacity or one yes-or-no answer
 * about input. The three queries share one upward walk and differ in what their callback does with
 * a group and whether it asks to go on. Disabled and destroyed groups take no part.
 */
#include "platform/ui/canvas_group.h"
#include "platform/core/registry.h"

#include <algorithm>
#include <cmath>

namespace lifespan {

// NaN is caught first because std::clamp would pass it through.
void CanvasGroup::setAlpha(float a) { alpha_ = std::isnan(a) ? 0.0f : std::clamp(a, 0.0f, 1.0f); }

namespace {
// Walks the groups from the object up, stopping after one that ignores its parents.
template <class F>
void forEachGroup(const GameObject& o, F&& f) {
  for (const Transform* t = &o.transform(); t; t = t->parent()) {
    bool stop = false;
    for (auto& c : t->gameObject().components()) {
      auto* g = dynamic_cast<const CanvasGroup*>(c.get());
      if (!g || !g->enabled() || g->destroyed()) continue;
      if (!f(*g)) return;
      // Only noted here, so other groups on this same object still count before the walk ends.
      stop = stop || g->ignoreParentGroups;
    }
    if (stop) return;
  }
}
}  // namespace

float CanvasGroup::effectiveAlpha(const GameObject& o) {
  float a = 1;
  forEachGroup(o, [&](const CanvasGroup& g) {
    // Nested opacities multiply: 0.5 inside 0.5 gives 0.25.
    a *= g.alpha();
    return true;
  });
  return a;
}

bool CanvasGroup::allowsInteraction(const GameObject& o) {
  bool ok = true;
  forEachGroup(o, [&](const CanvasGroup& g) {
    // The first group that refuses ends the walk, so an outer group cannot turn input back on.
    ok = g.interactable;
    return ok;
  });
  return ok;
}

bool CanvasGroup::allowsRaycasts(const GameObject& o) {
  bool ok = true;
  forEachGroup(o, [&](const CanvasGroup& g) {
    ok = g.blocksRaycasts;
    return ok;
  });
  return ok;
}

void CanvasGroup::bind(ClassBuilder<CanvasGroup>& b) {
  b.property("alpha", [](const CanvasGroup& g) { return g.alpha(); }, [](CanvasGroup& g, float a) { g.setAlpha(a); })
      .field("interactable", &CanvasGroup::interactable)
      .field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
      .field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

LIFESPAN_COMPONENT(CanvasGroup)

}  // namespace lifespan
