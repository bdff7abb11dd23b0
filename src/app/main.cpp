#include "app/cli.h"
#include "app/counting_new.h"
#include "app/desktop.h"
#include "app/overlay/imgui_overlay.h"

int main(int argc, char** argv) {
  // Only this program links the renderer; tests and tools stay headless.
  lifespan::setRendererFactory(&lifespan::createGlRenderer);
  lifespan::setOverlayFactory(&lifespan::createImguiOverlay);
  return lifespan::runCli(argc, argv);
}
