#include "devtools/screenshot_tool.h"

#include "platform/core/screen_capture.h"
#include "platform/input/input.h"
#include "platform/store/text_files.h"

namespace lifespan {

bool ScreenshotTool::TakeScreenshot() {
  // The prefix becomes part of a file name in the data directory, so it must be one.
  if (!TextFiles::validName(prefix + "0001.png")) return false;
  return runtime().system<ScreenCapture>().request(prefix);
}

void ScreenshotTool::update() {
  if (!key.empty() && runtime().system<Input>().keyDown(key)) TakeScreenshot();
}

void ScreenshotTool::bind(ClassBuilder<ScreenshotTool>& b) {
  b.field("key", &ScreenshotTool::key)
      .field("prefix", &ScreenshotTool::prefix)
      .op("TakeScreenshot", &ScreenshotTool::TakeScreenshot);
}

LIFESPAN_COMPONENT(ScreenshotTool)

}  // namespace lifespan
