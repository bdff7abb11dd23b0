#pragma once
// What a failed LIFESPAN_ASSERT throws inside the test program.
#include <stdexcept>

#include "platform/core/assert.h"

namespace lifespan::testing {

struct AssertFailure : std::logic_error {
  using std::logic_error::logic_error;
};

}  // namespace lifespan::testing
