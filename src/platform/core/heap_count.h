#pragma once
// A count of the program's heap allocations, for frame statistics. The game's
// executable replaces operator new to feed it; elsewhere it stays at 0.
#include <cstdint>

namespace lifespan::heap {

std::uint64_t allocations();
void noteAllocation();

}  // namespace lifespan::heap
