// In the test program a failed assert throws, so GoogleTest reports it as a failure
// of the test that tripped it instead of the whole program aborting.
#include "support/assert_handler.h"

#include <string>

namespace lifespan::testing {
namespace {

void throwingHandler(const char* expression, const char* file, int line, const char* message) {
  throw AssertFailure(std::string(file) + ":" + std::to_string(line) + ": " + message + " (" + expression + ")");
}

[[maybe_unused]] const AssertHandler g_installed = setAssertHandler(&throwingHandler);

}  // namespace
}  // namespace lifespan::testing
