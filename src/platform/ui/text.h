#pragma once
// A text label: what it says and how it looks. Drawing and layout belong to the
// screen layer, which reads these fields.
#include <string>

#include "platform/core/registry_fwd.h"

namespace lifespan {

class Text : public Component {
 public:
  std::string text;
  Color color;
  int fontSize = 36;

  void setText(std::string value) { text = std::move(value); }

  static void bind(ClassBuilder<Text>& b);
};

}  // namespace lifespan
