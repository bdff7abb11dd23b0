#include <cstdlib>
#include <new>

#include "app/cli.h"
#include "app/desktop.h"
#include "app/overlay/imgui_overlay.h"
#include "platform/core/heap_count.h"

// Counted so the frame statistics can show that a steady frame allocates nothing.
// Every plain form is replaced, so new and delete always pair up (a sanitizer's own
// forms would otherwise meet ours); aligned allocations keep the library's pair.
namespace {
void* counted(std::size_t size) noexcept {
  lifespan::heap::noteAllocation();
  return std::malloc(size ? size : 1);
}
void* countedOrThrow(std::size_t size) {
  if (void* p = counted(size)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return countedOrThrow(size); }
void* operator new[](std::size_t size) { return countedOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

int main(int argc, char** argv) {
  // Only this program links the renderer; tests and tools stay headless.
  lifespan::setRendererFactory(&lifespan::createGlRenderer);
  lifespan::setOverlayFactory(&lifespan::createImguiOverlay);
  return lifespan::runCli(argc, argv);
}
