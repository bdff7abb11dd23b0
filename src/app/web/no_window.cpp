// The desktop window's entry points, for the command line the web build shares: there
// is no desktop window in a browser or under Node, so runs that ask for one fall back
// to headless as they do on a machine without a display.
#include "app/desktop.h"

namespace lifespan {

void setRendererFactory(RendererFactory) {}
void setOverlayFactory(OverlayFactory) {}

DesktopEnd runDesktop(Runtime&, const DesktopOptions&, std::string& message) {
  message = "the web build has no desktop window";
  return DesktopEnd::NoDisplay;
}

const char* keyName(int) { return ""; }

}  // namespace lifespan
