#pragma once
// Saves the screen as the next free numbered picture of the data directory
// ("screenshot-0001.png", ...) when its key goes down, never replacing one.
#include <string>

#include "platform/core/registry.h"

namespace lifespan {

class ScreenshotTool : public Component {
 public:
  std::string key = "F12";
  std::string prefix = "screenshot-";

  // Asks the window for a picture after the frame is drawn; false without a window.
  bool TakeScreenshot();

  static void bind(ClassBuilder<ScreenshotTool>& b);

 protected:
  void update() override;
};

}  // namespace lifespan
