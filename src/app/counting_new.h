#pragma once
// Replaces operator new and delete so heap::allocations() counts the program's
// allocations: the game shows that a steady frame allocates nothing, benchmarks
// measure it. Include it in exactly one source file of a program (its main).
#include <cstdlib>
#include <new>

#include "platform/core/heap_count.h"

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

