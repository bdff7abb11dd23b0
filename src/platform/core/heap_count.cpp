/*
 * One relaxed atomic counter, constant-initialized so that allocations made by static constructors
 * are counted too.
 */
#include "platform/core/heap_count.h"

#include <atomic>

namespace lifespan::heap {

namespace {
constinit std::atomic<std::uint64_t> count{0};
}

std::uint64_t allocations() { return count.load(std::memory_order_relaxed); }
void noteAllocation() { count.fetch_add(1, std::memory_order_relaxed); }

}  // namespace lifespan::heap
