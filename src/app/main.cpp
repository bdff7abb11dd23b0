#include <cstdlib>
#include <new>

#include "app/cli.h"
#include "app/desktop.h"
#include "platform/core/heap_count.h"

// Counted so the frame statistics can show that a steady frame allocates nothing. The
// array and no-throw forms reach these; aligned allocations are not counted.
void* operator new(std::size_t size) {
  lifespan::heap::noteAllocation();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
  // Only this program links the renderer; tests and tools stay headless.
  lifespan::setRendererFactory(&lifespan::createGlRenderer);
  return lifespan::runCli(argc, argv);
}
