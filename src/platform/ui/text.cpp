/*
 * Binds the label's text, color and font size by name.
 */
#include "platform/ui/text.h"
#include "platform/core/registry.h"

namespace lifespan {

void Text::bind(ClassBuilder<Text>& b) {
  b.field("text", &Text::text).field("color", &Text::color).field("fontSize", &Text::fontSize);
}

LIFESPAN_COMPONENT(Text)

}  // namespace lifespan
