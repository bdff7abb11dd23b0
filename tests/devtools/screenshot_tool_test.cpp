// Numbered pictures: the next free number, never a picture replaced; no window, no picture.
#include <fstream>

#include "platform/core/screen_capture.h"
#include "support/driver_script.h"

namespace lifespan::testing {
namespace {

namespace fs = std::filesystem;

// The directory starts with numbers 1 and 3 taken, so the first claim fills the gap at 2 and the
// second has to pass 3 and settle on 4.
TEST(NumberedPictureTest, TakesTheNextFreeNumberAndReplacesNothing) {
  char tmpl[] = "/tmp/lifespan-shots-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  std::ofstream(dir / "shot-0001.png") << "old";
  std::ofstream(dir / "shot-0003.png") << "old";
  std::string error;
  for (const char* expected : {"shot-0002.png", "shot-0004.png"}) {
    // A claim moves the source file away, so it has to be written again for each pass.
    std::ofstream(dir / "new.tmp") << "new";
    EXPECT_EQ(claimNumberedFile(dir / "new.tmp", dir, "shot-", error).filename(), expected) << error;
    EXPECT_FALSE(fs::exists(dir / "new.tmp"));
  }
  EXPECT_EQ(fs::file_size(dir / "shot-0001.png"), 3u);
  // "old" and "new" are both three bytes long, so the text itself is read to tell them apart.
  std::ifstream in(dir / "shot-0003.png");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "old");
  fs::remove_all(dir);
}

class ScreenshotToolTest : public DriverScriptTest {};

TEST_F(ScreenshotToolTest, WithoutAWindowTheRequestIsRefusedAndLogged) {
  // The key press and the direct call each log the same error, which is why it is expected twice.
  scene(R"({"objects":[{"name":"DevTools","components":[{"type":"ScreenshotTool"}]}]})");
  script({
      {R"({"do":"frames","n":1,"key":"F12"})", R"("ok":true)"},
      {R"({"do":"invoke","path":"DevTools","component":"ScreenshotTool","method":"TakeScreenshot"})", R"("result":false)"},
      {R"({"do":"set","path":"DevTools","component":"ScreenshotTool","field":"prefix","value":"../up-"})", R"("ok":true)"},
      {R"({"do":"logs"})", R"x([{"level":"error","text":"No screen to take a picture of (running without a window)"},{"level":"error","text":"No screen to take a picture of (running without a window)"}])x"},
  });
  // With the screen marked available, the prefix left over from the script above is the only
  // remaining reason for a refusal.
  rt.system<ScreenCapture>().available = true;
  script({
      // A prefix that is not part of a plain file name is refused before any request.
      {R"({"do":"invoke","path":"DevTools","component":"ScreenshotTool","method":"TakeScreenshot"})", R"("result":false)"},
      {R"({"do":"set","path":"DevTools","component":"ScreenshotTool","field":"prefix","value":"shot-"})", R"("ok":true)"},
      {R"({"do":"invoke","path":"DevTools","component":"ScreenshotTool","method":"TakeScreenshot"})", R"("result":true)"},
  });
  // Taking a request hands over its prefix and clears it, so a second take finds nothing.
  EXPECT_EQ(rt.system<ScreenCapture>().take(), "shot-");
  EXPECT_EQ(rt.system<ScreenCapture>().take(), "");
}

}  // namespace
}  // namespace lifespan::testing
