#pragma once
// Two tiers of errors: bad data and callers' input are logged and returned; programming
// errors (an empty handle dereferenced, a broken invariant) stop at LIFESPAN_ASSERT.
// The handler is swappable, so a test can turn a failed assert into a failed test.
namespace lifespan {

// Called with the failed expression, where it is and what it means. A handler that
// returns is followed by an abort: code after a failed assert never runs.
using AssertHandler = void (*)(const char* expression, const char* file, int line, const char* message);

// Installs handler (null: the default, which prints one line and aborts); returns the
// previous one.
AssertHandler setAssertHandler(AssertHandler handler);

[[noreturn]] void assertFailed(const char* expression, const char* file, int line, const char* message);

}  // namespace lifespan

#define LIFESPAN_ASSERT(condition, message) \
  ((condition) ? void(0) : ::lifespan::assertFailed(#condition, __FILE__, __LINE__, message))
