/*
 * Keeps the scene's anchors, pivot and horizontal offset from awake and works out each layout from
 * them, so repeated calls to Apply do not flip an element back. Until that capture is made, Apply
 * does nothing.
 */
#include "settings/left_handed_mirror.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/ui/rect_transform.h"
#include "settings/settings_effects.h"
#include "settings/user_config.h"

namespace lifespan {

void LeftHandedMirror::awake() {
  RectTransform* r = gameObject().getComponent<RectTransform>();
  if (!r) {
    Log::error("LeftHandedMirror on '" + gameObject().path() + "' needs a RectTransform");
    return;
  }
  anchorMin_ = r->anchorMin;
  anchorMax_ = r->anchorMax;
  pivot_ = r->pivot;
  x_ = r->anchoredPosition().x;
  captured_ = true;
  Apply();
  listen(SettingsEffects::OnSettingsChanged(), [this] { Apply(); });
}

void LeftHandedMirror::Apply() {
  RectTransform* r = captured_ ? gameObject().getComponent<RectTransform>() : nullptr;
  if (!r) return;
  mirrored_ = UserConfig::LeftHanded();
  auto flip = [&](float v) { return mirrored_ ? 1 - v : v; };
  // Min and max swap sides too, so a stretched element keeps its width.
  r->anchorMin = {flip(mirrored_ ? anchorMax_.x : anchorMin_.x), anchorMin_.y};
  // An element stretched from 0.1 to 0.4 becomes 0.6 to 0.9: each end is 1 minus the opposite one.
  r->anchorMax = {flip(mirrored_ ? anchorMin_.x : anchorMax_.x), anchorMax_.y};
  r->pivot = {flip(pivot_.x), pivot_.y};
  // The vertical offset is read afresh, so a change made to it since awake survives.
  r->setAnchoredPosition({mirrored_ ? -x_ : x_, r->anchoredPosition().y});
}

void LeftHandedMirror::bind(ClassBuilder<LeftHandedMirror>& b) {
  b.property("mirrored", &LeftHandedMirror::mirrored).op("Apply", &LeftHandedMirror::Apply);
}

LIFESPAN_COMPONENT(LeftHandedMirror)

}  // namespace lifespan
