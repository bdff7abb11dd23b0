/*
 * Binds the image's fields by name and keeps a fill amount given to its setter within 0 to 1.
 */
#include "platform/ui/image.h"
#include "platform/core/registry.h"

#include <algorithm>
#include <cmath>

namespace lifespan {

void Image::setFillAmount(float f) { fillAmount = std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f); }

// The type member is bound as imageType, and fillAmount goes through its setter so that bound
// writes are clamped.
void Image::bind(ClassBuilder<Image>& b) {
  b.field("color", &Image::color)
      .field("sprite", &Image::sprite)
      .field("imageType", &Image::type)
      .field("fillMethod", &Image::fillMethod)
      .property("fillAmount", [](const Image& i) { return i.fillAmount; }, &Image::setFillAmount)
      .field("preserveAspect", &Image::preserveAspect)
      .field("raycastTarget", &Image::raycastTarget);
}

LIFESPAN_COMPONENT(Image)

}  // namespace lifespan
