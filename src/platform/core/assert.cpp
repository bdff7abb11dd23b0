/*
 * Sends a failed assert to one process-wide atomic handler pointer, which starts as the printing
 * one, so it can be swapped while other threads assert.
 */
#include "platform/core/assert.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace lifespan {
namespace {

void printAndAbort(const char* expression, const char* file, int line, const char* message) {
  std::fprintf(stderr, "fatal: %s:%d: %s (%s)\n", file, line, message, expression);
  std::fflush(stderr);
  std::abort();
}

std::atomic<AssertHandler> g_handler{&printAndAbort};

}  // namespace

AssertHandler setAssertHandler(AssertHandler handler) {
  return g_handler.exchange(handler ? handler : &printAndAbort);
}

void assertFailed(const char* expression, const char* file, int line, const char* message) {
  g_handler.load()(expression, file, line, message);
  // Reached only when a handler returns; it keeps the [[noreturn]] promise.
  std::abort();
}

}  // namespace lifespan
