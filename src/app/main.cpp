#include "app/cli.h"
#include "app/counting_new.h"
#include "app/desktop.h"

int main(int argc, char** argv) {
  // Only this program links the renderer; tests and tools stay headless.
  lifespan::setRendererFactory(&lifespan::createGlRenderer);
  return lifespan::runCli(argc, argv);
}
